// Where a player keeps its songs, play list files and MyDb: the folder
// _system/media/audio below the root of the player's drive. One place for that
// path and for the search over the drive roots, for the window and for veziz.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace velmora {

// The audio directory below a player's root, in the platform's separators.
std::string PlayerAudioSubfolder();

// root + the audio directory below it, with one separator whatever root ends with.
std::string PlayerAudioDirectory(const std::string& root);

// A folder the user named: the audio directory below it when it is a player's
// root (that directory exists), else the folder itself, unchanged.
std::string AudioDirectoryOf(const std::string& folder);

// The audio directory of the first root that holds one, or "" when none does.
// A file of that name does not count. beforeEachRoot, when set, runs before
// each root is looked at (the window lets pending events run there).
std::string SearchDriveRoots(const std::vector<std::string>& roots,
                             const std::function<void()>& beforeEachRoot = {});

// SearchDriveRoots over the drive roots of this machine (platform::DriveRoots).
std::string FindPlayerOnDrives(const std::function<void()>& beforeEachRoot = {});

}  // namespace velmora
