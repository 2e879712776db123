// ID3v2 texts through TagLib, the rules for genre, year and track texts, and the
// merge of both tags: on files made by real taggers (scripts/make-audio-fixtures.sh)
// and on damaged tags built here.
#include <gtest/gtest.h>

#include <fstream>

#include "AudioBytes.h"
#include "audio/AudioInfo.h"
#include "audio/MemoryStream.h"
#include "audio/TagFields.h"

namespace velmora {
namespace {

using testing::Append;
using testing::AppendBE;
using testing::AppendText;
using testing::Bytes;
using testing::FixturePath;

// Short names for the tag a merged field came from, so the case table below stays readable; None
// marks a field that no tag supplied.
constexpr TTagSource V2 = TTagSource::ID3v2;
constexpr TTagSource V1 = TTagSource::ID3v1;
constexpr TTagSource None = TTagSource::None;

// One fixture and what the merge must give for it: each expected text or number is paired with the
// tag it must come from, and an empty text or a 0 goes with None.
struct FileCase {
    const char* File;
    int32_t Version;  // ID3v2 major version, 0 for none
    const char* Title;
    TTagSource TitleFrom;
    const char* Artist;
    TTagSource ArtistFrom;
    const char* Album;
    TTagSource AlbumFrom;
    const char* Genre;
    TTagSource GenreFrom;
    int32_t Track;
    TTagSource TrackFrom;
    int32_t Year;
    TTagSource YearFrom;
};

// For each fixture the file is analysed from disk. Its first audio frame must decode, it must last
// at least a second, and the ID3v2 tag must be found exactly when Version is not 0, with that
// major version. MergeMp3Tags must then give every expected field and source.
TEST(ID3v2Fixtures, FieldsAndTheirTags) {
    const FileCase cases[] = {
        // ID3v1 only: as before.
        {"cbr128_id3v1.mp3", 0, "Caf\xC3\xA9 Tone", V1, "Fixture Band", V1, "Fixture Album", V1, "Rock", V1,
         7, V1, 2003, V1},
        {"ffmpeg_id3v24_utf8.mp3", 4, "Don\xE2\x80\x99t Stop", V2, "Bj\xC3\xB8rk", V2, "Caf\xC3\xA9 Nights",
         V2, "Electronic", V2, 3, V2, 2004, V2},
        // The ID3v1 tag ffmpeg adds holds the same texts; ID3v2 wins for each.
        {"ffmpeg_id3v23_utf16_and_id3v1.mp3", 3, "\xC5\x8Csaka Night", V2, "Zo\xC3\xAB Keating", V2,
         "Harbour Lights", V2, "Jazz", V2, 5, V2, 1999, V2},
        {"lame_id3v23_long_title_and_id3v1.mp3", 3, "A Title Far Longer Than Thirty Characters", V2,
         "Lame Artist", V2, "Lame Album", V2, "Jazz", V2, 7, V2, 2001, V2},
        {"lame_id3v2_utf16_only.mp3", 3,
         "\xC3\x9C"
         "ber Title",
         V2, "Lame Unicode", V2, "Lame Album", V2, "Rock", V2, 4, V2, 2010, V2},
        {"id3v2tool_id3v1_fills_gaps.mp3", 3, "V1 Only Title", V1, "V2 Artist", V2, "V1 Album", V1, "Rock",
         V2, 2, V2, 1987, V1},
        // A blank ID3v2 title and no ID3v1 tag: no title (the catalogue then takes the file name).
        {"id3v2tool_remix_blank_title.mp3", 3, "", None, "Remix Artist", V2, "", None, "Remix", V2, 0, None,
         0, None},
        {"kid3_id3v24_numeric_genre.mp3", 4, "Kid Three Title", V2, "Kid Three Artist", V2, "Kid Three Album",
         V2, "Rock", V2, 11, V2, 2015, V2},
        {"handmade_id3v22.mp3", 2, "Version Two Two", V2, "Old Tagger", V2, "Ancient Album", V2, "Rock", V2,
         7, V2, 1998, V2},
        {"handmade_id3v23_unsynchronised.mp3", 3, "Unsync \xC3\xBF\xC3\xA0 Title", V2, "Sync Artist", V2,
         "Sync Album", V2, "Jazz", V2, 12, V2, 2002, V2},
        {"handmade_id3v24_extended_header.mp3", 4, "Extended Header Title", V2, "Big Endian Artist", V2,
         "UTF-8 Album \xC3\xB8", V2, "Remix", V2, 7, V2, 2004, V2},
        {"handmade_id3v23_extended_header.mp3", 3, "Three Extended", V2, "Ext Artist", V2, "", None,
         "(Parenthesised) Genre", V2, 0, None, 1977, V2},
        {"handmade_id3v24_footer.mp3", 4, "Footer Title", V2, "Footer Artist", V2, "", None, "Rock", V2, 9,
         V2, 0, None},
        // A 13 KB tag with a cover picture, written with an ID3v1 tag by ffmpeg.
        {"large_id3v2_before_first_frame.mp3", 3, "Tagged Tone", V2, "Fixture Band", V2, "Cover Art Album",
         V2, "", None, 0, None, 0, None},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.File);
        TAudioInfo info;
        info.AnalyzeFile(FixturePath(c.File));
        EXPECT_TRUE(info.FrameHdr.Valid);
        EXPECT_GE(info.DurationMs, 1000);
        EXPECT_EQ(info.TagV2.Found, c.Version != 0);
        EXPECT_EQ(info.TagV2.MajorVersion, c.Version);
        // The ID3v2 tag is passed first. The merge prefers it for each field but falls back to
        // ID3v1 field by field, which is why id3v2tool_id3v1_fills_gaps mixes V1 and V2 sources.
        const TTagFields f = MergeMp3Tags(info.TagV2, info.Tag);
        EXPECT_EQ(f.Title, c.Title);
        EXPECT_EQ(f.TitleFrom, c.TitleFrom);
        EXPECT_EQ(f.Artist, c.Artist);
        EXPECT_EQ(f.ArtistFrom, c.ArtistFrom);
        EXPECT_EQ(f.Album, c.Album);
        EXPECT_EQ(f.AlbumFrom, c.AlbumFrom);
        EXPECT_EQ(f.Genre, c.Genre);
        EXPECT_EQ(f.GenreFrom, c.GenreFrom);
        EXPECT_EQ(f.Track, c.Track);
        EXPECT_EQ(f.TrackFrom, c.TrackFrom);
        EXPECT_EQ(f.Year, c.Year);
        EXPECT_EQ(f.YearFrom, c.YearFrom);
    }
}

// ID3v2GenreName walks the genre frame's values in order and returns the first name one of them
// yields, trimmed. A value can be a plain name, a bare or bracketed number looked up as an ID3v1
// genre, or RX or CR in any case. Text after a bracketed number wins over the number, so
// "(4)Eurodisco" gives "Eurodisco". "((" stands for a literal bracket, and an unclosed "(17" stays
// as text.
TEST(ID3v2Rules, GenreForms) {
    using Fields = std::vector<std::string>;
    const std::pair<Fields, const char*> cases[] = {
        {{"Rock"}, "Rock"},
        {{"17"}, "Rock"},
        {{"(17)"}, "Rock"},
        {{"(17)Rock"}, "Rock"},
        {{"(4)Eurodisco"}, "Eurodisco"},
        {{"(RX)"}, "Remix"},
        {{"(CR)"}, "Cover"},
        {{"RX"}, "Remix"},
        {{"cr"}, "Cover"},
        {{"(0)"}, "Blues"},
        {{"((Parens) first"}, "(Parens) first"},
        {{"(17)(8)"}, "Rock"},
        {{" Pop "}, "Pop"},
        // A number without a genre name gives nothing; the next value may.
        {{"(200)"}, ""},
        {{"255", "Jazz"}, "Jazz"},
        {{"", "  ", "8"}, "Jazz"},
        {{"(17"}, "(17"},
        {{}, ""},
    };
    // The trace shows the first value, or "(none)" for the empty list, so a failing case can be
    // told apart.
    for (const auto& [fields, name] : cases) {
        SCOPED_TRACE(fields.empty() ? std::string("(none)") : fields.front());
        EXPECT_EQ(ID3v2GenreName(fields), name);
    }
}

// LeadingYear skips leading spaces and takes at most four leading digits, so "20040506" gives
// 2004; "95" stays 95, and a sign or a letter first gives 0. LeadingNumber takes the leading
// digits of a track text such as "3/12" or "12 of 14", giving 0 for no digits or for an overflow
// such as eleven nines. WholeNumber needs the whole trimmed text to be a number, sign allowed:
// "20a3" gives 0 but "-5" gives -5.
TEST(ID3v2Rules, YearAndTrackTexts) {
    const std::pair<const char*, int32_t> years[] = {
        {"2004-05-06", 2004}, {"1999", 1999}, {" 2001", 2001}, {"20040506", 2004},
        {"95", 95},           {"", 0},        {"c. 1990", 0},  {"-2004", 0},
    };
    for (const auto& [text, year] : years) EXPECT_EQ(LeadingYear(text), year) << text;
    const std::pair<const char*, int32_t> tracks[] = {
        {"3/12", 3}, {"07", 7},  {" 5", 5}, {"12 of 14", 12},
        {"", 0},     {"/12", 0}, {"x3", 0}, {"99999999999", 0},
    };
    for (const auto& [text, track] : tracks) EXPECT_EQ(LeadingNumber(text), track) << text;
    const std::pair<const char*, int32_t> whole[] = {
        {"2003", 2003}, {"03", 3}, {" 2003 ", 2003}, {"", 0}, {"20a3", 0}, {"-5", -5},
    };
    for (const auto& [text, year] : whole) EXPECT_EQ(WholeNumber(text), year) << text;
}

// For each field the merge takes the ID3v2 value unless it is blank after trimming or yields
// nothing. The padded title is trimmed, the space-and-tab artist and the empty album fall to
// ID3v1, and "(200)" names no genre, so Blues is taken. Track "0/9" reads as 0, so ID3v1's 4 wins.
// The year 2010 comes from ID3v2 although ID3v1 holds "1980".
TEST(ID3v2Rules, MergeTakesID3v2WhereNotBlankThenID3v1) {
    TID3v1Tag v1;
    v1.Found = true;
    v1.Title = "One Title";
    v1.Artist = "One Artist";
    v1.Album = "One Album";
    v1.GenreName = "Blues";
    v1.Track = 4;
    v1.Year = "1980";
    TID3v2Tag v2;
    v2.Found = true;
    v2.Title = "Two Title  ";
    v2.Artist = " \t";
    v2.Album = "";
    v2.GenreFields = {"(200)"};
    v2.Track = "0/9";
    v2.Year = "2010";
    TTagFields f = MergeMp3Tags(v2, v1);
    EXPECT_EQ(f.Title, "Two Title");
    EXPECT_EQ(f.TitleFrom, V2);
    EXPECT_EQ(f.Artist, "One Artist");
    EXPECT_EQ(f.ArtistFrom, V1);
    EXPECT_EQ(f.Album, "One Album");
    EXPECT_EQ(f.Genre, "Blues");
    EXPECT_EQ(f.GenreFrom, V1);
    EXPECT_EQ(f.Track, 4);
    EXPECT_EQ(f.TrackFrom, V1);
    EXPECT_EQ(f.Year, 2010);
    EXPECT_EQ(f.YearFrom, V2);

    // A tag that was not found counts for nothing, whatever its fields hold.
    v2.Found = false;
    // With Found false, the ID3v2 fields are ignored although still set, so every field comes from
    // ID3v1.
    f = MergeMp3Tags(v2, v1);
    EXPECT_EQ(f.Title, "One Title");
    EXPECT_EQ(f.YearFrom, V1);
    v1.Found = false;
    // With neither tag found, the result has blank texts, zero numbers and source None.
    f = MergeMp3Tags(v2, v1);
    EXPECT_EQ(f.Title, "");
    EXPECT_EQ(f.TitleFrom, None);
    EXPECT_EQ(f.Year, 0);
}

// ---- damaged tags, built here ----

Bytes Syncsafe(uint32_t n) {
    // Splits n into the four syncsafe bytes of an ID3v2 size, seven bits each, high bits first:
    // 200 gives 0, 0, 1, 72. Bits above the 28th are dropped.
    return {static_cast<uint8_t>((n >> 21) & 0x7F), static_cast<uint8_t>((n >> 14) & 0x7F),
            static_cast<uint8_t>((n >> 7) & 0x7F), static_cast<uint8_t>(n & 0x7F)};
}

// Builds an ID3v2.3 text frame: the id, a four-byte big-endian size (plain, not syncsafe, in
// version 2.3), two zero flag bytes, the encoding byte, then the text. By default the size is the
// text plus the encoding byte, so "Whole Title" declares 12 and the frame takes 22 bytes. A
// declaredSize of 0 or more writes that size instead, true or not.
Bytes TextFrame23(const char* id, const std::string& text, int64_t declaredSize = -1) {
    Bytes f;
    AppendText(f, id);
    AppendBE(f, declaredSize >= 0 ? static_cast<uint64_t>(declaredSize) : text.size() + 1, 4);
    f.push_back(0);
    f.push_back(0);
    f.push_back(0);  // Latin-1
    AppendText(f, text);
    return f;
}

// Wraps a body in a ten-byte ID3v2.3 header: "ID3", version 3, revision 0, no flags, then the
// syncsafe size. declaredSize replaces the body size, for tags that claim more than they hold.
Bytes Tag23(const Bytes& body, int64_t declaredSize = -1) {
    Bytes t;
    AppendText(t, "ID3");
    t.insert(t.end(), {3, 0, 0});
    Append(t, Syncsafe(declaredSize >= 0 ? static_cast<uint32_t>(declaredSize)
                                         : static_cast<uint32_t>(body.size())));
    Append(t, body);
    return t;
}

// The tag, then the silent frames of a fixture, analysed from memory.
TAudioInfo AnalyzeWithTag(const Bytes& tag) {
    Bytes file(tag);
    const Bytes fixture = testing::ReadAll(FixturePath("handmade_id3v22.mp3"));
    // The fixture's own tag is left out: its frames start at the first frame sync.
    size_t sync = 0;
    // Moves to the first byte pair carrying the eleven set bits of an MPEG frame sync; the built
    // tag then directly precedes the audio.
    while (sync + 1 < fixture.size() && !(fixture[sync] == 0xFF && (fixture[sync + 1] & 0xE0) == 0xE0))
        ++sync;
    file.insert(file.end(), fixture.begin() + static_cast<std::ptrdiff_t>(sync), fixture.end());
    TMemoryStream stream(file.data(), file.size());
    TAudioInfo info;
    // The stream reads the local buffer, so the analysis must finish before the function returns;
    // only the result leaves it.
    info.AnalyzeStream(stream, static_cast<int64_t>(file.size()));
    return info;
}

// Each damaged case puts a bad frame after a whole title frame. The reader keeps the frames read
// before the damage and nothing after it. So a frame whose size runs past the tag gives no artist,
// and neither does an artist frame that follows a bad id or a size-0 frame.
TEST(ID3v2Damaged, WholeFramesAreReadAndNothingElse) {
    const Bytes title = TextFrame23("TIT2", "Whole Title");
    const Bytes artist = TextFrame23("TPE1", "Whole Artist");
    struct Case {
        const char* Name;
        Bytes Tag;
        const char* Title;
        const char* Artist;
    };
    Bytes overrun = title;
    Append(overrun, TextFrame23("TPE1", "Cut", 5000));
    Bytes badId = title;
    Append(badId, TextFrame23("T\x01P1", "Bad Id"));
    Append(badId, artist);
    Bytes zeroSize = title;
    Append(zeroSize, TextFrame23("TPE1", "", 0));
    Append(zeroSize, artist);
    Bytes both = title;
    Append(both, artist);
    // The tag claims more than the file holds: the frames inside are whole.
    Bytes truncated = Tag23(both, 200000);
    Bytes cutInFrame = Tag23(both);
    // Dropping the last four bytes cuts off the end of "Whole Artist" while the header still
    // claims the full size; this tag is parsed directly below, with no audio bytes after it.
    cutInFrame.resize(cutInFrame.size() - 4);
    const Case cases[] = {
        {"frame size past the tag", Tag23(overrun), "Whole Title", ""},
        {"frame id with a control byte", Tag23(badId), "Whole Title", ""},
        {"frame of size 0", Tag23(zeroSize), "Whole Title", ""},
        {"tag size past the end", truncated, "Whole Title", "Whole Artist"},
        {"empty tag", Tag23({}), "", ""},
        {"padding only", Tag23(Bytes(512, 0)), "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const TAudioInfo info = AnalyzeWithTag(c.Tag);
        // An empty or padding-only tag still counts as found: a valid header is enough.
        EXPECT_TRUE(info.TagV2.Found);
        EXPECT_EQ(info.TagV2.Title, c.Title);
        EXPECT_EQ(info.TagV2.Artist, c.Artist);
    }
    // A tag cut inside its last frame by the end of the bytes: TagLib reads that
    // frame as far as it goes, and no further.
    TID3v2Tag tag;
    // ParseTag still succeeds, keeping the cut frame's text up to the last byte, "Whole Ar".
    EXPECT_TRUE(tag.ParseTag(cutInFrame.data(), cutInFrame.size()));
    EXPECT_EQ(tag.Title, "Whole Title");
    EXPECT_EQ(tag.Artist, "Whole Ar");
}

// Three headers that must be rejected: major version 5, a size byte with its high bit set (so not
// syncsafe), and a five-byte header. Each time ParseTag returns false, Found stays false, and the
// Title set beforehand is cleared, so a reused tag keeps no old text.
TEST(ID3v2Damaged, HeadersThatAreNoTag) {
    Bytes v5 = Tag23(TextFrame23("TIT2", "Five"));
    v5[3] = 5;
    Bytes badSize = Tag23(TextFrame23("TIT2", "Size"));
    badSize[7] = 0x80;
    Bytes shortHeader = {'I', 'D', '3', 3, 0};
    for (const Bytes& bytes : {v5, badSize, shortHeader}) {
        TID3v2Tag tag;
        tag.Title = "left over";
        EXPECT_FALSE(tag.ParseTag(bytes.data(), bytes.size()));
        EXPECT_FALSE(tag.Found);
        EXPECT_EQ(tag.Title, "");
    }
    // The full analysis also reports no ID3v2 tag for the version 5 header.
    EXPECT_FALSE(AnalyzeWithTag(v5).TagV2.Found);
}

TEST(ID3v2Damaged, TagLargerThanTheFileIsReadFromARealFile) {
    // A real file whose tag header claims 256 MB: the reader reads what is there.
    testing::TempDir dir;
    // 0x0FFFFFFF is the largest 28-bit syncsafe size; the file itself holds only the header and
    // one frame.
    const std::string path =
        dir.File("huge_claim.mp3", Tag23(TextFrame23("TIT2", "Claimed Huge"), 0x0FFFFFFF));
    TAudioInfo info;
    info.AnalyzeFile(path);
    EXPECT_TRUE(info.TagV2.Found);
    EXPECT_EQ(info.TagV2.Title, "Claimed Huge");
    // No audio follows the tag, so no frame header is found, yet the tag itself is.
    EXPECT_FALSE(info.FrameHdr.Valid);
}

}  // namespace
}  // namespace velmora
