// veziz: the catalogue operations of Velmora Veziz without a window.
// Each command lives in its own file and has one line in the table below.
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "cli/CatalogueCommands.h"
#include "cli/Command.h"
#include "cli/CopyCommand.h"
#include "cli/InfoCommand.h"

namespace {

using namespace velmora;

struct TCommandEntry {
    const char* Name;
    const char* Usage;
    TCommandFunc Run;
};

// One line per command: name, usage line, entry point.
const TCommandEntry kCommands[] = {
    {"info",
     "info FILE...                  what the metadata readers say about each file (one JSON line each)",
     RunInfoCommand},
    {"rebuild",
     "rebuild AUDIO_DIR             rebuild MyDb from the song and play list files (progress on stderr)",
     RunRebuildCommand},
    {"refresh", "refresh AUDIO_DIR             bring MyDb up to date with the song files", RunRefreshCommand},
    {"list",
     "list AUDIO_DIR [--json]       the songs as the song list shows them (tab-separated, or JSON lines)",
     RunListCommand},
    {"playlists", "playlists AUDIO_DIR [--json]  the play lists with their entries", RunPlaylistsCommand},
    {"import-m3u", "import-m3u AUDIO_DIR FILE...  import M3U play list files into MyDb", RunImportM3uCommand},
    {"copy",
     "copy AUDIO_DIR PATH... [--playlist NAME]  copy songs and folders onto the player as a drop does",
     RunCopyCommand},
    {"dump", "dump AUDIO_DIR                MyDb as SQL text", RunDumpCommand},
    {"delete", "delete AUDIO_DIR FILE_NAME... delete songs from the player, files and MyDb rows together",
     RunDeleteCommand},
    {"demo-player",
     "demo-player DIR               make DIR/_system/media/audio with silent demo songs and play lists",
     RunDemoPlayerCommand},
};

void PrintUsage(std::ostream& to) {
    to << "usage: veziz COMMAND [ARGUMENTS]\n\ncommands:\n";
    for (const TCommandEntry& c : kCommands) to << "  " << c.Usage << '\n';
    to << kCatalogueHelp;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        PrintUsage(std::cerr);
        return kExitUsage;
    }
    const std::string name = argv[1];
    if (name == "help" || name == "--help" || name == "-h") {
        PrintUsage(std::cout);
        return kExitOk;
    }
    for (const TCommandEntry& c : kCommands) {
        if (name == c.Name) {
            const TCommandArgs args(argv + 2, argv + argc);
            try {
                return c.Run(args, std::cout, std::cerr);
            } catch (const std::exception& e) {
                std::cerr << "veziz " << name << ": " << e.what() << '\n';
                return kExitFailure;
            }
        }
    }
    std::cerr << "veziz: unknown command \"" << name << "\"\n";
    PrintUsage(std::cerr);
    return kExitUsage;
}
