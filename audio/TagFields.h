// The song fields of an MP3 file from its two kinds of tag: per field the ID3v2
// value wins where it is present and not blank, and the ID3v1 value fills what
// ID3v2 lacks. The rules that turn ID3v2 genre, year and track texts into the
// catalogue's values live here too.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "audio/ID3Tags.h"
#include "audio/ID3v2Tag.h"

namespace velmora {

// Where a field's value came from.
enum class TTagSource { None, ID3v2, ID3v1 };

// The song fields of a file's tags: texts UTF-8 with trailing codes 32 and below
// removed, empty when absent; numbers 0 when absent. What a conversion carries
// over to the MP3 and compares with the MP3's own tags.
struct TSongTags {
    std::string Title;
    std::string Artist;
    std::string Album;
    std::string Genre;
    int32_t Track = 0;
    int32_t Year = 0;

    bool operator==(const TSongTags&) const = default;
};

// The fields of an MP3's two tags and which tag gave each.
struct TTagFields : TSongTags {
    TTagSource TitleFrom = TTagSource::None;
    TTagSource ArtistFrom = TTagSource::None;
    TTagSource AlbumFrom = TTagSource::None;
    TTagSource GenreFrom = TTagSource::None;
    TTagSource TrackFrom = TTagSource::None;
    TTagSource YearFrom = TTagSource::None;

    bool operator==(const TTagFields&) const = default;
};

// `v2` and `v1` count only when their Found is set.
TTagFields MergeMp3Tags(const TID3v2Tag& v2, const TID3v1Tag& v1);

// The genre name of TCON values: a name, a number ("17"), "(17)", "(17)Rock"
// (the text after the references wins), "RX"/"(RX)" (Remix) or "CR"/"(CR)"
// (Cover); "((" starts a name that begins with "(". The first value that gives
// a name answers; empty when none does (a number without a genre name).
std::string ID3v2GenreName(const std::vector<std::string>& fields);

// The number made by the text's first four digits when the text (after leading
// blanks) starts with a digit, the digits there are when fewer: "2004-05-06"
// gives 2004, "1999" 1999, "95" 95; 0 otherwise.
int32_t LeadingYear(std::string_view text);

// The text as a whole decimal number, 0 when it is not one ("2003" 2003, "03" 3,
// "" 0, "20a3" 0). The rule for ID3v1 year texts.
int32_t WholeNumber(std::string_view text);

}  // namespace velmora
