// The shared start of the veziz commands that work on a player: options, the
// audio directory, window services without a window and the catalogue over
// them (cli/CatalogueCommands.cpp), for the commands kept in files of their own.
#pragma once

#include <cstddef>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "cli/Command.h"
#include "core/Catalogue.h"
#include "core/WorkOutcome.h"
#include "corvutil/WindowServices.h"

namespace velmora {

struct TOptions {
    std::vector<std::string> Positional;
    bool Json = false;
    std::string Playlist;  // --playlist NAME
};

// What a catalogue command takes on its command line.
struct TCommandShape {
    bool JsonAllowed = false;
    bool PlaylistAllowed = false;
    size_t MinPositional = 1;  // AUDIO_DIR and what follows it
    size_t MaxPositional = 1;
    bool NeedsDatabase = true;  // every command but rebuild works on an existing MyDb
};

// The player a command works on: its options, its audio directory, window
// services without a window, and the catalogue over them.
struct TPlayer {
    TOptions Options;
    std::string AudioDir;
    std::unique_ptr<TPlainWindowServices> Services;
    std::unique_ptr<TCatalogue> Catalogue;
};

// Parses the options and the audio directory (the first positional argument),
// opens the catalogue and, when the command needs one, checks that MyDb is
// there and readable. Answers an exit code; kExitOk when player is ready.
int OpenPlayer(const char* command, const TCommandArgs& args, const TCommandShape& shape, TPlayer& player,
               std::ostream& err);

// Names every file the work passed over, one line each.
void ReportProblems(const char* command, const TWorkOutcome& outcome, std::ostream& err);

}  // namespace velmora
