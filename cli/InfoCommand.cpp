#include "cli/InfoCommand.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "audio/AudioInfo.h"
#include "audio/WMAfile.h"
#include "cli/Json.h"

namespace velmora {

namespace {

// The reader fields of a song record, as the catalogue would take them.
struct TInfoFields {
    std::string Title, Artist, Album, Genre;
    int64_t Track = 0, Year = 0, LengthSeconds = 0, BitRate = 0, SampleRate = 0, Size = 0;
    int MediaType = 1;
    bool Valid = false;
};

bool HasWmaExtension(const std::string& path) {
    const std::string_view name(path);
    const size_t slash = name.rfind('/');
    const std::string_view file = slash == std::string_view::npos ? name : name.substr(slash + 1);
    if (file.size() < 4) return false;
    const std::string_view ext = file.substr(file.size() - 4);
    return ext[0] == '.' && (ext[1] | 0x20) == 'w' && (ext[2] | 0x20) == 'm' && (ext[3] | 0x20) == 'a';
}

// A year text read as a whole decimal number; 0 when it is not one.
int64_t YearNumber(const std::string& text) {
    if (text.empty() || text.size() > 9) return 0;
    int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return 0;
        value = value * 10 + (c - '0');
    }
    return value;
}

std::string ToJson(const std::string& path, const TInfoFields& f) {
    std::string j = "{";
    j += "\"file\":" + JsonString(path);
    j += ",\"title\":" + JsonString(f.Title);
    j += ",\"artist\":" + JsonString(f.Artist);
    j += ",\"album\":" + JsonString(f.Album);
    j += ",\"track\":" + std::to_string(f.Track);
    j += ",\"year\":" + std::to_string(f.Year);
    j += ",\"genre\":" + JsonString(f.Genre);
    j += ",\"length\":" + std::to_string(f.LengthSeconds);
    j += ",\"bit_rate\":" + std::to_string(f.BitRate);
    j += ",\"sample_rate\":" + std::to_string(f.SampleRate);
    j += ",\"size\":" + std::to_string(f.Size);
    j += ",\"media_type\":" + std::to_string(f.MediaType);
    j += std::string(",\"valid\":") + (f.Valid ? "true" : "false");
    j += "}";
    return j;
}

}  // namespace

bool DescribeAudioFile(const std::string& path, std::string& json, std::string& error) {
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(status)) {
        error = "cannot open \"" + path + "\": no such file";
        return false;
    }
    if (std::filesystem::is_directory(status)) {
        error = "cannot open \"" + path + "\": it is a folder";
        return false;
    }
    {
        std::ifstream probe(path, std::ios::binary);
        if (!probe.is_open()) {
            error = "cannot open \"" + path + "\": " + std::strerror(errno);
            return false;
        }
    }

    TInfoFields f;
    f.Size = static_cast<int64_t>(std::filesystem::file_size(path, ec));
    if (ec) f.Size = -1;
    if (HasWmaExtension(path)) {
        TWMAfile wma;
        // A failed or implausible header leaves the reader cleared and Valid false.
        wma.LoadFile(path);
        f.MediaType = 2;
        f.Valid = wma.Valid;
        f.Title = wma.Title;
        f.Artist = wma.Artist;
        f.Album = wma.Album;
        f.Genre = wma.Genre;
        f.Track = wma.Track;
        f.Year = YearNumber(wma.Year);
        // Whole seconds, halves to the even neighbour (the default rounding mode).
        f.LengthSeconds = static_cast<int64_t>(std::nearbyint(wma.Duration));
        f.BitRate = int64_t{wma.BitRate} * 1000;
        f.SampleRate = wma.SampleRate;
    } else {
        TAudioInfo mp3;
        try {
            mp3.AnalyzeFile(path);
        } catch (const TAudioFileError& e) {
            error = e.what();
            return false;
        }
        f.MediaType = 1;
        f.Valid = mp3.FrameHdr.Valid;
        // A fresh analysis object: without a tag the texts are empty and the numbers 0.
        f.Title = mp3.Tag.Title;
        f.Artist = mp3.Tag.Artist;
        f.Album = mp3.Tag.Album;
        f.Genre = mp3.Tag.GenreName;
        f.Track = mp3.Tag.Track;
        f.Year = YearNumber(mp3.Tag.Year);
        f.LengthSeconds = mp3.DurationMs / 1000;
        f.BitRate = mp3.FrameHdr.BitRateBps();
        f.SampleRate = mp3.FrameHdr.SampleRate;
    }
    json = ToJson(path, f);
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
