// veziz import-m3u: M3U files imported into the play lists of their names.
#include "cli/CatalogueCommands.h"
#include "cli/PlayerCommand.h"

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/Catalogue.h"
#include "core/CatalogueText.h"
#include "db/TableHelpers.h"
#include "platform/Files.h"

namespace velmora {

// Imports each M3U file named after AUDIO_DIR into the play list of its file name, one file after
// another. A failing file is reported and the rest still go on, and any failure makes the answer
// 1.
int RunImportM3uCommand(const TCommandArgs& args, std::ostream& out, std::ostream& err) {
    TPlayer player;
    if (int rc = OpenPlayer("import-m3u", args,
                            {.MinPositional = 2, .MaxPositional = static_cast<size_t>(-1)}, player, err))
        return rc;
    TCatalogue& catalogue = *player.Catalogue;
    int rc = kExitOk;
    for (size_t i = 1; i < player.Options.Positional.size(); ++i) {
        const std::string& file = player.Options.Positional[i];
        if (!platform::FileExists(file)) {
            err << "veziz import-m3u: no such file: " << file << "\n";
            rc = kExitFailure;
            continue;
        }
        const TWorkOutcome outcome = catalogue.ImportPlaylist(file);
        ReportProblems("import-m3u", outcome, err);
        // Skipped files were already named by ReportProblems, so only work that did not finish
        // gets its cause printed; either way the file counts as failed.
        if (!outcome.Complete()) {
            if (!outcome.Done())
                err << "veziz import-m3u: " << file << " was not imported: " << outcome.Cause << "\n";
            rc = kExitFailure;
            continue;
        }
        // The play list is looked up again by the file name part to report its id and entry count;
        // no match means the import left no list under that name.
        const std::optional<TPlaylistSummary> imported = catalogue.PlaylistOfFile(FileNamePart(file));
        if (!imported) {
            err << "veziz import-m3u: " << file << " was not imported\n";
            rc = kExitFailure;
            continue;
        }
        out << file << ": play list " << imported->Id << ", " << imported->Entries << " entries\n";
        // The entries left out are no failure of the import, but the user should
        // know which of the list's songs the player lacks.
        for (const std::string& entry : outcome.EntriesNotFound)
            err << "veziz import-m3u: " << file << ": not on the player: " << ShortText(entry) << "\n";
    }
    return rc;
}

}  // namespace velmora
