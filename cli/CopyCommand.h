// veziz copy: files and folders put on the player as a drop on the window does.
#pragma once

#include <ostream>

#include "cli/Command.h"

namespace velmora {

// The options and exit codes for `veziz copy --help`.
inline constexpr const char* kCopyHelp =
    "options:\n"
    "  --playlist NAME          the songs copied also join this play list (made when there is none)\n"
    "  --convert, --no-convert  convert the songs the player cannot play (FLAC, Ogg, Opus, M4A, WAV,\n"
    "                           AIFF, ...) to MP3, or pass them over; default: the setting\n"
    "                           ConvertOnCopy, else convert\n"
    "  --bitrate N              the MP3s' constant bit rate: 128, 192, 256 or 320 kbit/s; default:\n"
    "                           the setting Mp3BitRate, else 256\n"
    "  --jobs N                 songs converted side by side, 1 to 256; default: the setting\n"
    "                           ConvertWorkers, else one per core\n"
    "  --engine embedded|shell  the SQL engine for this run\n"
    "An MP3 on the player with a song's tags and a play time within a second of it is that song's\n"
    "earlier conversion: the song counts as already on the player.\n"
    "AUDIO_DIR is the player's audio directory, or the player's root when it holds _system/media/audio.\n"
    "\nexit codes:\n"
    "  0  every song is on the player (files passed over are named on stderr)\n"
    "  1  a song could not be copied or converted, the copy did not fit, the player was full, the\n"
    "     copy was stopped, or a path does not exist (nothing is copied then)\n"
    "  2  wrong command line\n"
    "  3  AUDIO_DIR is missing or not a folder\n"
    "  4  no usable database MyDb in AUDIO_DIR (run veziz rebuild AUDIO_DIR first)\n";

// Runs the copy in a fixed order. --convert, --no-convert, --bitrate and --jobs are taken out
// first, over the stored conversion settings. The rest must give AUDIO_DIR and at least one path,
// and any path that does not exist stops the run with 1 before anything is written. --playlist is
// matched against the top-level play lists by its stored text, and a list is made when none
// matches. The songs go in through the catalogue's drop import, with progress on stderr and Ctrl-C
// as the stop request. The answer is 1 when the import was not done or not complete.
int RunCopyCommand(const TCommandArgs& args, std::ostream& out, std::ostream& err);

}  // namespace velmora
