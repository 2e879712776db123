#include "db/SqlRunner.h"

#include <exception>
#include <optional>
#include <string_view>

#include "corvutil/CorvReg.h"
#include "platform/Files.h"
#include "text/TextCodec.h"

namespace velmora {
namespace {

std::optional<TSqlEngineKind>& EngineOverride() {
    static std::optional<TSqlEngineKind> kind;
    return kind;
}

}  // namespace

std::optional<TSqlEngineKind> ParseSqlEngineKind(const std::string& text) {
    size_t first = text.find_first_not_of(" \t");
    size_t last = text.find_last_not_of(" \t");
    if (first == std::string::npos) return std::nullopt;
    const std::string word = AsciiLower(std::string_view(text).substr(first, last - first + 1));
    if (word == "embedded") return TSqlEngineKind::Embedded;
    if (word == "shell") return TSqlEngineKind::Shell;
    return std::nullopt;
}

const char* SqlEngineKindName(TSqlEngineKind kind) {
    return kind == TSqlEngineKind::Shell ? "shell" : "embedded";
}

void SetSqlEngineOverride(std::optional<TSqlEngineKind> kind) {
    EngineOverride() = kind;
}

std::optional<TSqlEngineKind> SqlEngineOverride() {
    return EngineOverride();
}

TSqlEngineKind ConfiguredSqlEngineKind() {
    if (EngineOverride()) return *EngineOverride();
    std::string value;
    if (TryReadRegString("Settings", "SqlEngine", value)) {
        if (auto kind = ParseSqlEngineKind(value)) return *kind;
    }
    return TSqlEngineKind::Embedded;
}

std::unique_ptr<TSqlEngine> MakeSqlEngine(TSqlEngineKind kind) {
    if (kind == TSqlEngineKind::Shell)
        return std::make_unique<TShellSqlEngine>(FindSqliteShell(), SqlTimeoutMs);
    return std::make_unique<TEmbeddedSqlEngine>();
}

std::string DatabasePathFor(const std::string& audioDir) {
    if (audioDir.empty()) return "";
    return audioDir + platform::PathSeparator + DatabaseFileName;
}

std::string DatabaseFileRefusal(const std::string& path) {
    switch (platform::PathTypeOf(path)) {
        case platform::PathType::Missing:
        case platform::PathType::RegularFile:
            return "";
        case platform::PathType::SymbolicLink:
            return path + " is a symbolic link; the player's database is not opened through it";
        case platform::PathType::Directory:
        case platform::PathType::Other:
            break;
    }
    return path + " is not a regular file; the player's database is not opened";
}

TSqlRunner::TSqlRunner(TCatalogueHost& services) : TSqlRunner(services, ConfiguredSqlEngineKind()) {}

TSqlRunner::TSqlRunner(TCatalogueHost& services, TSqlEngineKind kind)
    : services_(services), engine_(MakeSqlEngine(kind)) {}

TSqlRunner::TSqlRunner(TCatalogueHost& services, std::unique_ptr<TSqlEngine> engine)
    : services_(services), engine_(std::move(engine)) {
    if (!engine_) engine_ = std::make_unique<TEmbeddedSqlEngine>();
}

namespace {

// A plain query: its run changes nothing the batch's id cache holds.
bool IsPlainQuery(const std::string& sql) {
    size_t i = 0;
    while (i < sql.size() && (sql[i] == ' ' || sql[i] == '\t' || sql[i] == '\r' || sql[i] == '\n')) ++i;
    static const char keyword[] = "select";
    for (size_t k = 0; k < 6; ++k, ++i) {
        if (i >= sql.size()) return false;
        if (AsciiLower(sql[i]) != keyword[k]) return false;
    }
    // One statement only: nothing after the first ";" but blanks.
    const size_t semicolon = sql.find(';', i);
    if (semicolon == std::string::npos) return true;
    return sql.find_first_not_of(" \t\r\n", semicolon + 1) == std::string::npos;
}

}  // namespace

bool TSqlRunner::RunSql(const std::string& sql, std::string& output) {
    if (!IsPlainQuery(sql)) idCache_.Clear();
    return Run(sql, output);
}

bool TSqlRunner::RunSqlKeepingIdCache(const std::string& sql, std::string& output) {
    return Run(sql, output);
}

bool TSqlRunner::RunSqlForRow(const std::string& sql, std::string& output, std::string& rowFailure,
                              bool keepIdCache) {
    rowFailure.clear();
    if (!keepIdCache) idCache_.Clear();
    const std::string failedBefore = workFailure_;
    if (Run(sql, output)) return true;
    rowFailure = SqlStatementFailure(lastError_);
    // The statement alone failed and undid only itself: the work goes on.
    if (!rowFailure.empty()) workFailure_ = failedBefore;
    return false;
}

std::string SqlStatementFailure(const std::string& errorText) {
    std::string reason;
    size_t start = 0;
    while (start < errorText.size()) {
        size_t end = errorText.find('\n', start);
        if (end == std::string::npos) end = errorText.size();
        const std::string line = errorText.substr(start, end - start);
        start = end + 1;
        // Only the engines' error lines count; the lines under a parse error show
        // where it was.
        if (line.rfind("Runtime error", 0) != 0 && line.rfind("Parse error", 0) != 0 &&
            line.rfind("Error", 0) != 0)
            continue;
        const size_t open = line.rfind(" (");
        if (open == std::string::npos || line.back() != ')') return "";
        const std::optional<int32_t> code =
            ParseInt32(std::string_view(line).substr(open + 2, line.size() - open - 3));
        if (!code) return "";
        switch (*code & 0xFF) {
            case 18:  // SQLITE_TOOBIG
            case 19:  // SQLITE_CONSTRAINT
            case 20:  // SQLITE_MISMATCH
            case 25:  // SQLITE_RANGE
                break;
            default:
                return "";
        }
        if (reason.empty()) {
            const size_t colon = line.find(": ");
            reason = colon == std::string::npos ? line : line.substr(colon + 2);
        }
    }
    return reason;
}

bool TSqlRunner::RunSql(const TSqlStatement& statement) {
    idCache_.Clear();
    return Run(nullptr, &statement, scratchOutput_);
}

bool TSqlRunner::RunSqlKeepingIdCache(const TSqlStatement& statement) {
    return Run(nullptr, &statement, scratchOutput_);
}

bool TSqlRunner::RunSqlForRow(const TSqlStatement& statement, std::string& rowFailure, bool keepIdCache) {
    rowFailure.clear();
    if (!keepIdCache) idCache_.Clear();
    const std::string failedBefore = workFailure_;
    if (Run(nullptr, &statement, scratchOutput_)) return true;
    rowFailure = SqlStatementFailure(lastError_);
    if (!rowFailure.empty()) workFailure_ = failedBefore;
    return false;
}

bool TSqlRunner::ConvertForBinding(const TSqlStatement& statement) {
    bound_.Reset(statement.Sql());
    for (size_t k = 0; k < statement.Count(); ++k) {
        if (!statement.IsText(k)) {
            bound_.Integer(statement.IntegerAt(k));
            continue;
        }
        // The script's line ends would turn a CR LF into LF, and a NUL refuses
        // the whole script: such a text goes the script's way.
        std::string& text = bound_.NewText();
        text = Utf8ToWindows1252(statement.TextAt(k));
        if (text.find_first_of(std::string_view("\r\0", 2)) != std::string::npos) return false;
    }
    return true;
}

bool TSqlRunner::Run(const std::string& sql, std::string& output) {
    return Run(&sql, nullptr, output);
}

bool TSqlRunner::RunSqlRows(const std::string& sql, const TSqlEngine::TRowSink& onRow) {
    if (!IsPlainQuery(sql)) idCache_.Clear();
    std::string utf8;
    const TSqlEngine::TRowSink convert = [&](const std::string& row) {
        utf8 = Windows1252ToUtf8(row);
        onRow(utf8);
    };
    return Run(&sql, nullptr, scratchOutput_, &convert);
}

bool TSqlRunner::Run(const std::string* sql, const TSqlStatement* statement, std::string& output,
                     const TSqlEngine::TRowSink* onRow) {
    output.clear();
    lastError_.clear();
    TWorkGuard work(services_);
    services_.ProcessPendingEvents();
    try {
        // Asked at every call: the player may have been plugged in, moved or
        // unplugged while pending events ran.
        const std::string audioDir = services_.FindAudioDirectory();
        if (audioDir.empty()) {
            // Without a player there is no database; never make one elsewhere.
            lastError_ = "No audio directory";
            return NoteFailure(false);
        }
        std::string path = DatabasePathFor(audioDir);
        if (!pinnedFile_.empty()) {
            // A rebuild's runs belong to its new file; a player that changed
            // meanwhile gets none of them.
            if (audioDir != pinnedDir_) {
                lastError_ = "The audio directory changed during the work";
                return NoteFailure(false);
            }
            path = pinnedDir_ + platform::PathSeparator + pinnedFile_;
        }
        // A bound run goes only to the connection the work opened (after this
        // check) and still finds at path: nothing is written through a link.
        if (statement && workDepth_ > 0 && ConvertForBinding(*statement)) {
            const TSqlEngine::TBoundRun run = engine_->RunBound(path, bound_, lastError_);
            if (run != TSqlEngine::TBoundRun::NotBound) return NoteFailure(run == TSqlEngine::TBoundRun::Ran);
        }
        if (std::string refusal = DatabaseFileRefusal(path); !refusal.empty()) {
            // Never written through: a link could lead to any database on the
            // machine, and a FIFO or a device would hang or flood the engine.
            lastError_ = refusal;
            return NoteFailure(false);
        }
        // MyDb holds its texts as Windows-1252, as the player reads them; the
        // program speaks UTF-8. Both directions are converted here and nowhere else.
        const std::string script = std::string(".echo OFF") + "\r\n" +
                                   Utf8ToWindows1252(statement ? statement->SqlText() : *sql) + "\r\n";
        if (onRow) return NoteFailure(engine_->RunRows(path, script, *onRow, lastError_));
        std::string stored;
        const bool ran = engine_->Run(path, script, stored, lastError_);
        output = Windows1252ToUtf8(stored);
        return NoteFailure(ran);
    } catch (const std::exception& e) {
        lastError_ = e.what();
        return NoteFailure(false);
    }
}

bool TSqlRunner::NoteFailure(bool ran) {
    if (!ran && workDepth_ > 0 && workFailure_.empty())
        workFailure_ = lastError_.empty() ? std::string("SQL failed") : lastError_;
    return ran;
}

std::string TSqlRunner::CurrentDatabasePath() {
    if (!pinnedFile_.empty()) return pinnedDir_ + platform::PathSeparator + pinnedFile_;
    return DatabasePathFor(services_.FindAudioDirectory());
}

TSqlBatch::TSqlBatch(TSqlRunner& runner) : runner_(runner) {
    if (runner_.batchDepth_++ == 0) {
        runner_.idCache_.Clear();
        runner_.engine_->KeepDatabaseOpen(true);
    }
}

TSqlBatch::~TSqlBatch() {
    if (--runner_.batchDepth_ == 0) {
        runner_.idCache_.Clear();
        runner_.engine_->KeepDatabaseOpen(false);
    }
}

bool RunSql(TCatalogueHost& services, const std::string& sql, std::string& output) {
    TSqlRunner runner(services);
    return runner.RunSql(sql, output);
}

}  // namespace velmora
