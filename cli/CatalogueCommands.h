// veziz commands over the catalogue core: rebuild, refresh, list, playlists,
// import-m3u, dump, and demo-player.
#pragma once

#include <ostream>

#include "cli/Command.h"

namespace velmora {

// Exit codes of the catalogue commands, beside kExitOk, kExitFailure and kExitUsage.
constexpr int kExitNoAudioDir = 3;  // the folder is missing or not a folder
constexpr int kExitNoDatabase = 4;  // no usable MyDb in the folder (run rebuild first)

// The options and exit codes for `veziz --help`.
extern const char* const kCatalogueHelp;

int RunRebuildCommand(const TCommandArgs& args, std::ostream& out, std::ostream& err);
int RunRefreshCommand(const TCommandArgs& args, std::ostream& out, std::ostream& err);
int RunListCommand(const TCommandArgs& args, std::ostream& out, std::ostream& err);
int RunPlaylistsCommand(const TCommandArgs& args, std::ostream& out, std::ostream& err);
int RunImportM3uCommand(const TCommandArgs& args, std::ostream& out, std::ostream& err);
int RunDumpCommand(const TCommandArgs& args, std::ostream& out, std::ostream& err);
int RunDemoPlayerCommand(const TCommandArgs& args, std::ostream& out, std::ostream& err);
// Deletes songs from the player as the window does: files and MyDb rows together.
int RunDeleteCommand(const TCommandArgs& args, std::ostream& out, std::ostream& err);

}  // namespace velmora
