// veziz delete: songs deleted from the player as the window deletes them.
#include "cli/CatalogueCommands.h"
#include "cli/PlayerCommand.h"

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/Catalogue.h"
#include "db/Schema.h"
#include "platform/Files.h"
#include "text/Text.h"

namespace velmora {

// Deletes the songs named after AUDIO_DIR, each given by its file name as veziz list shows it. It
// answers 1 when any name matched no song or the deletion was not complete.
int RunDeleteCommand(const TCommandArgs& args, std::ostream& out, std::ostream& err) {
    TPlayer player;
    if (int rc = OpenPlayer("delete", args, {.MinPositional = 2, .MaxPositional = static_cast<size_t>(-1)},
                            player, err))
        return rc;
    TCatalogue& catalogue = *player.Catalogue;
    // The songs as the window lists them, read from MyDb; the deletion then
    // works on those rows exactly as the window's does.
    if (!catalogue.LoadSongListFromDatabase()) {
        err << "veziz delete: cannot read " << DatabasePathFor(player.AudioDir) << ": "
            << TrimWhite(catalogue.Runner.LastError()) << "\n";
        return kExitFailure;
    }
    int rc = kExitOk;
    std::vector<size_t> rows;
    std::vector<std::string> names;
    for (size_t i = 1; i < player.Options.Positional.size(); ++i) {
        const std::string& name = player.Options.Positional[i];
        const std::optional<size_t> row = catalogue.SongList.RowOfFileName(name);
        // An unknown name is reported and left out, but the other names are still deleted; rc
        // keeps the failure.
        if (!row) {
            err << "veziz delete: no song " << ShortText(name) << " in " << DatabasePathFor(player.AudioDir)
                << " (a file name as veziz list shows it)\n";
            rc = kExitFailure;
            continue;
        }
        rows.push_back(*row);
        names.push_back(name);
    }
    // MinPositional 2 means at least one name is given, so an empty rows here means every name
    // failed and rc is already 1.
    if (rows.empty()) return rc;
    const TWorkOutcome outcome = catalogue.DeleteSongs(rows);
    ReportProblems("delete", outcome, err);
    if (!outcome.Done()) err << "veziz delete: " << outcome.Cause << "\n";
    // A name is reported as deleted only when the work did not skip AUDIO_DIR/NAME and that file
    // is gone from disk.
    for (const std::string& name : names) {
        const std::string path = player.AudioDir + "/" + name;
        bool named = false;
        for (const TFileProblem& problem : outcome.Skipped) named = named || problem.Path == path;
        if (!named && !platform::PathExists(path)) out << "deleted " << name << "\n";
    }
    return outcome.Complete() ? rc : kExitFailure;
}

}  // namespace velmora
