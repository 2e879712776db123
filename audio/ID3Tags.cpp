/*
 * Turns the 128-byte ID3v1 block into texts, a track number and a genre. ReadTagAtEnd finds and
 * reads the block relative to the stream's position. ParseBlock checks the marker and slices
 * fixed-width fields, and GenreNameOf maps the genre byte through the fixed name table. Field
 * texts stop at the first NUL, lose trailing control codes and are converted from Windows-1252 to
 * UTF-8.
 */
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
    // Negative indexes and indexes of 148 and above, such as 255, give an empty name.
    if (genreIndex < 0 || genreIndex >= static_cast<int32_t>(GenreNames.size())) return {};
    return std::string(GenreNames[genreIndex]);
}

namespace {

// The field's bytes up to the first NUL, less trailing codes 32 and below;
// leading blanks stay.
std::string ExtractTagText(const uint8_t* block, int offset, int width) {
    const char* field = reinterpret_cast<const char*>(block + offset);
    size_t len = 0;
    while (len < static_cast<size_t>(width) && field[len] != '\0') ++len;
    return Windows1252ToUtf8(ControlTrimmedEnd(std::string_view(field, len)));
}

}  // namespace

void TID3v1Tag::ParseBlock(const uint8_t* block, int32_t length) {
    // Found is cleared first, so it never survives a failed parse; the text fields keep their
    // earlier values then.
    Found = false;
    if (length < BlockSize || block == nullptr) return;
    if (std::memcmp(block, "TAG", 3) != 0) return;
    Found = true;
    Title = ExtractTagText(block, 3, 30);
    Artist = ExtractTagText(block, 33, 30);
    Album = ExtractTagText(block, 63, 30);
    Year = ExtractTagText(block, 93, 4);
    Comment = ExtractTagText(block, 97, 30);
    // ID3v1.1 puts a zero at byte 125 and the track at byte 126. Bytes 0 and 7 there give track 7,
    // and the comment, read up to its first NUL, ends before byte 125. A zero track byte means no
    // track.
    if (block[125] == 0 && block[126] != 0) {
        Track = block[126];
        NoTrack = false;
    } else {
        Track = 0;
        NoTrack = true;
    }
    // Any byte is kept as the index, even one past the table.
    GenreIndex = block[127];
    GenreName = GenreNameOf(GenreIndex);
}

bool TID3v1Tag::ReadTagAtEnd(std::istream& stream, int64_t size) {
    Found = false;
    if (size < BlockSize) return true;
    uint8_t block[BlockSize];
    // clear() lets tellg answer even after an earlier read left the stream failed; tellg gives -1
    // when the position is unknown.
    stream.clear();
    const std::istream::pos_type here = stream.tellg();
    if (here == std::istream::pos_type(-1)) return false;
    // The block is the last 128 bytes of the range: from position 100 with size 5000, the seek
    // goes to 100 + 4872 = 4972.
    stream.seekg(static_cast<std::streamoff>(here) + static_cast<std::streamoff>(size - BlockSize));
    stream.read(reinterpret_cast<char*>(block), BlockSize);
    // A short read (a range longer than the stream) answers false with Found false. The flags are
    // cleared so the caller can seek again.
    if (stream.gcount() != BlockSize) {
        stream.clear();
        return false;
    }
    ParseBlock(block, BlockSize);
    return true;
}

}  // namespace velmora
