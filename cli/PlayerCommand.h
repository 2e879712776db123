// The shared start and end of the veziz commands that work on a player
// (cli/PlayerCommand.cpp): options, the audio directory, a host without a window
// and the catalogue over them; progress on stderr and the files passed over.
// Each command is a unit of its own (cli/RebuildCommand.cpp, ...).
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "cli/Command.h"
#include "core/Catalogue.h"
#include "core/WorkOutcome.h"
#include "corvutil/CatalogueHost.h"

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

// The player a command works on: its options, its audio directory, a host
// without a window, and the catalogue over them.
struct TPlayer {
    TOptions Options;
    std::string AudioDir;
    std::unique_ptr<TPlainCatalogueHost> Services;
    std::unique_ptr<TCatalogue> Catalogue;
};

// Parses the options and the audio directory (the first positional argument),
// opens the catalogue and, when the command needs one, checks that MyDb is
// there and readable. Answers an exit code; kExitOk when player is ready.
int OpenPlayer(const char* command, const TCommandArgs& args, const TCommandShape& shape, TPlayer& player,
               std::ostream& err);

// Names every file the work passed over, one line each.
void ReportProblems(const char* command, const TWorkOutcome& outcome, std::ostream& err);

// The shared end of rebuild and refresh: runs the work with its progress on
// stderr, names the files it passed over and, when it did not get done, says
// so ("... was not <done>: <cause><consequence>"). True when it got done; the
// caller then prints its summary.
bool RunWithProgress(const char* command, TPlayer& player, const std::function<TWorkOutcome()>& work,
                     const char* done, const char* consequence, TWorkOutcome& outcome, std::ostream& err);

// A text from outside (an M3U entry, a file name) as a message shows it: at most
// 200 bytes, cut between characters, with how long it was.
std::string ShortText(const std::string& text);

// A cell for tab-separated output: tabs and line ends become blanks.
std::string Cell(std::string text);

}  // namespace velmora
