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

struct TTagFields {
    // Texts as UTF-8 with trailing codes 32 and below removed; empty when
    // neither tag has the field.
    std::string Title;
    std::string Artist;
    std::string Album;
    std::string Genre;
    // 0 when neither tag gives one.
    int32_t Track = 0;
    int32_t Year = 0;

    TTagSource TitleFrom = TTagSource::None;
    TTagSource ArtistFrom = TTagSource::None;
    TTagSource AlbumFrom = TTagSource::None;
    TTagSource GenreFrom = TTagSource::None;
    TTagSource TrackFrom = TTagSource::None;
    TTagSource YearFrom = TTagSource::None;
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
