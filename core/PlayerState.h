// What the program keeps of its own about each player, outside the player's
// database (MyDb's tables belong to the player and get no column of ours): the
// size and modification time of each song file as they were when its row was
// written. A refresh and the folder monitor read a file again when either
// differs, so a tag edit that keeps the file's size is seen.
//
// One small file per player under the user's state folder
// ($XDG_STATE_HOME/velmora-veziz, default ~/.local/state/velmora-veziz), keyed by
// the player's volume and audio directory. A missing or damaged file only means
// "read every file again", never a failure. Written atomically.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "corvutil/SongFolder.h"

namespace velmora {

// The folder of the program's per-player state; "" when neither XDG_STATE_HOME
// nor HOME gives one.
std::string PlayerStateFolder();

// The identity of the volume that holds path: its file system UUID where the
// system names one, else "".
std::string VolumeIdOf(const std::string& path);

class TPlayerFileStamps {
  public:
    TPlayerFileStamps() = default;
    // The record of the player at audioDir as stored; empty when there is none
    // or it cannot be read.
    explicit TPlayerFileStamps(const std::string& audioDir);

    // The stamp recorded for a file name; nullopt when there is none.
    std::optional<TFileStamp> Find(const std::string& fileName) const;
    void Set(const std::string& fileName, const TFileStamp& stamp);
    // Forgets every name (a rebuild writes every row anew).
    void Clear();
    // Forgets the names not in keep.
    template <class TNameSet>
    void KeepOnly(const TNameSet& keep) {
        for (auto it = stamps_.begin(); it != stamps_.end();) {
            if (keep.count(it->first) == 0) {
                it = stamps_.erase(it);
                changed_ = true;
            } else {
                ++it;
            }
        }
    }
    // Writes the record when it changed: a new file, synced, renamed over the
    // old one. False when it could not be written (the next refresh then reads
    // the files again).
    bool Save();

    // The file the record lives in ("" when there is no state folder).
    const std::string& Path() const { return path_; }

  private:
    std::string path_;
    std::string key_;
    std::unordered_map<std::string, TFileStamp> stamps_;
    bool changed_ = false;
};

}  // namespace velmora
