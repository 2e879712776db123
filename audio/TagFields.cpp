/*
 * Turns the texts of an MP3's ID3v2 and ID3v1 tags into one set of song fields. MergeMp3Tags takes
 * each text from ID3v2 when that tag was found and the text is not blank, and otherwise from
 * ID3v1, trimming only the end and recording the source. Numbers prefer a non-zero ID3v2 value.
 * The genre goes through ID3v2GenreName, which reads each TCON value with GenreFieldName and turns
 * list numbers, RX and CR into names with GenreReferenceName.
 */
#include "audio/TagFields.h"

#include "text/TextCodec.h"

namespace velmora {

namespace {

bool IsBlank(std::string_view text) {
    return ControlTrimmed(text).empty();
}

// The name a genre reference stands for: a number of the genre list, RX or CR.
std::string GenreReferenceName(std::string_view reference) {
    const std::string_view ref = ControlTrimmed(reference);
    if (ref.empty()) return {};
    // RX and CR are matched in any letter case before the length check, so "rx" gives Remix.
    const std::string upper = AsciiUpper(ref);
    if (upper == "RX") return "Remix";
    if (upper == "CR") return "Cover";
    // More than three characters cannot be a list number here, which also caps number at 999.
    if (ref.size() > 3) return {};
    int32_t number = 0;
    for (const char c : ref) {
        if (!IsAsciiDigit(c)) return {};
        number = number * 10 + (c - '0');
    }
    return GenreNameOf(number);
}

// One TCON value: leading "(ref)" groups, then an optional text that refines
// them and so wins. "((" escapes a text that begins with "(".
std::string GenreFieldName(std::string_view field) {
    std::string_view rest = ControlTrimmedStart(field);
    std::string fromReference;
    // Only the first reference's name is kept; later groups are skipped, so "(17)(RX)" answers
    // with 17's name. A "(" with no ")" ends the loop and is kept as text.
    while (rest.size() >= 2 && rest[0] == '(' && rest[1] != '(') {
        const size_t close = rest.find(')');
        if (close == std::string_view::npos) break;
        if (fromReference.empty()) fromReference = GenreReferenceName(rest.substr(1, close - 1));
        rest = rest.substr(close + 1);
    }
    // Drops one "(" of the escape: "((Live)" becomes the text "(Live)".
    if (rest.size() >= 2 && rest[0] == '(' && rest[1] == '(') rest.remove_prefix(1);
    const std::string_view text = ControlTrimmed(rest);
    if (!text.empty()) {
        // A bare number or RX/CR is a reference as ID3v2.4 writes it.
        const std::string asReference = GenreReferenceName(text);
        if (!asReference.empty()) return asReference;
        bool number = true;
        for (const char c : text) number = number && IsAsciiDigit(c);
        // Digits that name no genre, including ones longer than three, are not used as text; the
        // earlier reference's name, possibly empty, stands instead. For example, "(17)Rock"
        // returns "Rock".
        if (number) return fromReference;
        return std::string(text);
    }
    return fromReference;
}

}  // namespace

std::string ID3v2GenreName(const std::vector<std::string>& fields) {
    for (const std::string& field : fields) {
        std::string name = GenreFieldName(field);
        // An empty or blank name moves on to the next value, so the first value that names a genre
        // answers.
        if (!IsBlank(name)) return name;
    }
    return {};
}

int32_t LeadingYear(std::string_view text) {
    // The four-character cut comes before the number is read, so "20045" gives 2004.
    return LeadingNumber(ControlTrimmedStart(text).substr(0, 4));
}

int32_t WholeNumber(std::string_view text) {
    // Any text that ParseInt32 rejects, empty text included, counts as 0, meaning absent.
    return ParseInt32(ControlTrimmed(text)).value_or(0);
}

TTagFields MergeMp3Tags(const TID3v2Tag& v2, const TID3v1Tag& v1) {
    TTagFields f;
    auto text = [&](const std::string& fromV2, const std::string& fromV1, std::string& into,
                    TTagSource& from) {
        // A tag that was not found gives nothing, whatever its strings hold. When both values are
        // blank, the field stays empty with source None.
        if (v2.Found && !IsBlank(fromV2)) {
            into = ControlTrimmedEnd(fromV2);
            from = TTagSource::ID3v2;
        } else if (v1.Found && !IsBlank(fromV1)) {
            into = ControlTrimmedEnd(fromV1);
            from = TTagSource::ID3v1;
        }
    };
    text(v2.Title, v1.Title, f.Title, f.TitleFrom);
    text(v2.Artist, v1.Artist, f.Artist, f.ArtistFrom);
    text(v2.Album, v1.Album, f.Album, f.AlbumFrom);
    text(v2.Found ? ID3v2GenreName(v2.GenreFields) : std::string(), v1.GenreName, f.Genre, f.GenreFrom);

    auto number = [](int32_t fromV2, int32_t fromV1, int32_t& into, TTagSource& from) {
        // Zero counts as absent, so an ID3v2 value that reads as 0 lets the ID3v1 number through.
        if (fromV2 != 0) {
            into = fromV2;
            from = TTagSource::ID3v2;
        } else if (fromV1 != 0) {
            into = fromV1;
            from = TTagSource::ID3v1;
        }
    };
    number(v2.Found ? LeadingNumber(v2.Track) : 0, v1.Found ? v1.Track : 0, f.Track, f.TrackFrom);
    number(v2.Found ? LeadingYear(v2.Year) : 0, v1.Found ? WholeNumber(v1.Year) : 0, f.Year, f.YearFrom);
    return f;
}

}  // namespace velmora
