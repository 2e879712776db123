// Files that must survive a crash or an unplugged player: syncing a file and
// its folder, replacing a file by a rename, and a lock on a folder that one
// program at a time may hold.
#pragma once

#include <cstdint>
#include <string>

namespace velmora::platform {

// Writes the file's data and size to the device (fsync). False on failure (errno set).
bool SyncFile(const std::string& path);

// Writes the folder's entries to the device, so that a rename or a new file in it
// survives a crash. True where the platform has no such sync.
bool SyncDirectory(const std::string& folder);

// Renames from over to in one step, replacing to when it exists (both in one
// folder). False on failure (errno set); to is then untouched.
bool ReplaceFile(const std::string& from, const std::string& to);

// True when ReplaceFile may replace a file that is open (here or in another
// program). False on Windows, where a file opened without FILE_SHARE_DELETE (as
// SQLite opens its database) cannot be replaced until every handle is closed.
bool OpenFileCanBeReplaced();

// Writes text as the whole of the file at path in one step: a new owner-only file
// beside it is written, synced and renamed over path, and the folder is synced, so
// that path holds either the old or the new text after a crash. False on failure
// (errno set); path is then untouched.
bool WriteFileAtomically(const std::string& path, const std::string& text);

// WriteFileAtomically for a user's own file (a play list): a file that was
// there keeps its mode, a new one gets the mode the umask gives. False on
// failure (errno set); path is then as it was and no temporary file is left.
bool WriteFileWhole(const std::string& path, const std::string& bytes);

// An exclusive lock on a folder, held for the life of the object; released when
// it ends or the process ends (a killed process leaves no lock behind). Every
// program of ours that writes the player's database takes it on the audio
// directory first, so two of them never write at once. Nests within one object
// only: a second object on the same folder in the same process waits like
// another program would.
class TDirectoryLock {
  public:
    TDirectoryLock() = default;
    ~TDirectoryLock() { Release(); }
    TDirectoryLock(const TDirectoryLock&) = delete;
    TDirectoryLock& operator=(const TDirectoryLock&) = delete;

    // Takes the lock, waiting up to timeoutMs for another holder to let go.
    // False when it is still held elsewhere then (errno EWOULDBLOCK) or the
    // folder cannot be opened.
    bool Acquire(const std::string& folder, uint32_t timeoutMs);
    void Release();
    bool Held() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
};

}  // namespace velmora::platform
