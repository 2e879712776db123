// The player's folder below its root and the search over drive roots, on real
// folders in a temporary folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "core/PlayerFolder.h"
#include "platform/Files.h"

namespace velmora {
namespace {

using testing::EnvGuard;
using testing::TempFolder;
using testing::WriteText;

// What a root holds: nothing, the player's folder tree, or a file where the
// audio directory would be.
enum class TRootKind { Empty, Player, FileInstead, TreeStopsShort };

// Creates the root, then for the given kind: nothing more, the full audio folder tree, a plain
// file named audio where that folder would be, or the tree only down to media.
void MakeRoot(const std::string& root, TRootKind kind) {
    std::filesystem::create_directories(root);
    switch (kind) {
        case TRootKind::Empty:
            break;
        case TRootKind::Player:
            std::filesystem::create_directories(root + "/_system/media/audio");
            break;
        case TRootKind::FileInstead:
            std::filesystem::create_directories(root + "/_system/media");
            WriteText(root + "/_system/media/audio", "x");
            break;
        case TRootKind::TreeStopsShort:
            std::filesystem::create_directories(root + "/_system/media");
            break;
    }
}

// Root and subfolder are joined with one separator: a trailing separator on the root is dropped,
// and both "/" and "" give "/_system/media/audio".
TEST(PlayerFolder, AudioDirectoryBelowARootHasOneSeparator) {
    EXPECT_EQ(PlayerAudioSubfolder(), "_system/media/audio");
    EXPECT_EQ(PlayerAudioDirectory("/media/u/PLAYER"), "/media/u/PLAYER/_system/media/audio");
    EXPECT_EQ(PlayerAudioDirectory("/media/u/PLAYER/"), "/media/u/PLAYER/_system/media/audio");
    EXPECT_EQ(PlayerAudioDirectory("/"), "/_system/media/audio");
    EXPECT_EQ(PlayerAudioDirectory(""), "/_system/media/audio");
}

// A given folder is turned into its audio directory only when it holds the whole tree as folders,
// and the audio directory itself comes back unchanged. A folder in between, a non-player, a tree
// with a file or a gap, and a missing folder all come back as given, and an empty path stays
// empty.
TEST(PlayerFolder, AFolderNamedByTheUserIsTakenForItsAudioDirectoryOnlyOnAPlayer) {
    TempFolder tmp;
    struct TCase {
        const char* Name;
        TRootKind Kind;
        std::string Given;     // relative to the temporary folder
        std::string Expected;  // relative to the temporary folder
    } cases[] = {
        {"a player's root", TRootKind::Player, "P", "P/_system/media/audio"},
        {"a player's root with a trailing separator", TRootKind::Player, "P/", "P/_system/media/audio"},
        {"the audio directory itself", TRootKind::Player, "P/_system/media/audio", "P/_system/media/audio"},
        {"a folder in between", TRootKind::Player, "P/_system", "P/_system"},
        {"a folder that is no player", TRootKind::Empty, "P", "P"},
        {"a file where the audio directory would be", TRootKind::FileInstead, "P", "P"},
        {"a tree that stops short of audio", TRootKind::TreeStopsShort, "P", "P"},
        {"a folder that does not exist", TRootKind::Empty, "gone", "gone"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // P is rebuilt for each case so that one case's tree does not leak into the next.
        std::filesystem::remove_all(tmp / "P");
        MakeRoot(tmp / "P", c.Kind);
        EXPECT_EQ(AudioDirectoryOf(tmp / c.Given), tmp / c.Expected);
    }
    EXPECT_EQ(AudioDirectoryOf(""), "");
}

// Roots are checked in the order given, and the search stops at the first that holds a player. In
// the first case A, B, C and E are looked at (4 calls) and D never is, so E's audio directory is
// the result. A missing root still counts as looked at, and no player gives "".
TEST(PlayerFolder, TheSearchTakesTheFirstRootThatHoldsAPlayer) {
    TempFolder tmp;
    MakeRoot(tmp / "A", TRootKind::Empty);
    MakeRoot(tmp / "B", TRootKind::FileInstead);
    MakeRoot(tmp / "C", TRootKind::TreeStopsShort);
    MakeRoot(tmp / "D", TRootKind::Player);
    MakeRoot(tmp / "E", TRootKind::Player);
    struct TCase {
        const char* Name;
        std::vector<std::string> Roots;
        std::string Expected;
        int RootsLookedAt;
    } cases[] = {
        {"the first player in the order given",
         {tmp / "A", tmp / "B", tmp / "C", tmp / "E", tmp / "D"},
         tmp / "E/_system/media/audio",
         4},
        {"a root given with a trailing separator", {tmp.Path() + "/D/"}, tmp / "D/_system/media/audio", 1},
        {"no root holds a player", {tmp / "A", tmp / "B", tmp / "C", tmp / "missing"}, "", 4},
        {"no roots at all", {}, "", 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        int lookedAt = 0;
        EXPECT_EQ(SearchDriveRoots(c.Roots, [&] { ++lookedAt; }), c.Expected);
        EXPECT_EQ(lookedAt, c.RootsLookedAt);
        // Without the callback the search gives the same result.
        EXPECT_EQ(SearchDriveRoots(c.Roots), c.Expected);
    }
}

// FindPlayerOnDrives takes its roots from VELMORA_DRIVE_ROOTS, joined with
// platform::PathListSeparator. Each EnvGuard holds the variable only for its own block.
TEST(PlayerFolder, TheMachinesDriveRootsAreSearched) {
    TempFolder tmp;
    MakeRoot(tmp / "A", TRootKind::Empty);
    MakeRoot(tmp / "B", TRootKind::Player);
    {
        const std::string roots = tmp / "A" + platform::PathListSeparator + tmp / "B";
        EnvGuard env("VELMORA_DRIVE_ROOTS", roots.c_str());
        EXPECT_EQ(FindPlayerOnDrives(), tmp / "B/_system/media/audio");
    }
    {
        const std::string roots = tmp / "A";
        EnvGuard env("VELMORA_DRIVE_ROOTS", roots.c_str());
        EXPECT_EQ(FindPlayerOnDrives(), "");
    }
}

}  // namespace
}  // namespace velmora
