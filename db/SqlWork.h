// One piece of work that writes the player's database (a rebuild, a refresh, a
// drop, a deletion, an M3U import, a play list edit): one writer at a time, one
// commit, and for a rebuild a new file that replaces MyDb whole or not at all.
#pragma once

#include <string>

#include "db/SqlRunner.h"
#include "platform/DurableFiles.h"

struct sqlite3;

namespace velmora {

// The lock every writing piece of work takes first: an exclusive lock on the audio
// directory (so two of our programs never write at once, whatever their engines),
// then the database's own write lock. Each waits up to BusyTimeoutMs.
//
// On both engines the whole work is one transaction on MyDb (see
// TSqlEngine::BeginWork; the shell engine runs one sqlite3 process for it). Any
// run that fails marks the work failed (WorkFailure).
//
// A rebuild (BeginRebuild) also holds the write lock of the old MyDb, reads what
// it carries over through the runner as usual, then builds the new catalogue in a
// file of its own beside MyDb (StartNewDatabase) and, in Finish, syncs it, renames
// it over MyDb and syncs the folder. On any other way out the new file is removed
// and MyDb stays as it was.
//
// Works nest: a work begun while another is under way on the same runner joins it
// (Begin answers true and Finish leaves the commit to the outer work).
class TSqlWork {
  public:
    explicit TSqlWork(TSqlRunner& runner);
    // An unfinished work is undone where the engine can undo it; a rebuild's new
    // file is removed.
    ~TSqlWork();
    TSqlWork(const TSqlWork&) = delete;
    TSqlWork& operator=(const TSqlWork&) = delete;

    // Starts a piece of work on MyDb. False when it cannot start: FailureText()
    // says why, Busy() whether another program has the database.
    bool Begin();
    // Starts a rebuild: the locks are taken, runs still go to the old MyDb.
    bool BeginRebuild();
    // A rebuild's new file: created with the player's schema (CreateDatabaseScript);
    // every run goes to it from now on. False (FailureText) when it cannot be made.
    bool StartNewDatabase();
    // Ends the work with one commit; a rebuild's new file then replaces MyDb. True
    // when every run of the work succeeded and the commit (and the replacement) held.
    bool Finish();
    // Ends the work without keeping any of it; a rebuild's new file is removed.
    void Abandon();

    const std::string& FailureText() const { return failure_; }
    bool Busy() const { return busy_; }
    // True for the work that owns the locks and the commit (not a nested one).
    bool Outermost() const { return outer_; }
    // The new file of a rebuild ("" before StartNewDatabase).
    const std::string& NewDatabasePath() const { return newPath_; }
    // A rebuild's new file has replaced MyDb, even when Finish then failed
    // (the folder could not be synced): the new catalogue is in place.
    bool Replaced() const { return replaced_; }

  private:
    bool Fail(const std::string& text);
    bool LockPlayer();
    void ReleaseLocks();
    // Ends the old MyDb's write transaction and closes its connection.
    void ReleaseOldDatabaseLock();
    void RemoveNewFile();

    TSqlRunner& runner_;
    TSqlBatch batch_;
    platform::TDirectoryLock playerLock_;
    sqlite3* oldDatabaseLock_ = nullptr;
    std::string audioDir_;
    std::string newPath_;
    std::string failure_;
    bool busy_ = false;
    bool outer_ = false;
    bool begun_ = false;
    bool rebuild_ = false;
    bool engineWork_ = false;
    bool ended_ = false;
    bool replaced_ = false;
};

// Removes the files a killed rebuild left beside MyDb. Call only while holding
// the player lock (a running rebuild holds it for its whole life). Answers how
// many were removed.
int RemoveLeftoverRebuildFiles(const std::string& audioDir);

}  // namespace velmora
