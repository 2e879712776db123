// The two engines behind RunSql. Both run one script (the whole text a sqlite3
// shell would read on its standard input, dot-commands included) against one
// database file and hand back what the shell would print on standard output:
// one row a line, values separated by "|", NULL as an empty value, no header.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "db/SqlStatement.h"

struct sqlite3;
struct sqlite3_stmt;

namespace velmora {

class TSqlEngine {
  public:
    virtual ~TSqlEngine() = default;

    // Runs script against the database file (created when missing). True when the
    // script ran cleanly. output receives the rows whatever the answer;
    // errorText the complaints (the shell's standard error, or the runner's
    // message), for diagnostics only.
    virtual bool Run(const std::string& databasePath, const std::string& script, std::string& output,
                     std::string& errorText) = 0;

    // "embedded" or "shell".
    virtual std::string Name() const = 0;

    // While keep is true the engine may keep its connection to the database open
    // from one run to the next (see TSqlBatch); false closes it.
    virtual void KeepDatabaseOpen(bool /*keep*/) {}
    // Closes a connection kept open, e.g. before the database file is deleted.
    virtual void CloseDatabase() {}

    // The runs between BeginWork and EndWork are one piece of work on the file at
    // databasePath. The embedded engine makes them one transaction that holds the
    // database's write lock from the start (waiting up to BusyTimeoutMs for
    // another writer): a script's own BEGIN and COMMIT join it, a failing
    // statement undoes only itself as in the shell, and EndWork(true) commits
    // once. scratch: a new file that nobody reads before the caller has synced it
    // and renamed it into place, so it is written without journal syncs. The shell
    // engine does the same in one sqlite3 process (TShellSqlEngine). False, with
    // errorText, when the work cannot start ("database is locked" when another
    // program writes).
    virtual bool BeginWork(const std::string& /*databasePath*/, bool /*scratch*/,
                           std::string& /*errorText*/) {
        return true;
    }
    // Ends the work: commits it (commit true) or undoes what the engine can undo.
    // False, with errorText, when the commit failed or the transaction was lost
    // on the way (a failure that undid it, the connection closed).
    virtual bool EndWork(bool /*commit*/, std::string& /*errorText*/) { return true; }

    // True when the last run failed in the engine itself rather than in its SQL:
    // the sqlite3 program could not start, died, was killed or ran over its time.
    // Its output then says nothing about the database.
    virtual bool LastRunBroke() const { return false; }

    // Runs a script as Run does, handing each line of its output to onRow (without
    // its line end) as it comes instead of gathering the whole output: a query of
    // many rows costs one row of memory. A value holding a line end reads as
    // several lines, as in Run's output (select such texts as hex()). This one
    // splits Run's output; the embedded engine hands each row over as it steps.
    using TRowSink = std::function<void(const std::string& row)>;
    virtual bool RunRows(const std::string& databasePath, const std::string& script, const TRowSink& onRow,
                         std::string& errorText);

    // Runs one statement that gives no rows with its values bound (texts as the
    // database holds them: Windows-1252 bytes, no CR, no NUL) on the connection
    // of the piece of work under way on databasePath. A failure's errorText reads
    // as Run's would for the statement's SQL text. NotBound when the engine runs
    // no bound values (the shell engine, a run outside a piece of work on that
    // file): the caller runs the SQL text instead.
    enum class TBoundRun { Ran, Failed, NotBound };
    virtual TBoundRun RunBound(const std::string& /*databasePath*/, const TSqlStatement& /*statement*/,
                               std::string& /*errorText*/) {
        return TBoundRun::NotBound;
    }
};

// How long a connection waits for another program's lock before it gives up.
inline constexpr int BusyTimeoutMs = 5000;

// True when an engine's error text says the database is locked by another
// connection (another program writing it).
bool SqlErrorIsBusy(const std::string& errorText);

// SQLite linked in. Reads the script line by line as the sqlite3 shell does,
// runs each finished group of statements on one connection (opened at the first
// statement, closed at the end), keeps going after a failed statement, prints rows
// exactly as the shell's list mode and implements ".echo" and ".dump". False
// when any statement or dot-command failed, or the script ends inside an
// unfinished statement (which is then not run).
//
// Each run opens and closes its own connection, as each shell run does. Inside a
// batch (KeepDatabaseOpen(true)) the connection stays open between runs of the
// same file, which saves opening the file and reading its schema on every call;
// a run that leaves a transaction open has it rolled back, and a run that changes
// the connection itself (PRAGMA, ATTACH, temporary objects) closes it, so each
// run still starts as on a fresh connection. Inside a piece of work (BeginWork)
// the one connection carries the work's transaction from run to run instead.
// Every connection waits up to BusyTimeoutMs for another program's lock.
class TEmbeddedSqlEngine : public TSqlEngine {
  public:
    TEmbeddedSqlEngine() = default;
    ~TEmbeddedSqlEngine() override;
    TEmbeddedSqlEngine(const TEmbeddedSqlEngine&) = delete;
    TEmbeddedSqlEngine& operator=(const TEmbeddedSqlEngine&) = delete;

    bool Run(const std::string& databasePath, const std::string& script, std::string& output,
             std::string& errorText) override;
    std::string Name() const override { return "embedded"; }
    bool RunRows(const std::string& databasePath, const std::string& script, const TRowSink& onRow,
                 std::string& errorText) override;
    void KeepDatabaseOpen(bool keep) override;
    void CloseDatabase() override;
    bool BeginWork(const std::string& databasePath, bool scratch, std::string& errorText) override;
    bool EndWork(bool commit, std::string& errorText) override;
    // Inside a piece of work each statement text is prepared once, and its
    // values bound for every run: no SQL text is written and parsed per row.
    TBoundRun RunBound(const std::string& databasePath, const TSqlStatement& statement,
                       std::string& errorText) override;

    // True while a connection is kept open.
    bool HasOpenDatabase() const { return kept_ != nullptr; }

  private:
    bool RunScript(const std::string& databasePath, const std::string& script, std::string& output,
                   const TRowSink* onRow, std::string& errorText);
    // The work's connection when it is still the file at databasePath and its
    // transaction is alive; null with errorText otherwise.
    sqlite3* WorkConnection(const std::string& databasePath, std::string& errorText);
    void FinalizeStatements();

    sqlite3* kept_ = nullptr;
    // The statements RunBound prepared on kept_, by their text.
    std::unordered_map<std::string, sqlite3_stmt*> prepared_;
    std::string keptPath_;
    uint64_t keptDevice_ = 0;
    uint64_t keptInode_ = 0;
    bool keepOpen_ = false;
    bool inWork_ = false;
};

// The sqlite3 shell as a child process. The command line is the shell path and
// the database path, each in double quotes. A run on its own starts the shell
// with its standard input, output and error in temporary files and the script as
// its input. True when the runner reported nothing, the shell ended with exit
// status 0 (not killed, not crashed), standard error is empty and the output holds
// neither "Incomplete SQL:" nor "SQL error:" (in any letter case).
//
// A piece of work (BeginWork to EndWork) is one shell process instead, talked to
// through pipes: it sets its busy wait (".timeout"), opens one transaction that
// takes the write lock at once (BEGIN IMMEDIATE), then gets each run's script
// followed by a marker line whose echo ends that run's answer. A script's own
// BEGIN, COMMIT and END join the work's transaction (they are not sent) and a
// ROLLBACK is refused, as on the embedded engine; a script that ends inside an
// unfinished statement is refused whole. EndWork(true) commits once. A shell that
// dies, is killed or runs over its time ends the work with nothing of it kept;
// every later run of the work fails.
class TShellSqlEngine : public TSqlEngine {
  public:
    // shellPath: the program to start, without quotes.
    explicit TShellSqlEngine(std::string shellPath, uint32_t timeoutMs = 30000);
    ~TShellSqlEngine() override;
    TShellSqlEngine(const TShellSqlEngine&) = delete;
    TShellSqlEngine& operator=(const TShellSqlEngine&) = delete;

    bool Run(const std::string& databasePath, const std::string& script, std::string& output,
             std::string& errorText) override;
    std::string Name() const override { return "shell"; }
    // Ends a work's shell unfinished: nothing of the work is kept.
    void CloseDatabase() override;
    bool BeginWork(const std::string& databasePath, bool scratch, std::string& errorText) override;
    bool EndWork(bool commit, std::string& errorText) override;
    bool LastRunBroke() const override { return lastRunBroke_; }

    const std::string& ShellPath() const { return shellPath_; }
    // The command line for one database: quoted shell path, "-safe" (sqlite3 3.40
    // and later), quoted database path.
    std::string CommandLine(const std::string& databasePath) const;
    // True while a work's shell runs.
    bool InWork() const;

  private:
    struct TWorkShell;
    bool RunInWork(const std::string& databasePath, const std::string& script, std::string& output,
                   std::string& errorText);
    // Sends text and reads the shell's answer up to the marker; false, with
    // errorText, when the shell did not answer (it ended, ran over its time).
    bool Exchange(const std::string& text, std::string& output, std::string& errorText);

    std::string shellPath_;
    uint32_t timeoutMs_;
    std::unique_ptr<TWorkShell> work_;
    bool lastRunBroke_ = false;
};

// The shell's output as the bytes it printed, when its standard output may have
// been in text mode (lineEnd "\r\n"; "\n" changes nothing). The sqlite3 of
// Windows prints the start of its output in binary mode (".binary on"), but
// turns text mode back on after the first quoted text it writes (a .dump's
// first INSERT): from then on LF comes out as CR LF, and a CR LF of the data
// as CR CR LF. So everything after the last LF without a CR before it is taken
// back to the bytes that were printed ("\r\n" to "\n").
std::string OutputWithoutTextModeLineEnds(std::string output, const std::string& lineEnd);

// The sqlite3 shell to run: the store value "Settings"/"SqlShell" when set, else
// "sqlite3" in the program's folder when it is there, else "sqlite3" found on PATH
// (the bare name when not found).
std::string FindSqliteShell();

// The quoted shell path for a command line.
std::string SqliteShellPath();

}  // namespace velmora
