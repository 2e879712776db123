/*
 * Builds the path of a player's audio directory below a root and finds one, either below a folder
 * the user named or on the first drive root that holds it; each lookup only tests for a directory
 * and creates nothing.
 */
#include "core/PlayerFolder.h"

#include "platform/Files.h"

namespace velmora {

std::string PlayerAudioSubfolder() {
    const char sep = platform::PathSeparator;
    return std::string("_system") + sep + "media" + sep + "audio";
}

std::string PlayerAudioDirectory(const std::string& root) {
    std::string path = root;
    // A separator is added only when root lacks one: "/media/p" and "/media/p/" both give
    // "/media/p/_system/media/audio" where the separator is "/".
    if (path.empty() || path.back() != platform::PathSeparator) path += platform::PathSeparator;
    return path + PlayerAudioSubfolder();
}

std::string AudioDirectoryOf(const std::string& folder) {
    // An empty folder stays empty, since PlayerAudioDirectory would turn "" into a path starting
    // at the file system's root.
    if (folder.empty()) return folder;
    const std::string below = PlayerAudioDirectory(folder);
    return platform::DirectoryExists(below) ? below : folder;
}

std::string SearchDriveRoots(const std::vector<std::string>& roots,
                             const std::function<void()>& beforeEachRoot) {
    for (const std::string& root : roots) {
        if (beforeEachRoot) beforeEachRoot();
        const std::string candidate = PlayerAudioDirectory(root);
        if (platform::DirectoryExists(candidate)) return candidate;
    }
    return {};
}

std::string FindPlayerOnDrives(const std::function<void()>& beforeEachRoot) {
    return SearchDriveRoots(platform::DriveRoots(), beforeEachRoot);
}

}  // namespace velmora
