// One song file read into a song record without the database: the tags and the
// technical data, with the texts as the catalogue stores them (trimmed, the
// accents stripped, the fallbacks "~No Artist", "~No Album", "~No Genre" and the
// file name as title), and where each text came from. The catalogue adds the
// name ids; `veziz info` shows the record as it is.
#pragma once

#include <string>
#include <string_view>

#include "core/SongInfo.h"

namespace velmora {

// Where the fields of a song record came from: "ID3v2.2", "ID3v2.3", "ID3v2.4",
// "ID3v1", "WMA", "file name" (the title), or "none" (a fallback, or 0).
struct TSongFieldSources {
    std::string Title = "none";
    std::string Artist = "none";
    std::string Album = "none";
    std::string Genre = "none";
    std::string Track = "none";
    std::string Year = "none";
};

struct TSongFileRead {
    // The file was opened; otherwise `Error` says why (and an MP3 record is untouched).
    bool Opened = false;
    std::string Error;
    // MP3: the first frame was found and confirmed. WMA: the header was read and
    // is plausible (the catalogue's answer for the file).
    bool Valid = false;
    TSongFieldSources Sources;
};

// A tag text as the catalogue takes it: up to its first NUL, as a C reader on
// the player reads it (no engine can take a NUL inside an SQL script), with CR
// LF as LF (what an SQL script makes of it).
std::string CatalogueTextOf(std::string_view tagText);

// Fills every field of `rec` except the three name ids. The file is opened once;
// iFileSize is the size of the open file. A WMA file that cannot be opened still
// gets the fallback texts, with iFileSize by name.
TSongFileRead ReadSongFile(const std::string& path, TSongInfoRec& rec);

}  // namespace velmora
