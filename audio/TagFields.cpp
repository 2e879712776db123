#include "audio/TagFields.h"

#include <cstdlib>

namespace velmora {

namespace {

bool IsBlankCode(char c) {
    return static_cast<unsigned char>(c) <= 32;
}

std::string_view TrimLeft(std::string_view text) {
    size_t first = 0;
    while (first < text.size() && IsBlankCode(text[first])) ++first;
    return text.substr(first);
}

std::string_view Trim(std::string_view text) {
    text = TrimLeft(text);
    size_t last = text.size();
    while (last > 0 && IsBlankCode(text[last - 1])) --last;
    return text.substr(0, last);
}

// Trailing blanks and control characters go, as the ID3v1 reader drops them.
std::string TrimRight(std::string_view text) {
    size_t last = text.size();
    while (last > 0 && IsBlankCode(text[last - 1])) --last;
    return std::string(text.substr(0, last));
}

bool IsBlank(std::string_view text) {
    return Trim(text).empty();
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string AsciiUpper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// The name a genre reference stands for: a number of the genre list, RX or CR.
std::string GenreReferenceName(std::string_view reference) {
    const std::string_view ref = Trim(reference);
    if (ref.empty()) return {};
    const std::string upper = AsciiUpper(ref);
    if (upper == "RX") return "Remix";
    if (upper == "CR") return "Cover";
    if (ref.size() > 3) return {};
    int32_t number = 0;
    for (const char c : ref) {
        if (!IsDigit(c)) return {};
        number = number * 10 + (c - '0');
    }
    return GenreNameOf(number);
}

// One TCON value: leading "(ref)" groups, then an optional text that refines
// them and so wins. "((" escapes a text that begins with "(".
std::string GenreFieldName(std::string_view field) {
    std::string_view rest = TrimLeft(field);
    std::string fromReference;
    while (rest.size() >= 2 && rest[0] == '(' && rest[1] != '(') {
        const size_t close = rest.find(')');
        if (close == std::string_view::npos) break;
        if (fromReference.empty()) fromReference = GenreReferenceName(rest.substr(1, close - 1));
        rest = rest.substr(close + 1);
    }
    if (rest.size() >= 2 && rest[0] == '(' && rest[1] == '(') rest.remove_prefix(1);
    const std::string_view text = Trim(rest);
    if (!text.empty()) {
        // A bare number or RX/CR is a reference as ID3v2.4 writes it.
        const std::string asReference = GenreReferenceName(text);
        if (!asReference.empty()) return asReference;
        bool number = true;
        for (const char c : text) number = number && IsDigit(c);
        if (number) return fromReference;
        return std::string(text);
    }
    return fromReference;
}

}  // namespace

std::string ID3v2GenreName(const std::vector<std::string>& fields) {
    for (const std::string& field : fields) {
        std::string name = GenreFieldName(field);
        if (!IsBlank(name)) return name;
    }
    return {};
}

int32_t LeadingYear(std::string_view text) {
    text = TrimLeft(text);
    int32_t year = 0;
    for (size_t i = 0; i < text.size() && i < 4 && IsDigit(text[i]); ++i) year = year * 10 + (text[i] - '0');
    return year;
}

int32_t LeadingNumber(std::string_view text) {
    text = TrimLeft(text);
    int64_t value = 0;
    for (size_t i = 0; i < text.size() && IsDigit(text[i]); ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > INT32_MAX) return 0;
    }
    return static_cast<int32_t>(value);
}

int32_t WholeNumber(std::string_view text) {
    text = Trim(text);
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return 0;
    int64_t value = 0;
    for (const char c : text) {
        if (!IsDigit(c)) return 0;
        value = value * 10 + (c - '0');
        if (value > 2147483648LL) return 0;
    }
    if (negative) value = -value;
    if (value > INT32_MAX) return 0;
    return static_cast<int32_t>(value);
}

TTagFields MergeMp3Tags(const TID3v2Tag& v2, const TID3v1Tag& v1) {
    TTagFields f;
    auto text = [&](const std::string& fromV2, const std::string& fromV1, std::string& into,
                    TTagSource& from) {
        if (v2.Found && !IsBlank(fromV2)) {
            into = TrimRight(fromV2);
            from = TTagSource::ID3v2;
        } else if (v1.Found && !IsBlank(fromV1)) {
            into = TrimRight(fromV1);
            from = TTagSource::ID3v1;
        }
    };
    text(v2.Title, v1.Title, f.Title, f.TitleFrom);
    text(v2.Artist, v1.Artist, f.Artist, f.ArtistFrom);
    text(v2.Album, v1.Album, f.Album, f.AlbumFrom);
    text(v2.Found ? ID3v2GenreName(v2.GenreFields) : std::string(), v1.GenreName, f.Genre, f.GenreFrom);

    auto number = [](int32_t fromV2, int32_t fromV1, int32_t& into, TTagSource& from) {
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
