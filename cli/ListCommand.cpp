// veziz list: the songs as MyDb holds them, tab-separated or one JSON object a line.
#include "cli/CatalogueCommands.h"
#include "cli/PlayerCommand.h"

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/Json.h"
#include "core/Catalogue.h"
#include "core/SongListModel.h"
#include "db/Schema.h"
#include "text/Text.h"

namespace velmora {

namespace {

std::string JsonNumberOrString(const std::string& text) {
    return ParseInt32(text) ? std::to_string(*ParseInt32(text)) : JsonString(text);
}

}  // namespace

int RunListCommand(const TCommandArgs& args, std::ostream& out, std::ostream& err) {
    TPlayer player;
    if (int rc = OpenPlayer("list", args, {.JsonAllowed = true}, player, err)) return rc;
    TCatalogue& catalogue = *player.Catalogue;
    static const char* const kJsonKeys[SongSubItemCount] = {"file_name",     "title",       "artist", "album",
                                                            "track",         "genre",       "length", "year",
                                                            "bit_rate_kbps", "sample_rate", "size_k"};
    // The catalogue as MyDb holds it: listing reads, it never renames a file or
    // writes a row. Each row is printed as it is read; the header waits for the
    // first one, so a MyDb that cannot be read prints nothing on stdout.
    bool headerDone = player.Options.Json;
    const bool read = catalogue.ForEachStoredSong([&](const TSongListRow& row) {
        if (!headerDone) {
            for (int c = 1; c <= SongSubItemCount; ++c) out << (c > 1 ? "\t" : "") << kSongListCaptions[c];
            out << "\n";
            headerDone = true;
        }
        if (player.Options.Json) {
            out << "{";
            for (int k = 0; k < SongSubItemCount; ++k) {
                out << (k ? "," : "") << JsonString(kJsonKeys[k]) << ":";
                const bool numeric = k == SubTrack || k >= SubLength;
                out << (numeric ? JsonNumberOrString(row.SubItems[k]) : JsonString(row.SubItems[k]));
            }
            out << "}\n";
        } else {
            for (int k = 0; k < SongSubItemCount; ++k) out << (k ? "\t" : "") << Cell(row.SubItems[k]);
            out << "\n";
        }
    });
    if (!read) {
        err << "veziz list: cannot read " << DatabasePathFor(player.AudioDir) << ": "
            << TrimWhite(catalogue.Runner.LastError()) << "\n";
        return kExitFailure;
    }
    if (!headerDone) {
        for (int c = 1; c <= SongSubItemCount; ++c) out << (c > 1 ? "\t" : "") << kSongListCaptions[c];
        out << "\n";
    }
    return kExitOk;
}

}  // namespace velmora
