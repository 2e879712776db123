#include "audio/ID3Tags.h"

#include <cstring>

namespace velmora {

// clang-format off
const std::array<std::string_view, 148> GenreNames = {
    "Blues", "Classic Rock", "Country", "Dance", "Disco", "Funk", "Grunge", "Hip-Hop", "Jazz", "Metal",
    "New Age", "Oldies", "Other", "Pop", "R&B", "Rap", "Reggae", "Rock", "Techno", "Industrial",
    "Alternative", "Ska", "Death Metal", "Pranks", "Soundtrack", "Euro-Techno", "Ambient", "Trip-Hop",
    "Vocal", "Jazz+Funk",
    "Fusion", "Trance", "Classical", "Instrumental", "Acid", "House", "Game", "Sound Clip", "Gospel",
    "Noise",
    "AlternRock", "Bass", "Soul", "Punk", "Space", "Meditative", "Instrumental Pop", "Instrumental Rock",
    "Ethnic", "Gothic",
    "Darkwave", "Techno-Industrial", "Electronic", "Pop-Folk", "Eurodance", "Dream", "Southern Rock",
    "Comedy", "Cult", "Gangsta",
    "Top 40", "Christian Rap", "Pop/Funk", "Jungle", "Native American", "Cabaret", "New Wave",
    "Psychedelic", "Rave", "Showtunes",
    "Trailer", "Lo-Fi", "Tribal", "Acid Punk", "Acid Jazz", "Polka", "Retro", "Musical", "Rock & Roll",
    "Hard Rock",
    "Folk", "Folk/Rock", "National Folk", "Swing", "Fast Fusion", "Bebob", "Latin", "Revival", "Celtic",
    "Bluegrass",
    "Avantgarde", "Gothic Rock", "Progressive Rock", "Psychedelic Rock", "Symphonic Rock", "Slow Rock",
    "Big Band", "Chorus", "Easy Listening", "Acoustic",
    "Humour", "Speech", "Chanson", "Opera", "Chamber Music", "Sonata", "Symphony", "Booty Bass", "Primus",
    "Porn Groove",
    "Satire", "Slow Jam", "Club", "Tango", "Samba", "Folklore", "Ballad", "Power Ballad", "Rhythmic Soul",
    "Freestyle",
    "Duet", "Punk Rock", "Drum Solo", "Acapella", "Euro-House", "Dance Hall", "Goa", "Drum & Bass",
    "Club-House", "Hardcore",
    "Terror", "Indie", "BritPop", "Negerpunk", "Polsk Punk", "Beat", "Christian Gangs", "Heavy Metal",
    "Black Metal", "Crossover",
    "Contemporary Ch?", "Cristian Rock", "Merengue", "Salsa", "Thrash Metal", "Anime", "JPop", "Synthpop",
};
// clang-format on

std::string GenreNameOf(int32_t genreIndex) {
    if (genreIndex < 0 || genreIndex >= static_cast<int32_t>(GenreNames.size())) return {};
    return std::string(GenreNames[genreIndex]);
}

std::string Windows1252ToUtf8(std::string_view bytes) {
    // Code points of 0x80-0x9F; the unassigned codes keep their C1 control.
    static constexpr char16_t kHigh[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
    };
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        char32_t cp = b;
        if (b >= 0x80 && b <= 0x9F) cp = kHigh[b - 0x80];
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

namespace {

// The field's bytes up to the first NUL, less trailing codes 32 and below;
// leading blanks stay.
std::string ExtractTagText(const uint8_t* block, int offset, int width) {
    const char* field = reinterpret_cast<const char*>(block + offset);
    size_t len = 0;
    while (len < static_cast<size_t>(width) && field[len] != '\0') ++len;
    while (len > 0 && static_cast<unsigned char>(field[len - 1]) <= 32) --len;
    return Windows1252ToUtf8(std::string_view(field, len));
}

}  // namespace

void TID3v1Tag::ParseBlock(const uint8_t* block, int32_t length) {
    Found = false;
    if (length < BlockSize || block == nullptr) return;
    if (std::memcmp(block, "TAG", 3) != 0) return;
    Found = true;
    Title = ExtractTagText(block, 3, 30);
    Artist = ExtractTagText(block, 33, 30);
    Album = ExtractTagText(block, 63, 30);
    Year = ExtractTagText(block, 93, 4);
    Comment = ExtractTagText(block, 97, 30);
    if (block[125] == 0 && block[126] != 0) {
        Track = block[126];
        NoTrack = false;
    } else {
        Track = 0;
        NoTrack = true;
    }
    GenreIndex = block[127];
    GenreName = GenreNameOf(GenreIndex);
}

bool TID3v1Tag::ReadTagAtEnd(std::istream& stream, int64_t size) {
    Found = false;
    if (size < BlockSize) return true;
    uint8_t block[BlockSize];
    stream.clear();
    const std::istream::pos_type here = stream.tellg();
    if (here == std::istream::pos_type(-1)) return false;
    stream.seekg(static_cast<std::streamoff>(here) + static_cast<std::streamoff>(size - BlockSize));
    stream.read(reinterpret_cast<char*>(block), BlockSize);
    if (stream.gcount() != BlockSize) {
        stream.clear();
        return false;
    }
    ParseBlock(block, BlockSize);
    return true;
}

}  // namespace velmora
