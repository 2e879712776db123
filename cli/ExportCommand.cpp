/*
 * Writes the player's play lists as M3U files. --to and --utf8 are pulled out of the arguments
 * first, and the rest goes through the shared OpenPlayer start. The play list names after
 * AUDIO_DIR choose which lists ExportPlaylists writes into the target folder, in Windows-1252 or,
 * with --utf8, UTF-8. Written paths go to stdout; failed files and unknown names go to stderr.
 */
#include "cli/ExportCommand.h"

#include <filesystem>
#include <string>
#include <vector>

#include "cli/CatalogueCommands.h"
#include "cli/PlayerCommand.h"
#include "core/Catalogue.h"
#include "core/M3uFile.h"
#include "platform/Files.h"

namespace velmora {

int RunExportM3uCommand(const TCommandArgs& args, std::ostream& out, std::ostream& err) {
    // --to and --utf8 are this command's own; the rest goes to the shared start.
    TCommandArgs rest;
    std::string to;
    bool utf8 = false;
    bool optionsEnded = false;
    // After a "--" even --to and --utf8 count as positional. The "--" itself is passed on so that
    // OpenPlayer also stops reading options there.
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (optionsEnded) {
            rest.push_back(a);
        } else if (a == "--") {
            optionsEnded = true;
            rest.push_back(a);
        } else if (a == "--utf8") {
            utf8 = true;
        } else if (a == "--to") {
            if (i + 1 >= args.size()) {
                err << "veziz export-m3u: --to needs a folder\n";
                return kExitUsage;
            }
            to = args[++i];
        } else if (a.compare(0, 5, "--to=") == 0) {
            to = a.substr(5);
        } else {
            rest.push_back(a);
        }
    }
    TPlayer player;
    if (int rc = OpenPlayer("export-m3u", rest, {.MaxPositional = static_cast<size_t>(-1)}, player, err))
        return rc;
    // Without --to the files go into the audio directory itself.
    if (to.empty()) to = player.AudioDir;
    if (!platform::DirectoryExists(to)) {
        err << "veziz export-m3u: no such folder: " << to << "\n";
        return kExitNoAudioDir;
    }
    std::error_code ec;
    // An absolute, normalized folder is passed when one can be made; if ec reports an error, the
    // folder as given is used instead.
    const std::string folder = std::filesystem::absolute(to, ec).lexically_normal().string();
    const std::vector<std::string> names(player.Options.Positional.begin() + 1,
                                         player.Options.Positional.end());
    const TExportOutcome outcome = player.Catalogue->ExportPlaylists(
        ec ? to : folder, utf8 ? TM3uEncoding::Utf8 : TM3uEncoding::Windows1252, names);
    // A Cause means the export failed as a whole, so no per-file results are printed.
    if (!outcome.Cause.empty()) {
        err << "veziz export-m3u: nothing was exported: " << outcome.Cause << "\n";
        return kExitFailure;
    }
    for (const std::string& path : outcome.Written) out << path << "\n";
    for (const TFileProblem& problem : outcome.Failed)
        err << "veziz export-m3u: " << problem.Path << " was not written: " << problem.Reason << "\n";
    for (const std::string& name : outcome.NotFound)
        err << "veziz export-m3u: no play list named " << name << "\n";
    return outcome.Complete() ? kExitOk : kExitFailure;
}

}  // namespace velmora
