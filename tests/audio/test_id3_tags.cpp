/*
 * Tests the ID3v1 tag reader. Most cases build a 128-byte block with the Id3v1 helper, parse it
 * through ParseBlock on a fresh tag, and check the decoded fields. The genre list and GenreNameOf
 * are checked at fixed indexes and outside the list. Text fields are checked for trimming and for
 * Windows-1252 to UTF-8 conversion. ReadTagAtEnd is checked for how a range length measured from
 * the stream's current position picks the 128 bytes it reads.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "AudioBytes.h"
#include "audio/ID3Tags.h"
#include "audio/MemoryStream.h"

namespace velmora {
namespace {

using testing::Bytes;
using testing::Id3v1;
using testing::Id3v1Fields;

// A fresh tag per call keeps earlier parses from leaking into the result; the block's own size is
// passed, so short blocks reach the parser unchanged.
TID3v1Tag Parse(const Bytes& block) {
    TID3v1Tag tag;
    tag.ParseBlock(block.data(), static_cast<int32_t>(block.size()));
    return tag;
}

TEST(ID3Tags, GenreNamesAreTheFixedList) {
    // 148 names cover indexes 0 to 147; anything outside, as the last three checks show, maps to
    // an empty name rather than failing.
    ASSERT_EQ(GenreNames.size(), 148u);
    const std::pair<int, const char*> spots[] = {
        {0, "Blues"},
        {9, "Metal"},
        {17, "Rock"},
        {29, "Jazz+Funk"},
        {40, "AlternRock"},
        {61, "Christian Rap"},
        {78, "Rock & Roll"},
        {85, "Bebob"},
        {109, "Porn Groove"},
        {127, "Drum & Bass"},
        {133, "Negerpunk"},
        {136, "Christian Gangs"},
        {140, "Contemporary Ch?"},
        {141, "Cristian Rock"},
        {146, "JPop"},
        {147, "Synthpop"},
    };
    for (const auto& [index, name] : spots) {
        EXPECT_EQ(GenreNames[index], name) << index;
        EXPECT_EQ(GenreNameOf(index), name) << index;
    }
    EXPECT_EQ(GenreNameOf(148), "");
    EXPECT_EQ(GenreNameOf(255), "");
    EXPECT_EQ(GenreNameOf(-1), "");
}

TEST(ID3Tags, NoTagFound) {
    // A 127-byte block is too short even to look at, and a 128-byte block of zeros lacks the
    // marker.
    EXPECT_FALSE(Parse(Bytes(127, 0)).Found);
    Bytes block = Id3v1({});
    block[0] = 't';  // the marker's case matters
    EXPECT_FALSE(Parse(block).Found);
    EXPECT_FALSE(Parse(Bytes(128, 0)).Found);
}

TEST(ID3Tags, EmptyTag) {
    Bytes block(128, 0);
    block[0] = 'T';
    block[1] = 'A';
    block[2] = 'G';
    const TID3v1Tag tag = Parse(block);
    EXPECT_TRUE(tag.Found);
    EXPECT_EQ(tag.Title, "");
    EXPECT_EQ(tag.Artist, "");
    EXPECT_EQ(tag.Album, "");
    EXPECT_EQ(tag.Year, "");
    EXPECT_EQ(tag.Comment, "");
    // Bytes 125 and 126 are both zero here, so a zero track also counts as no track.
    EXPECT_EQ(tag.Track, 0);
    EXPECT_TRUE(tag.NoTrack);
    EXPECT_EQ(tag.GenreIndex, 0);
    // Genre byte 0 is the first list entry, so an all-zero tag still names a genre.
    EXPECT_EQ(tag.GenreName, "Blues");
}

TEST(ID3Tags, TextExtraction) {
    struct Case {
        std::string Field;
        std::string Expected;
    };
    // Trailing spaces, NULs and control bytes are cut, leading spaces stay, and the first NUL ends
    // the text. 0x81 has no Windows-1252 character and passes through as U+0081.
    const Case cases[] = {
        {"Hello" + std::string(25, ' '), "Hello"},
        {"Hello" + std::string(25, '\0'), "Hello"},
        {std::string("Hello\0World", 11), "Hello"},
        {"  Hello", "  Hello"},
        {"Hello\t\r\n\x01 ", "Hello"},
        {std::string(30, 'x'), std::string(30, 'x')},
        // Windows-1252 bytes come out as UTF-8.
        {"Caf\xE9", "Caf\xC3\xA9"},
        {"\x80 5", "\xE2\x82\xAC 5"},
        {"\x81", "\xC2\x81"},
        {"\x9F\xFF", "\xC5\xB8\xC3\xBF"},
        // A trailing non-breaking space (0xA0) is no blank.
        {"A\xA0", "A\xC2\xA0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Expected);
        Id3v1Fields f;
        f.Title = c.Field;
        EXPECT_EQ(Parse(Id3v1(f)).Title, c.Expected);
    }
}

TEST(ID3Tags, AllFields) {
    Id3v1Fields f{"Title", "Artist", "Album", "2003", "Comment", 0, 17};
    const TID3v1Tag tag = Parse(Id3v1(f));
    EXPECT_EQ(tag.Title, "Title");
    EXPECT_EQ(tag.Artist, "Artist");
    EXPECT_EQ(tag.Album, "Album");
    EXPECT_EQ(tag.Year, "2003");
    EXPECT_EQ(tag.Comment, "Comment");
    EXPECT_EQ(tag.GenreName, "Rock");
}

TEST(ID3Tags, TrackNumber) {
    Id3v1Fields f;
    f.Comment = std::string(28, 'c');
    f.Track = 7;
    TID3v1Tag tag = Parse(Id3v1(f));
    EXPECT_EQ(tag.Track, 7);
    EXPECT_FALSE(tag.NoTrack);
    EXPECT_EQ(tag.Comment, std::string(28, 'c'));

    // Byte 125 not 0: no track, whatever byte 126 holds; the comment runs to 30.
    f.Comment = std::string(30, 'd');
    f.Track = 0;
    tag = Parse(Id3v1(f));
    EXPECT_EQ(tag.Track, 0);
    EXPECT_TRUE(tag.NoTrack);
    EXPECT_EQ(tag.Comment, std::string(30, 'd'));

    // With byte 125 zero, byte 126 is the track even at 255, the largest value a byte can hold.
    Bytes block = Id3v1({});
    block[125] = 0;
    block[126] = 255;
    tag = Parse(block);
    EXPECT_EQ(tag.Track, 255);
}

TEST(ID3Tags, GenreBytes) {
    // GenreIndex keeps the raw byte even where no name exists, as for 148 and 255.
    const std::pair<int, const char*> cases[] = {{147, "Synthpop"}, {148, ""}, {255, ""}, {12, "Other"}};
    for (const auto& [genre, name] : cases) {
        Id3v1Fields f;
        f.Genre = genre;
        const TID3v1Tag tag = Parse(Id3v1(f));
        EXPECT_EQ(tag.GenreIndex, genre);
        EXPECT_EQ(tag.GenreName, name);
    }
}

// A block without the marker clears Found but leaves the earlier texts, so callers must check
// Found before reading fields of a reused tag.
TEST(ID3Tags, ParseWithoutMarkerKeepsTheTexts) {
    TID3v1Tag tag;
    const Bytes first = Id3v1({"Old", "", "", "", "", 0, 0});
    tag.ParseBlock(first.data(), 128);
    const Bytes none(128, 'x');
    tag.ParseBlock(none.data(), 128);
    EXPECT_FALSE(tag.Found);
    EXPECT_EQ(tag.Title, "Old");
}

TEST(ID3Tags, ReadTagAtEnd) {
    // Ten filler bytes and then the 128-byte tag: 138 bytes in all.
    Bytes file(10, 'z');
    testing::Append(file, Id3v1({"End", "", "", "", "", 0, 0}));

    {
        // 127 bytes: nothing is read, the position stays.
        TMemoryStream s(file.data(), file.size());
        s.seekg(11);
        TID3v1Tag tag;
        EXPECT_TRUE(tag.ReadTagAtEnd(s, 127));
        EXPECT_FALSE(tag.Found);
        EXPECT_EQ(s.tellg(), 11);
    }
    {
        // Exactly 128: the bytes at the current position.
        TMemoryStream s(file.data(), file.size());
        s.seekg(10);
        TID3v1Tag tag;
        EXPECT_TRUE(tag.ReadTagAtEnd(s, 128));
        EXPECT_TRUE(tag.Found);
        EXPECT_EQ(tag.Title, "End");
    }
    {
        // The last 128 bytes of a longer range.
        TMemoryStream s(file.data(), file.size());
        TID3v1Tag tag;
        // From position 0 with a range of 138, the tag is read at offset 10, the range end minus
        // 128.
        EXPECT_TRUE(tag.ReadTagAtEnd(s, static_cast<int64_t>(file.size())));
        EXPECT_TRUE(tag.Found);
    }
    {
        // A range that claims more than the stream holds: no tag, no exception.
        TMemoryStream s(file.data(), file.size());
        TID3v1Tag tag;
        // From position 0, a range of 188 runs 50 bytes past the 138 the stream holds, so the read
        // fails and false is returned.
        EXPECT_FALSE(tag.ReadTagAtEnd(s, static_cast<int64_t>(file.size()) + 50));
        EXPECT_FALSE(tag.Found);
    }
}

}  // namespace
}  // namespace velmora
