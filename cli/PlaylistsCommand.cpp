// veziz playlists: the play lists and their entries, tab-separated or as JSON.
#include "cli/CatalogueCommands.h"
#include "cli/PlayerCommand.h"

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/Json.h"
#include "core/Catalogue.h"

namespace velmora {

// The shape keeps the defaults apart from JsonAllowed, so it takes exactly one positional argument
// (AUDIO_DIR) and requires an existing MyDb.
int RunPlaylistsCommand(const TCommandArgs& args, std::ostream& out, std::ostream& err) {
    TPlayer player;
    if (int rc = OpenPlayer("playlists", args, {.JsonAllowed = true}, player, err)) return rc;
    TCatalogue& catalogue = *player.Catalogue;
    // The play list tree is refreshed first; TopLevelCount and TopLevel below walk only its
    // top-level nodes.
    catalogue.RefreshPlaylists();
    for (size_t p = 0; p < catalogue.Playlists.TopLevelCount(); ++p) {
        const TPlaylistNode* node = catalogue.Playlists.TopLevel(p);
        if (player.Options.Json) {
            // One JSON line per play list: Data() as the id, the label as the name, and the
            // children's labels as entries. A comma goes before every entry but the first.
            out << "{\"id\":" << node->Data() << ",\"name\":" << JsonString(node->Label())
                << ",\"entries\":[";
            for (size_t c = 0; c < node->ChildCount(); ++c)
                out << (c ? "," : "") << JsonString(node->Child(c)->Label());
            out << "]}\n";
        } else {
            // A header line "name\t[id]\tN songs", then one line per entry with a leading tab and
            // its 1-based position. Cell keeps tabs and line ends in labels from breaking the
            // columns.
            out << Cell(node->Label()) << "\t[" << node->Data() << "]\t" << node->ChildCount() << " songs\n";
            for (size_t c = 0; c < node->ChildCount(); ++c)
                out << "\t" << (c + 1) << "\t" << Cell(node->Child(c)->Label()) << "\n";
        }
    }
    return kExitOk;
}

}  // namespace velmora
