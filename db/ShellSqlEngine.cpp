#include <unistd.h>

#include <exception>
#include <string>
#include <vector>

#include "corvutil/CorvReg.h"
#include "corvutil/CorvUtil.h"
#include "db/SqlEngine.h"
#include "db/SqlScriptReader.h"
#include "platform/Files.h"
#include "platform/Process.h"
#include "platform/System.h"
#include "text/TextCodec.h"

namespace velmora {
namespace {

bool ContainsIgnoringAsciiCase(const std::string& text, const std::string& part) {
    return AsciiLower(text).find(AsciiLower(part)) != std::string::npos;
}

bool IsExecutableFile(const std::string& path) {
    return platform::FileExists(path) && access(path.c_str(), X_OK) == 0;
}

// The shell's own busy wait, so that it waits for another program's lock as the
// embedded engine's connections do.
std::string TimeoutCommand() {
    return ".timeout " + std::to_string(BusyTimeoutMs) + "\n";
}

// Output as the bytes the database holds: a shell whose standard output is in
// text mode (the Windows one's) would turn every LF into CR LF.
constexpr const char* kBinaryOutputCommand = ".binary on\n";

// The text of a shell that did not end as a finished run ends.
std::string ShellEndText(const platform::ProcessEnd& end) {
    return "Error: the sqlite3 program ended: " + end.Text() + "\n";
}

// Skips blanks and comments from i.
size_t SkipSqlBlanks(const std::string& sql, size_t i) {
    for (;;) {
        while (i < sql.size() && IsSqlSpace(sql[i])) ++i;
        if (sql.compare(i, 2, "--") == 0) {
            i = sql.find('\n', i);
            if (i == std::string::npos) return sql.size();
        } else if (sql.compare(i, 2, "/*") == 0) {
            i = sql.find("*/", i + 2);
            if (i == std::string::npos) return sql.size();
            i += 2;
        } else {
            return i;
        }
    }
}

// The word (letters only, upper case) at i.
std::string WordAt(const std::string& sql, size_t i) {
    std::string word;
    while (i < sql.size() && ((sql[i] >= 'a' && sql[i] <= 'z') || (sql[i] >= 'A' && sql[i] <= 'Z')))
        word += static_cast<char>(sql[i++] & ~0x20);
    return word;
}

// The statements of a group of complete statements, each with its ";". A ";"
// inside a quoted name or text, a comment or a trigger's body ends nothing.
std::vector<std::string> SplitStatements(const std::string& sql) {
    std::vector<std::string> statements;
    size_t start = 0;
    size_t i = 0;
    while (i < sql.size()) {
        const char c = sql[i];
        if (c == '\'' || c == '"' || c == '`' || c == '[') {
            const char close = c == '[' ? ']' : c;
            const size_t end = sql.find(close, i + 1);
            i = end == std::string::npos ? sql.size() : end + 1;
        } else if (sql.compare(i, 2, "--") == 0 || sql.compare(i, 2, "/*") == 0) {
            i = SkipSqlBlanks(sql, i);
        } else if (c == ';') {
            ++i;
            std::string piece = sql.substr(start, i - start);
            if (SqlIsComplete(piece)) {
                statements.push_back(std::move(piece));
                start = i;
            }
        } else {
            ++i;
        }
    }
    if (SkipSqlBlanks(sql, start) < sql.size()) statements.push_back(sql.substr(start));
    return statements;
}

// A script for a work's shell: what the shell would run, less the transaction
// statements that the work's own transaction takes the place of. False, with
// errorText, for a script the work must not run: one that ends inside an
// unfinished statement (its marker line would become part of it) or holds a
// ROLLBACK (it would undo the work done before).
bool ScriptForWork(const std::string& script, std::string& sendable, std::string& errorText) {
    using TKind = TSqlScriptItem::TKind;
    TSqlScriptReader reader(script);
    TSqlScriptItem item;
    sendable.clear();
    while (reader.Next(item)) {
        switch (item.Kind) {
            case TKind::Echo:
            case TKind::DotCommand:
                sendable += item.Text;
                sendable += '\n';
                break;
            case TKind::Statements:
                for (const std::string& statement : SplitStatements(item.Text)) {
                    const size_t first = SkipSqlBlanks(statement, 0);
                    const std::string word = WordAt(statement, first);
                    if (word == "BEGIN" || word == "COMMIT" || word == "END") continue;
                    if (word == "ROLLBACK") {
                        size_t next = SkipSqlBlanks(statement, first + word.size());
                        std::string after = WordAt(statement, next);
                        if (after == "TRANSACTION") {
                            next = SkipSqlBlanks(statement, next + after.size());
                            after = WordAt(statement, next);
                        }
                        if (after != "TO") {
                            errorText = "Error near line " + std::to_string(item.StartLine) +
                                        ": a ROLLBACK would undo the work under way: not run\n";
                            return false;
                        }
                    }
                    sendable += statement;
                    sendable += '\n';
                }
                break;
            case TKind::Incomplete:
                errorText = "Incomplete SQL: " + item.Text + "\n";
                return false;
        }
    }
    return true;
}

}  // namespace

// The shell of a piece of work: one process and the marker that ends each answer.
struct TShellSqlEngine::TWorkShell {
    platform::PipedProcess Process;
    std::string DatabasePath;
    std::string Marker;
    // A run failed in a way that leaves the work without its shell or transaction.
    std::string Broken;
    // The shell reported an error in this work (it then ends with exit status 1).
    bool HadErrors = false;
};

std::string OutputWithoutTextModeLineEnds(std::string output, const std::string& lineEnd) {
    if (lineEnd != "\r\n") return output;
    // Up to and with the last bare LF, the output was binary.
    size_t start = output.size();
    while (start > 0 && !(output[start - 1] == '\n' && (start == 1 || output[start - 2] != '\r'))) --start;
    size_t to = start;
    for (size_t from = start; from < output.size(); ++from) {
        if (output[from] == '\r' && from + 1 < output.size() && output[from + 1] == '\n') continue;
        output[to++] = output[from];
    }
    output.resize(to);
    return output;
}

std::string FindSqliteShell() {
    std::string configured;
    if (TryReadRegString("Settings", "SqlShell", configured) && !configured.empty()) return configured;

    const std::string folder = platform::ProgramFolder();
    if (!folder.empty()) {
        std::string beside = folder + platform::PathSeparator + "sqlite3";
        if (IsExecutableFile(beside)) return beside;
    }
    std::string path;
    if (platform::GetEnv("PATH", path)) {
        size_t start = 0;
        while (start <= path.size()) {
            size_t end = path.find(platform::PathListSeparator, start);
            std::string dir = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
            std::string candidate = dir.empty() ? std::string(".") : dir;
            candidate += platform::PathSeparator;
            candidate += "sqlite3";
            if (IsExecutableFile(candidate)) return candidate;
            if (end == std::string::npos) break;
            start = end + 1;
        }
    }
    return "sqlite3";
}

std::string SqliteShellPath() {
    std::string quoted(1, '"');
    quoted += FindSqliteShell();
    quoted += '"';
    return quoted;
}

TShellSqlEngine::TShellSqlEngine(std::string shellPath, uint32_t timeoutMs)
    : shellPath_(std::move(shellPath)), timeoutMs_(timeoutMs) {}

TShellSqlEngine::~TShellSqlEngine() {
    CloseDatabase();
}

bool TShellSqlEngine::InWork() const {
    return work_ != nullptr;
}

std::string TShellSqlEngine::CommandLine(const std::string& databasePath) const {
    // The shell takes an argument that starts with "-" for an option.
    std::string path = databasePath;
    if (!path.empty() && path[0] == '-') path = "./" + path;
    std::string commandLine(1, '"');
    commandLine += shellPath_;
    // Safe mode refuses what no script of ours needs and a hostile text could
    // reach: writefile(), edit(), .shell, .system, ATTACH of files.
    commandLine += "\" -safe ";
    commandLine += platform::QuoteCommandLineArgument(path);
    return commandLine;
}

bool TShellSqlEngine::Run(const std::string& databasePath, const std::string& script, std::string& output,
                          std::string& errorText) {
    output.clear();
    errorText.clear();
    lastRunBroke_ = false;
    try {
        if (work_) {
            const bool ran = RunInWork(databasePath, script, output, errorText);
            lastRunBroke_ = !work_->Broken.empty();
            return ran;
        }
        std::string standardError;
        std::string message;
        platform::ProcessEnd end;
        // The shell opens (and so makes) the file for ".timeout": a file that is not
        // there yet has no lock to wait for.
        const std::string wait = platform::PathExists(databasePath) ? TimeoutCommand() : std::string();
        bool ran = CreateDOSProcessRedirected(CommandLine(databasePath), kBinaryOutputCommand + wait + script,
                                              output, standardError, message, timeoutMs_, &end);
        output = OutputWithoutTextModeLineEnds(std::move(output), platform::TextModeLineEnd);
        errorText = message.empty() ? standardError : message + "\n" + standardError;
        // A shell that was killed or crashed may have stopped anywhere in the
        // script, and one that is no sqlite3 at all may print nothing: only a
        // clean exit says that the script ran to its end.
        // The shell ends with exit status 1 after a failed statement, which it
        // names on its error output; anything else is the program's own end.
        lastRunBroke_ =
            !ran || !message.empty() || (!end.Succeeded() && (!end.Exited || standardError.empty()));
        if (ran && !end.Succeeded()) {
            // A failed statement has said so already; only the program's own end is news.
            if (lastRunBroke_) errorText += ShellEndText(end);
            ran = false;
        }
        return ran && message.empty() && standardError.empty() &&
               !ContainsIgnoringAsciiCase(output, "Incomplete SQL:") &&
               !ContainsIgnoringAsciiCase(output, "SQL error:");
    } catch (const std::exception& e) {
        errorText = e.what();
        lastRunBroke_ = true;
        return false;
    }
}

bool TShellSqlEngine::Exchange(const std::string& text, std::string& output, std::string& errorText) {
    TWorkShell& work = *work_;
    std::string error;
    const platform::PipedProcess::Answer answer =
        work.Process.Exchange(text + ".print " + work.Marker + "\n", work.Marker, output, error, timeoutMs_);
    errorText += error;
    if (!error.empty()) work.HadErrors = true;
    if (answer == platform::PipedProcess::Answer::Complete) {
        // A script that turned echo on had the marker's command echoed too.
        const std::string echoed = ".print " + work.Marker + "\n";
        if (output.size() >= echoed.size() &&
            output.compare(output.size() - echoed.size(), echoed.size(), echoed) == 0) {
            output.resize(output.size() - echoed.size());
            std::string ignored, ignoredError;
            work.Process.Exchange(".echo off\n", work.Marker, ignored, ignoredError, timeoutMs_);
        }
        return true;
    }
    std::string why;
    switch (answer) {
        case platform::PipedProcess::Answer::TimedOut:
            why = "Error: the sqlite3 program did not answer within " + std::to_string(timeoutMs_) + " ms\n";
            work.Process.Kill();
            break;
        case platform::PipedProcess::Answer::Failed:
            why = "Error: cannot talk to the sqlite3 program: " + platform::ErrorText(errno) + "\n";
            work.Process.Kill();
            break;
        default:
            why = "Error: the sqlite3 program ended before it answered: " +
                  work.Process.Finish(1000, &output, &errorText).Text() + "\n";
            break;
    }
    work.Broken = why;
    errorText += why;
    return false;
}

bool TShellSqlEngine::RunInWork(const std::string& databasePath, const std::string& script,
                                std::string& output, std::string& errorText) {
    TWorkShell& work = *work_;
    if (!work.Broken.empty()) {
        errorText = "Error: the work's sqlite3 program is gone: " + work.Broken;
        return false;
    }
    // Nothing of a piece of work may land in another file.
    if (databasePath != work.DatabasePath) {
        errorText = "Error: the database file of the work changed\n";
        return false;
    }
    std::string sendable;
    if (!ScriptForWork(script, sendable, errorText)) return false;
    if (!Exchange(sendable, output, errorText)) return false;
    return errorText.empty() && !ContainsIgnoringAsciiCase(output, "Incomplete SQL:") &&
           !ContainsIgnoringAsciiCase(output, "SQL error:");
}

bool TShellSqlEngine::BeginWork(const std::string& databasePath, bool scratch, std::string& errorText) {
    errorText.clear();
    CloseDatabase();
    auto work = std::make_unique<TWorkShell>();
    work->DatabasePath = databasePath;
    // Nothing a script prints can end its answer early: no stored text holds it.
    work->Marker = "velmora-end-of-answer-" + RandomAlnumString(24);
    if (!work->Process.Start(platform::SplitCommandLine(CommandLine(databasePath)))) {
        errorText = "Error: cannot start the sqlite3 program " + shellPath_ + ": " +
                    platform::ErrorText(errno) + "\n";
        return false;
    }
    work_ = std::move(work);
    // A scratch file only counts once the caller has synced it and renamed it
    // into place: its journal may live in memory and nothing needs syncing.
    std::string start = kBinaryOutputCommand + TimeoutCommand();
    if (scratch) start += "PRAGMA journal_mode=MEMORY;\nPRAGMA synchronous=OFF;\n";
    // IMMEDIATE: the write lock is taken now, so a second writer waits or is
    // refused before either has done anything, never half-way.
    start += "BEGIN IMMEDIATE;\n";
    std::string output;
    if (!Exchange(start, output, errorText) || !errorText.empty()) {
        if (errorText.empty()) errorText = "Error: unable to start work on database\n";
        CloseDatabase();
        return false;
    }
    return true;
}

bool TShellSqlEngine::EndWork(bool commit, std::string& errorText) {
    if (!work_) return true;
    TWorkShell& work = *work_;
    bool ok = true;
    if (!work.Broken.empty()) {
        ok = !commit;
        if (commit) errorText = "Error: the work's sqlite3 program is gone: " + work.Broken;
    } else {
        std::string output, error;
        const bool answered = Exchange(commit ? "COMMIT;\n" : "ROLLBACK;\n", output, error);
        if (commit && (!answered || !error.empty())) {
            errorText = "Error: commit failed: " + error;
            ok = false;
        }
        if (work.Broken.empty()) {
            // The shell ends with exit status 1 when any statement of the work failed.
            std::string rest;
            const platform::ProcessEnd end = work.Process.Finish(timeoutMs_, &rest, &rest);
            const bool clean =
                end.Known && end.Exited && (end.ExitCode == 0 || (end.ExitCode == 1 && work.HadErrors));
            if (commit && ok && !clean) {
                errorText = ShellEndText(end);
                ok = false;
            }
        }
    }
    work_.reset();
    return ok;
}

void TShellSqlEngine::CloseDatabase() {
    if (!work_) return;
    // Killed, the shell never commits: the next program to open the file rolls
    // the work back from its journal.
    work_->Process.Kill();
    work_.reset();
}

}  // namespace velmora
