#include "db/SqlWork.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "corvutil/CorvUtil.h"
#include "db/Schema.h"
#include "platform/Files.h"
#include "platform/System.h"

namespace velmora {
namespace {

std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return text;
}

// A new, empty file for the rebuild beside MyDb, with MyDb's permissions.
std::string CreateRebuildFile(const std::string& audioDir, std::string& error) {
    const std::string dbPath = DatabasePathFor(audioDir);
    struct stat old {};
    const mode_t mode = stat(dbPath.c_str(), &old) == 0 ? (old.st_mode & 0666) : 0644;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string path = audioDir + platform::PathSeparator + RebuildFilePrefix +
                                 std::to_string(getpid()) + "-" + std::to_string(RandomInteger(1000000));
        const int fd = platform::CreateExclusiveFile(path);
        if (fd >= 0) {
            (void)chmod(path.c_str(), mode);
            close(fd);
            return path;
        }
        if (errno != EEXIST) {
            error = "cannot create " + path + ": " + platform::ErrorText(errno);
            return "";
        }
    }
    error = "cannot find a free name for the new database in " + audioDir;
    return "";
}

}  // namespace

int RemoveLeftoverRebuildFiles(const std::string& audioDir) {
    if (audioDir.empty()) return 0;
    std::vector<platform::DirEntry> entries;
    platform::ListDirectory(audioDir, std::string(RebuildFilePrefix) + "*", entries);
    int removed = 0;
    for (const platform::DirEntry& entry : entries) {
        // The listing ignores case; only our own exact prefix is ours to remove.
        if (entry.Kind != platform::EntryKind::File || entry.Name.rfind(RebuildFilePrefix, 0) != 0) continue;
        if (platform::RemoveFile(audioDir + platform::PathSeparator + entry.Name)) ++removed;
    }
    return removed;
}

TSqlWork::TSqlWork(TSqlRunner& runner) : runner_(runner), batch_(runner) {}

TSqlWork::~TSqlWork() {
    if (begun_ && !ended_) Abandon();
}

bool TSqlWork::Fail(const std::string& text) {
    if (failure_.empty()) failure_ = Trimmed(text);
    if (SqlErrorIsBusy(text)) busy_ = true;
    return false;
}

bool TSqlWork::LockPlayer() {
    audioDir_ = runner_.Services().FindAudioDirectory();
    if (audioDir_.empty()) return Fail("No audio directory");
    if (!playerLock_.Acquire(audioDir_, BusyTimeoutMs)) {
        if (errno == EWOULDBLOCK) {
            busy_ = true;
            return Fail("database is locked (another program works on the player)");
        }
        return Fail("cannot open " + audioDir_ + ": " + platform::ErrorText(errno));
    }
    // Holding the lock, no rebuild runs anywhere: what their files left is leftover.
    RemoveLeftoverRebuildFiles(audioDir_);
    return true;
}

bool TSqlWork::Begin() {
    if (begun_) return true;
    if (runner_.workDepth_ > 0) {
        // Nested: the outer work owns locks, transaction and commit.
        ++runner_.workDepth_;
        begun_ = true;
        return true;
    }
    outer_ = true;
    if (!LockPlayer()) return false;
    std::string error;
    if (!runner_.Engine().BeginWork(DatabasePathFor(audioDir_), false, error)) {
        ReleaseLocks();
        return Fail(error);
    }
    engineWork_ = true;
    runner_.workFailure_.clear();
    ++runner_.workDepth_;
    begun_ = true;
    return true;
}

bool TSqlWork::BeginRebuild() {
    if (begun_) return true;
    if (runner_.workDepth_ > 0) return Fail("a rebuild cannot run inside other work");
    outer_ = true;
    rebuild_ = true;
    if (!LockPlayer()) return false;
    // The old MyDb's write lock, held until the new file has replaced it: a
    // program that writes it now would lose its work with the old file.
    const std::string dbPath = DatabasePathFor(audioDir_);
    if (platform::FileExists(dbPath)) {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(dbPath.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
            sqlite3_busy_timeout(db, BusyTimeoutMs);
            const int rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
            if (rc == SQLITE_OK) {
                oldDatabaseLock_ = db;
                db = nullptr;
            } else if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED) {
                sqlite3_close_v2(db);
                ReleaseLocks();
                busy_ = true;
                return Fail("database is locked");
            }
            // Anything else (not a database, damaged): nothing to protect; it is replaced.
        }
        if (db) sqlite3_close_v2(db);
    }
    runner_.workFailure_.clear();
    ++runner_.workDepth_;
    begun_ = true;
    return true;
}

bool TSqlWork::StartNewDatabase() {
    if (!begun_ || !rebuild_ || !newPath_.empty()) return Fail("no rebuild under way");
    std::string error;
    newPath_ = CreateRebuildFile(audioDir_, error);
    if (newPath_.empty()) return Fail(error);
    runner_.CloseDatabase();
    if (!runner_.Engine().BeginWork(newPath_, true, error)) return Fail(error);
    engineWork_ = true;
    // What was read of the old file before is not part of the new one: a damaged
    // old MyDb that could not be read must not stop its own replacement.
    runner_.workFailure_.clear();
    runner_.pinnedDir_ = audioDir_;
    runner_.pinnedFile_ = newPath_.substr(audioDir_.size() + 1);
    std::string output;
    if (!runner_.RunSql(CreateDatabaseScript(), output)) return Fail(runner_.LastError());
    return true;
}

bool TSqlWork::Finish() {
    if (!begun_ || ended_) return failure_.empty();
    ended_ = true;
    if (!outer_) {
        --runner_.workDepth_;
        return runner_.workFailure_.empty();
    }
    --runner_.workDepth_;
    std::string workFailure = runner_.workFailure_;
    if (!workFailure.empty()) Fail(workFailure);
    if (rebuild_ && newPath_.empty()) Fail("the new database was never made");
    std::string error;
    if (engineWork_) {
        engineWork_ = false;
        // Commit even after a failed run: a failing statement undoes only itself,
        // as in the shell. A rebuild with a failure never reaches its rename below.
        if (!runner_.Engine().EndWork(!rebuild_ || failure_.empty(), error)) Fail(error);
    }
    runner_.CloseDatabase();
    if (rebuild_) {
        runner_.pinnedDir_.clear();
        runner_.pinnedFile_.clear();
        if (failure_.empty()) {
            const std::string dbPath = DatabasePathFor(audioDir_);
            // A journal left beside MyDb would be played back into the new file.
            // With the old file's write lock held there is none of a live
            // writer; one still there belongs to a damaged file.
            platform::RemoveFile(dbPath + "-journal");
            // Where an open file cannot be replaced, the old file's write lock
            // goes first; the player lock still keeps our own programs out.
            if (!platform::OpenFileCanBeReplaced()) ReleaseOldDatabaseLock();
            if (!platform::SyncFile(newPath_)) {
                Fail("cannot write " + newPath_ + " to the player: " + platform::ErrorText(errno));
            } else if (!platform::ReplaceFile(newPath_, dbPath)) {
                Fail("cannot replace " + dbPath + ": " + platform::ErrorText(errno));
            } else {
                newPath_.clear();
                replaced_ = true;
                if (!platform::SyncDirectory(audioDir_))
                    Fail("cannot write the folder " + audioDir_ +
                         " to the player: " + platform::ErrorText(errno));
            }
        }
        RemoveNewFile();
    }
    ReleaseLocks();
    return failure_.empty();
}

void TSqlWork::Abandon() {
    if (!begun_ || ended_) return;
    ended_ = true;
    --runner_.workDepth_;
    if (!outer_) return;
    if (engineWork_) {
        engineWork_ = false;
        std::string error;
        runner_.Engine().EndWork(false, error);
    }
    runner_.CloseDatabase();
    runner_.pinnedDir_.clear();
    runner_.pinnedFile_.clear();
    RemoveNewFile();
    ReleaseLocks();
}

void TSqlWork::RemoveNewFile() {
    if (newPath_.empty()) return;
    platform::RemoveFile(newPath_);
    platform::RemoveFile(newPath_ + "-journal");
    newPath_.clear();
}

void TSqlWork::ReleaseOldDatabaseLock() {
    if (!oldDatabaseLock_) return;
    sqlite3_exec(oldDatabaseLock_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close_v2(oldDatabaseLock_);
    oldDatabaseLock_ = nullptr;
}

void TSqlWork::ReleaseLocks() {
    ReleaseOldDatabaseLock();
    playerLock_.Release();
}

}  // namespace velmora
