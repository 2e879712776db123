/*
 * Describes audio files as one-line JSON objects. ReadSongFile fills a song record and records
 * which tag each field came from. ToJson lays out the record and those sources in a fixed key
 * order, and RunInfoCommand prints one line per file. A file that cannot be opened is named on
 * stderr and makes the answer 1, but the other files are still described.
 */
#include "cli/InfoCommand.h"

#include <string_view>

#include "cli/Json.h"
#include "core/SongFile.h"

namespace velmora {

namespace {

// Texts go through JsonString, so they are escaped and valid UTF-8; numbers are written bare in
// decimal through the n helper.
std::string ToJson(const std::string& path, const TSongInfoRec& rec, const TSongFileRead& read) {
    auto n = [](int64_t v) { return std::to_string(v); };
    const TSongFieldSources& from = read.Sources;
    std::string j = "{";
    j += "\"file\":" + JsonString(path);
    j += ",\"title\":" + JsonString(rec.cSongTitle);
    j += ",\"artist\":" + JsonString(rec.cArtistName);
    j += ",\"album\":" + JsonString(rec.cAlbumTitle);
    j += ",\"track\":" + n(rec.iTrackNr);
    j += ",\"year\":" + n(rec.iYear);
    j += ",\"genre\":" + JsonString(rec.cGenreName);
    j += ",\"length\":" + n(rec.iTrackLength);
    j += ",\"bit_rate\":" + n(rec.iBitRate);
    j += ",\"sample_rate\":" + n(rec.iSampleRate);
    j += ",\"size\":" + n(rec.iFileSize);
    j += ",\"media_type\":" + n(rec.iMediaType);
    // Valid is reported apart from Opened, so a file that opened but did not read as valid still
    // gets a full line.
    j += std::string(",\"valid\":") + (read.Valid ? "true" : "false");
    j += ",\"from\":{\"title\":" + JsonString(from.Title) + ",\"artist\":" + JsonString(from.Artist) +
         ",\"album\":" + JsonString(from.Album) + ",\"track\":" + JsonString(from.Track) +
         ",\"year\":" + JsonString(from.Year) + ",\"genre\":" + JsonString(from.Genre) + "}";
    j += "}";
    return j;
}

}  // namespace

bool DescribeAudioFile(const std::string& path, std::string& json, std::string& error) {
    TSongInfoRec rec;
    const TSongFileRead read = ReadSongFile(path, rec);
    // Only a file that could not be opened is an error; whatever was read after opening is
    // described.
    if (!read.Opened) {
        error = "cannot open \"" + path + "\": " + read.Error;
        return false;
    }
    json = ToJson(path, rec, read);
    return true;
}

int RunInfoCommand(const TCommandArgs& args, std::ostream& out, std::ostream& err) {
    if (args.empty()) {
        err << "veziz info: no file given\nusage: veziz info FILE...\n";
        return kExitUsage;
    }
    int result = kExitOk;
    for (const std::string& path : args) {
        std::string json, error;
        if (DescribeAudioFile(path, json, error)) {
            out << json << '\n';
        } else {
            err << "veziz info: " << error << '\n';
            result = kExitFailure;
        }
    }
    out.flush();
    return result;
}

}  // namespace velmora
