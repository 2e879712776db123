// veziz rebuild: MyDb made anew from the song files, with progress on stderr.
#include "cli/CatalogueCommands.h"
#include "cli/PlayerCommand.h"

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/Catalogue.h"
#include "db/Schema.h"
#include "db/SqlEngine.h"

namespace velmora {

int RunRebuildCommand(const TCommandArgs& args, std::ostream& out, std::ostream& err) {
    TPlayer player;
    if (int rc = OpenPlayer("rebuild", args, {.NeedsDatabase = false}, player, err)) return rc;
    const size_t songFiles = ListSongFiles(player.AudioDir).size();
    TWorkOutcome outcome;
    if (!RunWithProgress(
            "rebuild", player, [&] { return player.Catalogue->RebuildDatabase(); }, "rebuilt",
            "; the database stays as it was", outcome, err))
        return kExitFailure;
    out << "rebuilt " << DatabasePathFor(player.AudioDir) << ": " << outcome.Songs << " of " << songFiles
        << " song files catalogued, " << outcome.Playlists << " play lists with " << outcome.Entries
        << " entries (" << SqlEngineKindName(ConfiguredSqlEngineKind()) << " engine)\n";
    // Files given the names the player shows (accents stripped, other scripts in Latin).
    for (const TRenamedSong& renamed : outcome.RenamedSongs)
        out << "renamed " << renamed.Source << " -> " << renamed.PlayerName << "\n";
    return outcome.Complete() ? kExitOk : kExitFailure;
}

}  // namespace velmora
