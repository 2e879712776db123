// veziz refresh: MyDb brought up to date with the song files, with progress on stderr.
#include "cli/CatalogueCommands.h"
#include "cli/PlayerCommand.h"

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/Catalogue.h"
#include "db/Schema.h"

namespace velmora {

int RunRefreshCommand(const TCommandArgs& args, std::ostream& out, std::ostream& err) {
    TPlayer player;
    // The empty shape allows no --json or --playlist, takes exactly one positional argument, and
    // requires an existing MyDb.
    if (int rc = OpenPlayer("refresh", args, {}, player, err)) return rc;
    TWorkOutcome outcome;
    if (!RunWithProgress(
            "refresh", player, [&] { return player.Catalogue->RefreshAll(); }, "refreshed", "", outcome, err))
        return kExitFailure;
    // The song count is read from the song list after the refresh; the songTable rows and play
    // lists come from the outcome.
    out << "refreshed " << DatabasePathFor(player.AudioDir) << ": " << player.Catalogue->SongList.RowCount()
        << " songs, " << outcome.Songs << " rows in songTable, " << outcome.Playlists << " play lists";
    // Disk usage is appended only when the host filled it in.
    if (!player.Services->DiskUsage.empty()) out << "; " << player.Services->DiskUsage;
    out << "\n";
    // RunWithProgress answering true is not enough: the exit code is kExitOk only when
    // outcome.Complete() holds.
    return outcome.Complete() ? kExitOk : kExitFailure;
}

}  // namespace velmora
