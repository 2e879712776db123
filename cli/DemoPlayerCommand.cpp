// veziz demo-player: a player folder of silent songs and play list files, for trying things out.
#include "cli/CatalogueCommands.h"
#include "cli/PlayerCommand.h"

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/DemoPlayer.h"
#include "platform/Files.h"

namespace velmora {

int RunDemoPlayerCommand(const TCommandArgs& args, std::ostream& out, std::ostream& err) {
    // Exactly one argument is taken, and it must not look like an option, so demo-player accepts
    // none of the shared options.
    if (args.size() != 1 || args[0].empty() || args[0].compare(0, 2, "--") == 0) {
        err << "veziz demo-player: one folder expected (see veziz --help)\n";
        return kExitUsage;
    }
    // Only an existing path that is not a folder is refused here; a path that does not exist goes
    // on to MakeDemoPlayer.
    if (platform::PathExists(args[0]) && !platform::DirectoryExists(args[0])) {
        err << "veziz demo-player: not a folder: " << args[0] << "\n";
        return kExitNoAudioDir;
    }
    std::string error;
    const std::string audioDir = MakeDemoPlayer(args[0], error);
    // An empty answer signals failure, with the reason in error.
    if (audioDir.empty()) {
        err << "veziz demo-player: " << error << "\n";
        return kExitFailure;
    }
    // Only the audio directory goes to stdout, so it can be captured; the hints go to stderr.
    out << audioDir << "\n";
    err << "demo player made: " << DemoSongs().size() << " songs and " << DemoPlaylistFiles().size()
        << " play list files. Try:\n  veziz rebuild " << audioDir << "\n  veziz list " << audioDir
        << "\n  veziz playlists " << audioDir << "\n";
    return kExitOk;
}

}  // namespace velmora
