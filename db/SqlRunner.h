// RunSql: the one way the program reaches the player's database MyDb.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "corvutil/CatalogueHost.h"
#include "db/SqlEngine.h"

namespace velmora {

inline constexpr const char* DatabaseFileName = "MyDb";
inline constexpr uint32_t SqlTimeoutMs = 30000;

enum class TSqlEngineKind { Embedded, Shell };

// "embedded" or "shell" (any letter case, blanks around ignored); nullopt otherwise.
std::optional<TSqlEngineKind> ParseSqlEngineKind(const std::string& text);
const char* SqlEngineKindName(TSqlEngineKind kind);

// A process-wide choice that beats the store value, e.g. the CLI's --engine for
// one run; nullopt goes back to the store.
void SetSqlEngineOverride(std::optional<TSqlEngineKind> kind);
std::optional<TSqlEngineKind> SqlEngineOverride();

// The override when set, else the store value "Settings"/"SqlEngine" when it names
// an engine, else Embedded.
TSqlEngineKind ConfiguredSqlEngineKind();

// A new engine of that kind (the shell engine runs FindSqliteShell()).
std::unique_ptr<TSqlEngine> MakeSqlEngine(TSqlEngineKind kind);

// The database path for an audio directory: audioDir + "/" + "MyDb"; "" when audioDir is "".
std::string DatabasePathFor(const std::string& audioDir);

// Why the database file at path may not be opened: "" for a regular file or no
// file at all, else a text naming it (a symbolic link, a FIFO, a device, a folder).
std::string DatabaseFileRefusal(const std::string& path);

// The ids one batch has read from MyDb, kept so that it need not ask again: the
// rows of the name tables (artistTable, albumTable, genreTable) and their largest
// ids, and the largest song id. Filled on first use, kept in step by the code that
// adds rows, and forgotten when the batch ends and whenever a run other than a
// plain query or such an addition goes to the database (a purge, a new file).
struct TBatchIdCache {
    struct TNameTable {
        // Rows in table order: the id as stored, the name.
        std::vector<std::pair<std::string, std::string>> Rows;
        // The first row of each name's comparison key (see LookupOrAddName).
        std::unordered_map<std::string, size_t> FirstRowByKey;
        // max(id) as read once; nullopt when that query failed.
        std::optional<int32_t> LargestId;
    };
    std::unordered_map<std::string, TNameTable> NameTables;
    // max(iSongId) as read once.
    std::optional<int64_t> LargestSongId;

    void Clear() {
        NameTables.clear();
        LargestSongId.reset();
    }
};

class TSqlRunner {
  public:
    // The engine configured now (ConfiguredSqlEngineKind).
    explicit TSqlRunner(TCatalogueHost& services);
    TSqlRunner(TCatalogueHost& services, TSqlEngineKind kind);
    TSqlRunner(TCatalogueHost& services, std::unique_ptr<TSqlEngine> engine);

    // Runs one SQL text against MyDb in the audio directory that FindAudioDirectory
    // answers at this call. The script is ".echo OFF" CR LF, sql, CR LF. WorkCount is
    // raised for the whole call and pending events run once before it. True when
    // the script ran cleanly; output holds what the engine printed in every case.
    // With no audio directory nothing runs and the answer is false.
    // sql and output are UTF-8; MyDb gets the script as Windows-1252 (a character
    // Windows-1252 lacks becomes "?") and what it prints is read as Windows-1252.
    bool RunSql(const std::string& sql, std::string& output);
    // A run whose change the caller enters in IdCache() itself (an addition to
    // a name table or to songTable): the id cache is kept.
    bool RunSqlKeepingIdCache(const std::string& sql, std::string& output);

    // A run that writes one row the caller can pass over (a song's row): when
    // only the statement failed (see SqlStatementFailure), false is answered with
    // the reason in rowFailure, and the work under way is not failed by it. A
    // failure of the database itself (full, read-only, locked, I/O, the engine
    // not running) leaves rowFailure empty and fails the work as any run does.
    // keepIdCache: as RunSqlKeepingIdCache.
    bool RunSqlForRow(const std::string& sql, std::string& output, std::string& rowFailure,
                      bool keepIdCache = false);

    // The same for one statement with its values apart (a row written): inside a
    // piece of work on the embedded engine the values are bound to the statement
    // prepared once, elsewhere it runs as its SQL text (TSqlStatement::SqlText).
    // MyDb gets the same values either way.
    bool RunSql(const TSqlStatement& statement);
    bool RunSqlKeepingIdCache(const TSqlStatement& statement);
    bool RunSqlForRow(const TSqlStatement& statement, std::string& rowFailure, bool keepIdCache = false);

    // A query run as RunSql runs it, each line of its output handed to onRow (in
    // UTF-8) as the engine gives it, never the whole output at once (see
    // TSqlEngine::RunRows).
    bool RunSqlRows(const std::string& sql, const TSqlEngine::TRowSink& onRow);

    // The id cache of the batch under way; nullptr outside a batch.
    TBatchIdCache* IdCache() { return batchDepth_ > 0 ? &idCache_ : nullptr; }

    TCatalogueHost& Services() { return services_; }
    // Closes a database connection kept by a batch (before the file is deleted).
    // What the batch kept in memory is forgotten with it (the file may change next).
    void CloseDatabase() {
        idCache_.Clear();
        engine_->CloseDatabase();
    }
    TSqlEngine& Engine() { return *engine_; }

    // The complaints of the last run (engine or runner), for diagnostics only.
    const std::string& LastError() const { return lastError_; }

    // The database file runs go to now: MyDb in the audio directory, or the file a
    // rebuild builds (see TSqlWork). "" when there is no audio directory.
    std::string CurrentDatabasePath();

    // True while a piece of work (TSqlWork) is under way on this runner.
    bool InWork() const { return workDepth_ > 0; }
    // The complaints of the first run that failed in the work under way (or the
    // last one), "" when none failed.
    const std::string& WorkFailure() const { return workFailure_; }

  private:
    friend class TSqlBatch;
    friend class TSqlWork;

    // Notes a failed run of a work; answers ran.
    bool NoteFailure(bool ran);
    bool Run(const std::string& sql, std::string& output);
    // statement given: run bound where the engine can, else as its text.
    bool Run(const std::string* sql, const TSqlStatement* statement, std::string& output,
             const TSqlEngine::TRowSink* onRow = nullptr);
    // The statement with its texts as MyDb holds them; false when a text cannot
    // be bound as the script would have stored it (a CR, a NUL).
    bool ConvertForBinding(const TSqlStatement& statement);

    TCatalogueHost& services_;
    std::unique_ptr<TSqlEngine> engine_;
    std::string lastError_;
    int batchDepth_ = 0;
    int workDepth_ = 0;
    std::string workFailure_;
    TBatchIdCache idCache_;
    // Reused for every bound run: no allocation per row once warmed up.
    std::string boundNoSql_;
    TSqlStatement bound_{boundNoSql_};
    std::string scratchOutput_;
    // A rebuild's new file: runs go to pinnedFile_ in pinnedDir_ while set.
    std::string pinnedDir_;
    std::string pinnedFile_;
};

// Many runs as one piece of work (a rebuild, a refresh, an import): for the life
// of the batch the engine may keep its database connection open between runs
// instead of opening the file for each. Each run still behaves as on its own. The
// connection is closed when the outermost batch ends, so no file on the player is
// held open between pieces of work. Batches nest.
class TSqlBatch {
  public:
    explicit TSqlBatch(TSqlRunner& runner);
    ~TSqlBatch();
    TSqlBatch(const TSqlBatch&) = delete;
    TSqlBatch& operator=(const TSqlBatch&) = delete;

  private:
    TSqlRunner& runner_;
};

// The prefix of the files a rebuild builds the new MyDb in, beside it. A file of
// that name that no running rebuild holds is a leftover of one that was killed.
inline constexpr const char* RebuildFilePrefix = "MyDb-rebuild-";

// The reason when an engine's complaints say that only statements failed, by
// their SQLite result codes: a text or blob too big (18), a constraint or a
// trigger's refusal (19), a type mismatch (20), a value out of range (25). ""
// for anything else, the database's own failures first of all: locked or busy,
// read-only, full, I/O errors, damage, no such table, a run that never got to
// the database.
std::string SqlStatementFailure(const std::string& errorText);

// One run through a runner made for this call.
bool RunSql(TCatalogueHost& services, const std::string& sql, std::string& output);

}  // namespace velmora
