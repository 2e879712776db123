// The embedded engine runs a script the way the sqlite3 command-line shell runs
// its standard input, so that both engines give the same answers, the same output
// text and the same database: TSqlScriptReader gathers the statements as the
// shell does, each gathered group runs statement by statement and stops at its
// first failure, rows are printed as the shell's list mode prints them, and
// ".dump" is TSqlDumpWriter's.
#include <sqlite3.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "db/SqlDumpWriter.h"
#include "db/SqlEngine.h"
#include "db/SqlOutput.h"
#include "db/SqlScriptReader.h"
#include "db/SqliteText.h"
#include "platform/Files.h"

namespace velmora {
namespace {

class TScriptRun {
  public:
    // kept: a connection to the same file left open by an earlier run, or null.
    // inWork: the run is part of a piece of work whose transaction the connection carries.
    // onRow, when given, gets each row's line as it is printed instead of output.
    TScriptRun(const std::string& databasePath, std::string& output, std::string& errorText, sqlite3* kept,
               bool inWork, const TSqlEngine::TRowSink* onRow = nullptr)
        : databasePath_(databasePath),
          out_(output),
          err_(errorText),
          db_(kept),
          inWork_(inWork),
          onRow_(onRow) {
        if (db_) Attach();
    }

    ~TScriptRun() {
        if (db_) sqlite3_close_v2(db_);
    }

    bool Run(const std::string& script);

    // The connection, for a later run, when it is as a fresh one would be: no
    // transaction left open (it is rolled back, as the shell's exit would) and no
    // setting, attachment or temporary object changed by the script. Null when
    // there is none or it was closed.
    sqlite3* TakeConnection();

  private:
    bool OpenDatabase();
    void Attach();
    static int Authorizer(void* self, int action, const char*, const char*, const char*, const char*);
    void Echo(const std::string& text) {
        if (echo_) out_ += text + "\n";
    }
    // Runs one gathered group; false when it failed.
    bool RunGroup(const std::string& sql, int startLine);
    // Runs the statements of sql until one fails; SQLITE_OK or the failing code,
    // with errorMessage set then.
    int Execute(const char* sql, std::string& errorMessage);
    void ExecutePrepared(sqlite3_stmt* stmt);
    void PrintRow(sqlite3_stmt* stmt, int columnCount);
    // Sets stopped_ when reading must stop (the database cannot be opened, the
    // time ran out).
    void DoDotCommand(const std::string& line);
    void StopForTime();

    static int ProgressHandler(void* self);

    const std::string& databasePath_;
    std::string& out_;
    std::string& err_;
    sqlite3* db_ = nullptr;
    bool echo_ = false;
    bool stopped_ = false;  // the database could not be opened, or the time ran out
    std::chrono::steady_clock::time_point deadline_;
    bool timedOut_ = false;
    bool changedConnection_ = false;  // the script changed state that outlives it
    bool inWork_ = false;
    const TSqlEngine::TRowSink* onRow_ = nullptr;
    std::string row_;  // the line of the row under way, reused
};

// The embedded engine stops a script that runs longer than the shell is given.
constexpr auto ScriptTimeLimit = std::chrono::milliseconds(30000);

bool TScriptRun::Run(const std::string& script) {
    if (script.find('\0') != std::string::npos) {
        err_ += "Error: the script holds a NUL byte\n";
        return false;
    }
    deadline_ = std::chrono::steady_clock::now() + ScriptTimeLimit;
    using TKind = TSqlScriptItem::TKind;
    TSqlScriptReader reader(script);
    TSqlScriptItem item;
    while (!stopped_ && reader.Next(item)) {
        Echo(item.Text);
        switch (item.Kind) {
            case TKind::Echo:
                break;
            case TKind::DotCommand:
                DoDotCommand(item.Text);
                break;
            case TKind::Statements:
                RunGroup(item.Text, item.StartLine);
                break;
            case TKind::Incomplete:
                // The script ended inside a statement: report it and leave it unrun.
                err_ += "Incomplete SQL: " + item.Text + "\n";
                break;
        }
    }
    return err_.empty();
}

void TScriptRun::StopForTime() {
    err_ += "Error: the script ran longer than " + std::to_string(ScriptTimeLimit.count()) + " ms\n";
    stopped_ = true;
}

bool TScriptRun::OpenDatabase() {
    if (db_) return true;
    int rc =
        sqlite3_open_v2(databasePath_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (db_ == nullptr || rc != SQLITE_OK || sqlite3_errcode(db_) != SQLITE_OK) {
        err_ += "Error: unable to open database \"" + databasePath_ +
                "\": " + (db_ ? sqlite3_errmsg(db_) : "out of memory") + "\n";
        if (db_) sqlite3_close_v2(db_);
        db_ = nullptr;
        stopped_ = true;
        return false;
    }
    sqlite3_busy_timeout(db_, BusyTimeoutMs);
    Attach();
    return true;
}

void TScriptRun::Attach() {
    sqlite3_progress_handler(db_, 1000, &TScriptRun::ProgressHandler, this);
    sqlite3_set_authorizer(db_, &TScriptRun::Authorizer, this);
}

// Notes every statement whose effect would outlive the script on a connection
// that is kept; nothing is refused.
int TScriptRun::Authorizer(void* self, int action, const char* first, const char*, const char*, const char*) {
    if (action == SQLITE_TRANSACTION && static_cast<TScriptRun*>(self)->inWork_) {
        // Inside a piece of work the script's own transaction joins the work's:
        // its BEGIN and COMMIT do nothing, and a ROLLBACK, which would undo the
        // work done before this script, is refused.
        if (first && std::strcmp(first, "ROLLBACK") == 0) return SQLITE_DENY;
        return SQLITE_IGNORE;
    }
    switch (action) {
        case SQLITE_PRAGMA:
        case SQLITE_ATTACH:
        case SQLITE_DETACH:
        case SQLITE_CREATE_TEMP_INDEX:
        case SQLITE_CREATE_TEMP_TABLE:
        case SQLITE_CREATE_TEMP_TRIGGER:
        case SQLITE_CREATE_TEMP_VIEW:
        case SQLITE_CREATE_VTABLE:
        case SQLITE_DROP_VTABLE:
            static_cast<TScriptRun*>(self)->changedConnection_ = true;
            break;
        default:
            break;
    }
    return SQLITE_OK;
}

sqlite3* TScriptRun::TakeConnection() {
    if (db_ == nullptr) return nullptr;
    sqlite3_progress_handler(db_, 0, nullptr, nullptr);
    sqlite3_set_authorizer(db_, nullptr, nullptr);
    if (inWork_) {
        // The work's transaction lives on this connection; the work decides its end.
        sqlite3* taken = db_;
        db_ = nullptr;
        return taken;
    }
    bool reusable = !changedConnection_ && !timedOut_;
    if (reusable && !sqlite3_get_autocommit(db_)) {
        reusable = sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr) == SQLITE_OK &&
                   sqlite3_get_autocommit(db_);
    }
    if (!reusable) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
    sqlite3* taken = db_;
    db_ = nullptr;
    return taken;
}

int TScriptRun::ProgressHandler(void* self) {
    auto* run = static_cast<TScriptRun*>(self);
    if (std::chrono::steady_clock::now() < run->deadline_) return 0;
    run->timedOut_ = true;
    return 1;
}

bool TScriptRun::RunGroup(const std::string& sql, int startLine) {
    if (!OpenDatabase()) return false;
    std::string message;
    int rc = Execute(sql.c_str(), message);
    if (timedOut_) {
        StopForTime();
        return false;
    }
    if (rc == SQLITE_OK && message.empty()) return true;
    std::string type = "Error";
    std::string tail = message.empty() ? sqlite3_errmsg(db_) : message;
    if (message.rfind("in prepare, ", 0) == 0) {
        type = "Parse error";
        tail = message.substr(12);
    } else if (message.rfind("stepping, ", 0) == 0) {
        type = "Runtime error";
        tail = message.substr(10);
    }
    err_ += type + " near line " + std::to_string(startLine) + ": " + tail + "\n";
    return false;
}

int TScriptRun::Execute(const char* sql, std::string& errorMessage) {
    int rc = SQLITE_OK;
    while (sql[0] && rc == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        const char* leftover = nullptr;
        rc = sqlite3_prepare_v2(db_, sql, -1, &stmt, &leftover);
        if (rc != SQLITE_OK) {
            errorMessage = std::string("in prepare, ") + sqlite3_errmsg(db_);
            if (rc > 1) errorMessage += " (" + std::to_string(rc) + ")";
            errorMessage += SqlErrorContext(sql, db_);
            break;
        }
        if (stmt == nullptr) {
            // Only blanks or a comment were left.
            sql = leftover;
            while (IsSqlSpace(sql[0])) ++sql;
            continue;
        }
        ExecutePrepared(stmt);
        rc = sqlite3_finalize(stmt);
        if (rc == SQLITE_OK) {
            sql = leftover;
            while (IsSqlSpace(sql[0])) ++sql;
        } else {
            errorMessage = std::string("stepping, ") + sqlite3_errmsg(db_);
            if (rc > 1) errorMessage += " (" + std::to_string(rc) + ")";
        }
    }
    return rc;
}

void TScriptRun::ExecutePrepared(sqlite3_stmt* stmt) {
    if (sqlite3_step(stmt) != SQLITE_ROW) return;
    const int columnCount = sqlite3_column_count(stmt);
    do {
        PrintRow(stmt, columnCount);
    } while (sqlite3_step(stmt) == SQLITE_ROW);
}

void TScriptRun::PrintRow(sqlite3_stmt* stmt, int columnCount) {
    // Each value as its text, cut at a zero byte as the shell's printf does.
    if (onRow_) {
        row_.clear();
        for (int i = 0; i < columnCount; ++i) {
            const char* text = ColumnText(stmt, i);
            if (text) row_ += text;
            if (i < columnCount - 1) row_ += '|';
        }
        // Split as Run's output would be: a value's line end ends a line.
        size_t start = 0;
        while (true) {
            const size_t end = row_.find_first_of("\r\n", start);
            if (end == std::string::npos) break;
            (*onRow_)(row_.substr(start, end - start));
            start = end + (row_.compare(end, 2, "\r\n") == 0 ? 2 : 1);
        }
        // A CR at the very end joins the LF after the row into one line end.
        if (start == 0 || start < row_.size() || row_[start - 1] != '\r')
            (*onRow_)(start == 0 ? row_ : row_.substr(start));
        return;
    }
    for (int i = 0; i < columnCount; ++i) {
        const char* text = ColumnText(stmt, i);
        if (text) out_ += text;
        out_ += i < columnCount - 1 ? "|" : "\n";
    }
}

void TScriptRun::DoDotCommand(const std::string& line) {
    // Words after the dot, split at blanks; quotes group words.
    std::vector<std::string> args;
    size_t h = 1;
    while (h < line.size()) {
        while (h < line.size() && IsSqlSpace(line[h])) ++h;
        if (h >= line.size()) break;
        if (line[h] == '\'' || line[h] == '"') {
            char delim = line[h++];
            size_t start = h;
            while (h < line.size() && line[h] != delim) ++h;
            args.push_back(line.substr(start, h - start));
            if (h < line.size()) ++h;
        } else {
            size_t start = h;
            while (h < line.size() && !IsSqlSpace(line[h])) ++h;
            args.push_back(line.substr(start, h - start));
        }
    }
    if (args.empty()) return;
    if (args[0] == "echo") {
        if (args.size() != 2) {
            err_ += "Usage: .echo on|off\n";
            return;
        }
        const std::string& value = args[1];
        bool allDigits = !value.empty() && value.find_first_not_of("0123456789") == std::string::npos;
        if (allDigits) {
            echo_ = value.find_first_not_of('0') != std::string::npos;
        } else if (sqlite3_stricmp(value.c_str(), "on") == 0 || sqlite3_stricmp(value.c_str(), "yes") == 0) {
            echo_ = true;
        } else if (sqlite3_stricmp(value.c_str(), "off") == 0 || sqlite3_stricmp(value.c_str(), "no") == 0) {
            echo_ = false;
        } else {
            err_ += "ERROR: Not a boolean value: \"" + value + "\". Assuming \"no\".\n";
            echo_ = false;
        }
        return;
    }
    if (args[0] == "dump" && args.size() == 1) {
        if (!OpenDatabase()) return;
        TSqlDumpWriter(db_, out_).Write();
        if (timedOut_) StopForTime();
        return;
    }
    err_ += "Error: unknown command or invalid arguments:  \"" + args[0] + "\". Enter \".help\" for help\n";
}

}  // namespace

TEmbeddedSqlEngine::~TEmbeddedSqlEngine() {
    CloseDatabase();
}

void TEmbeddedSqlEngine::KeepDatabaseOpen(bool keep) {
    keepOpen_ = keep;
    // A work's transaction outlives any batch inside it; the work ends it.
    if (!keep && !inWork_) CloseDatabase();
}

void TEmbeddedSqlEngine::FinalizeStatements() {
    for (auto& [sql, statement] : prepared_) sqlite3_finalize(statement);
    prepared_.clear();
}

void TEmbeddedSqlEngine::CloseDatabase() {
    FinalizeStatements();
    // Closing ends a work's transaction unfinished: it is rolled back.
    if (kept_) sqlite3_close_v2(kept_);
    kept_ = nullptr;
    keptPath_.clear();
}

bool TEmbeddedSqlEngine::Run(const std::string& databasePath, const std::string& script, std::string& output,
                             std::string& errorText) {
    return RunScript(databasePath, script, output, nullptr, errorText);
}

bool TEmbeddedSqlEngine::RunRows(const std::string& databasePath, const std::string& script,
                                 const TRowSink& onRow, std::string& errorText) {
    std::string echoed;  // what is not a row (.echo, .dump) goes to the sink line by line too
    const bool ok = RunScript(databasePath, script, echoed, &onRow, errorText);
    for (const std::string& line : SplitSqlLines(echoed)) onRow(line);
    return ok;
}

bool TEmbeddedSqlEngine::RunScript(const std::string& databasePath, const std::string& script,
                                   std::string& output, const TRowSink* onRow, std::string& errorText) {
    output.clear();
    errorText.clear();
    // A kept connection serves only the same file: same path, and the file there
    // still the one it opened (not deleted, moved or replaced since).
    bool sameFile = false;
    if (kept_) {
        platform::FileIdentity now;
        sameFile = databasePath == keptPath_ && platform::GetFileIdentity(databasePath, now) &&
                   now.Volume == keptDevice_ && now.Index == keptInode_;
    }
    if (inWork_) {
        // Nothing of a piece of work may land outside its transaction: not in
        // another file, and not in autocommit after a failure undid the transaction.
        if (!sameFile) {
            errorText = "Error: the database file of the work changed or was closed\n";
            return false;
        }
        if (sqlite3_get_autocommit(kept_)) {
            errorText = "Error: the work's transaction was undone by an earlier failure\n";
            return false;
        }
    } else if (kept_ && !sameFile) {
        CloseDatabase();
    } else {
        // Outside a work the script may close the connection it is handed.
        FinalizeStatements();
    }
    sqlite3* kept = kept_;
    kept_ = nullptr;
    TScriptRun run(databasePath, output, errorText, kept, inWork_, onRow);
    const bool ok = run.Run(script);
    sqlite3* connection = run.TakeConnection();
    if (connection && (keepOpen_ || inWork_)) {
        platform::FileIdentity opened;
        if (kept || platform::GetFileIdentity(databasePath, opened)) {
            if (!kept) {
                keptDevice_ = opened.Volume;
                keptInode_ = opened.Index;
            }
            kept_ = connection;
            keptPath_ = databasePath;
            connection = nullptr;
        }
    }
    if (connection) sqlite3_close_v2(connection);
    if (!kept_) keptPath_.clear();
    return ok;
}

bool TEmbeddedSqlEngine::BeginWork(const std::string& databasePath, bool scratch, std::string& errorText) {
    errorText.clear();
    EndWork(false, errorText);
    CloseDatabase();
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(databasePath.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    auto fail = [&](const char* what) {
        errorText = std::string("Error: ") + what + " \"" + databasePath +
                    "\": " + (db ? sqlite3_errmsg(db) : "out of memory") + "\n";
        if (db) sqlite3_close_v2(db);
        return false;
    };
    if (db == nullptr || rc != SQLITE_OK) return fail("unable to open database");
    sqlite3_busy_timeout(db, BusyTimeoutMs);
    // A scratch file only counts once the caller has synced it and renamed it into
    // place: its journal may live in memory and nothing needs syncing on the way.
    if (scratch && sqlite3_exec(db, "PRAGMA journal_mode=MEMORY; PRAGMA synchronous=OFF;", nullptr, nullptr,
                                nullptr) != SQLITE_OK)
        return fail("unable to prepare database");
    // A piece of work writes its pages once, at the commit: a cache of up to
    // 64 MiB holds a rebuild of some 100,000 songs, where the default 2 MiB made
    // SQLite write pages out (and read them back) long before the commit.
    if (sqlite3_exec(db, "PRAGMA cache_size=-65536;", nullptr, nullptr, nullptr) != SQLITE_OK)
        return fail("unable to prepare database");
    // IMMEDIATE: the write lock is taken now, so a second writer waits or is
    // refused before either has done anything, never half-way.
    if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        return fail("unable to start work on database");
    platform::FileIdentity opened;
    if (!platform::GetFileIdentity(databasePath, opened)) {
        sqlite3_close_v2(db);
        errorText = "Error: the database \"" + databasePath + "\" vanished\n";
        return false;
    }
    kept_ = db;
    keptPath_ = databasePath;
    keptDevice_ = opened.Volume;
    keptInode_ = opened.Index;
    inWork_ = true;
    return true;
}

bool TEmbeddedSqlEngine::EndWork(bool commit, std::string& errorText) {
    if (!inWork_) return true;
    inWork_ = false;
    bool ok = true;
    if (kept_ == nullptr) {
        ok = !commit;
        if (commit) errorText = "Error: the work's database connection was closed before its end\n";
    } else if (sqlite3_get_autocommit(kept_)) {
        ok = !commit;
        if (commit) errorText = "Error: the work's transaction was undone by an earlier failure\n";
    } else if (commit) {
        if (sqlite3_exec(kept_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
            errorText = std::string("Error: commit failed: ") + sqlite3_errmsg(kept_) + "\n";
            ok = false;
        }
    }
    if (kept_ && !sqlite3_get_autocommit(kept_)) sqlite3_exec(kept_, "ROLLBACK", nullptr, nullptr, nullptr);
    // The work's settings (a scratch file's) must not outlive it, and the caller
    // may sync or rename the file next.
    CloseDatabase();
    return ok;
}

sqlite3* TEmbeddedSqlEngine::WorkConnection(const std::string& databasePath, std::string& errorText) {
    platform::FileIdentity now;
    if (kept_ == nullptr || databasePath != keptPath_ || !platform::GetFileIdentity(databasePath, now) ||
        now.Volume != keptDevice_ || now.Index != keptInode_) {
        errorText = "Error: the database file of the work changed or was closed\n";
        return nullptr;
    }
    if (sqlite3_get_autocommit(kept_)) {
        errorText = "Error: the work's transaction was undone by an earlier failure\n";
        return nullptr;
    }
    return kept_;
}

TSqlEngine::TBoundRun TEmbeddedSqlEngine::RunBound(const std::string& databasePath,
                                                   const TSqlStatement& statement, std::string& errorText) {
    errorText.clear();
    if (!inWork_) return TBoundRun::NotBound;
    sqlite3* db = WorkConnection(databasePath, errorText);
    if (db == nullptr) return TBoundRun::Failed;
    // The statement stands on the script's second line, after ".echo OFF", and
    // its failures read as that script's would.
    auto fail = [&](const char* type, int rc) {
        errorText = std::string(type) + " near line 2: " + sqlite3_errmsg(db);
        if (rc > 1) errorText += " (" + std::to_string(rc) + ")";
        errorText += "\n";
        return TBoundRun::Failed;
    };
    sqlite3_stmt*& prepared = prepared_[statement.Sql()];
    if (prepared == nullptr) {
        const int rc = sqlite3_prepare_v3(db, statement.Sql().c_str(), -1, SQLITE_PREPARE_PERSISTENT,
                                          &prepared, nullptr);
        if (rc != SQLITE_OK || prepared == nullptr) {
            prepared_.erase(statement.Sql());
            return fail("Parse error", rc);
        }
    }
    for (size_t k = 0; k < statement.Count(); ++k) {
        const int index = static_cast<int>(k) + 1;
        const int rc = statement.IsText(k)
                           ? sqlite3_bind_text(prepared, index, statement.TextAt(k).data(),
                                               static_cast<int>(statement.TextAt(k).size()), SQLITE_STATIC)
                           : sqlite3_bind_int64(prepared, index, statement.IntegerAt(k));
        if (rc != SQLITE_OK) {
            sqlite3_reset(prepared);
            return fail("Error", rc);
        }
    }
    int rc = sqlite3_step(prepared);
    while (rc == SQLITE_ROW) rc = sqlite3_step(prepared);
    if (rc != SQLITE_DONE) {
        fail("Runtime error", rc);
        sqlite3_reset(prepared);
        sqlite3_clear_bindings(prepared);
        return TBoundRun::Failed;
    }
    sqlite3_reset(prepared);
    sqlite3_clear_bindings(prepared);
    return TBoundRun::Ran;
}

bool TSqlEngine::RunRows(const std::string& databasePath, const std::string& script, const TRowSink& onRow,
                         std::string& errorText) {
    std::string output;
    const bool ok = Run(databasePath, script, output, errorText);
    for (const std::string& line : SplitSqlLines(output)) onRow(line);
    return ok;
}

bool SqlErrorIsBusy(const std::string& errorText) {
    return errorText.find("database is locked") != std::string::npos ||
           errorText.find("database table is locked") != std::string::npos;
}

}  // namespace velmora
