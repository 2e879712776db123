/*
 * Builds ASF headers in memory with the AudioBytes helpers and loads them through TWMAfile,
 * checking duration, bit rate, the plausibility limits, the content description texts, track and
 * year reading, damaged headers, and LoadFile from disk. A header that walks cleanly but holds no
 * plausible audio still loads (Result true) with Valid false. A header walk that breaks returns
 * false. In both cases the checked fields stay zero or empty.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "AudioBytes.h"
#include "audio/MemoryStream.h"
#include "audio/WMAfile.h"

namespace velmora {
namespace {

using namespace velmora::testing;

// Holds the load's return value next to the loaded object, since the cases check the walk result
// and Valid apart.
struct Loaded {
    bool Result;
    TWMAfile Wma;
};

// The memory stream lives only in this call, so the load finishes here and only the TWMAfile
// leaves, inside Loaded.
Loaded Load(const Bytes& bytes) {
    TMemoryStream s(bytes.data(), bytes.size());
    Loaded l;
    l.Result = l.Wma.LoadStream(s, static_cast<int64_t>(bytes.size()));
    return l;
}

// With no play duration, the duration is the file size over the maximum bit rate: 3,200,000 bytes
// × 8 / 128,000 bit/s = 200 s. BitRate is in kbit/s.
TEST(WMAfile, DurationFromFileSizeAndMaximumBitRate) {
    Bytes file = PlausibleAsf();
    PadTo(file, 3200000);
    const Loaded l = Load(file);
    EXPECT_TRUE(l.Result);
    ASSERT_TRUE(l.Wma.Valid);
    EXPECT_EQ(l.Wma.FileSize, 3200000);
    EXPECT_DOUBLE_EQ(l.Wma.Duration, 200.0);
    EXPECT_EQ(l.Wma.Channels, 2);
    EXPECT_EQ(l.Wma.SampleRate, 44100);
    EXPECT_EQ(l.Wma.BitRate, 128);
}

// The File Properties' play time, less the preroll, wins over the estimate.
TEST(WMAfile, DurationFromPlayDuration) {
    // Play duration is in 100 ns units, preroll in milliseconds.
    struct Case {
        uint64_t Play100ns;
        uint64_t PrerollMs;
        double Expected;
    };
    // First case: 1,264,567,000 × 100 ns = 126.4567 s, less 3 s of preroll, gives 123.4567 s. When
    // play time is not above the preroll, as with 3 s against 3000 ms or 1 ms against 1 ms, the
    // file-size estimate of 200 s is used.
    const Case cases[] = {
        {1'234'567'000ull + 30'000'000ull, 3000, 123.4567},
        {20'420'000ull + 15'000'000ull, 1500, 2.042},
        {90'000'000ull, 0, 9.0},
        // Play duration not above the preroll: the size over the maximum bit rate.
        {30'000'000ull, 3000, 200.0},
        {0, 0, 200.0},
        {10'000ull, 1, 200.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Play100ns);
        Bytes file =
            AsfHeader({FileProperties(128000, c.Play100ns, c.PrerollMs), StreamProperties(2, 44100, 16000)});
        PadTo(file, 3200000);
        const Loaded l = Load(file);
        ASSERT_TRUE(l.Wma.Valid);
        EXPECT_NEAR(l.Wma.Duration, c.Expected, 1e-9);
    }
}

// BitRate is the stream's average bytes per second × 8 / 1000, rounded down: 16001 gives 128.008,
// so 128; 16125 gives 129; 39999 gives 319; 1 gives 0.
TEST(WMAfile, BitRateFromAverageBytesPerSecond) {
    const std::pair<uint32_t, int32_t> cases[] = {
        {16000, 128}, {16001, 128}, {16125, 129}, {1, 0}, {39999, 319}};
    for (const auto& [byteRate, kbps] : cases) {
        const Loaded l = Load(AsfHeader({FileProperties(128000), StreamProperties(2, 44100, byteRate)}));
        ASSERT_TRUE(l.Wma.Valid) << byteRate;
        EXPECT_EQ(l.Wma.BitRate, kbps) << byteRate;
    }
}

// The boundary cases give the limits: channels 1 or 2, read as a full 16-bit count so 258 fails;
// sample rate 8000 to 96000; maximum bit rate 1 to 319,999; byte rate 1 to 39,999. Failing one is
// no load error: Result stays true, Valid is false, and size, rate and duration stay zero.
TEST(WMAfile, Plausibility) {
    struct Case {
        uint32_t MaxBitRate;
        uint16_t Channels;
        uint32_t SampleRate;
        uint32_t ByteRate;
        bool Valid;
    };
    const Case cases[] = {
        {128000, 2, 44100, 16000, true},    {128000, 1, 44100, 16000, true},
        {128000, 6, 44100, 16000, false},   {128000, 0, 44100, 16000, false},
        {128000, 258, 44100, 16000, false},  // low byte 2, but the count is 258
        {128000, 2, 7999, 16000, false},    {128000, 2, 8000, 16000, true},
        {128000, 2, 96000, 16000, true},    {128000, 2, 96001, 16000, false},
        {320000, 2, 44100, 16000, false},   {319999, 2, 44100, 16000, true},
        {0, 2, 44100, 16000, false},        {0xFFFFFFFF, 2, 44100, 16000, false},
        {128000, 2, 44100, 40000, false},   {128000, 2, 44100, 39999, true},
        {128000, 2, 44100, 0, false},       {128000, 2, 0xFFFFFFFF, 16000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.MaxBitRate << " " << c.Channels << " " << c.SampleRate << " " << c.ByteRate);
        const Loaded l = Load(AsfHeader(
            {FileProperties(c.MaxBitRate), StreamProperties(c.Channels, c.SampleRate, c.ByteRate)}));
        EXPECT_TRUE(l.Result);
        EXPECT_EQ(l.Wma.Valid, c.Valid);
        if (!c.Valid) {
            EXPECT_EQ(l.Wma.FileSize, 0);
            EXPECT_EQ(l.Wma.SampleRate, 0);
            EXPECT_EQ(l.Wma.Duration, 0.0);
        }
    }
}

// Valid needs both a file properties and a stream properties object; an empty child list still
// loads without error.
TEST(WMAfile, NoStreamOrFilePropertiesIsNotValid) {
    EXPECT_FALSE(Load(AsfHeader({FileProperties(128000)})).Wma.Valid);
    EXPECT_FALSE(Load(AsfHeader({StreamProperties(2, 44100, 16000)})).Wma.Valid);
    EXPECT_TRUE(Load(AsfHeader({})).Result);
}

// Each stream properties object replaces the one before, so the implausible first one leaves no
// trace. 8000 bytes/s gives 64 kbit/s.
TEST(WMAfile, LastStreamPropertiesWins) {
    const Loaded l = Load(AsfHeader(
        {StreamProperties(6, 48000, 99999), FileProperties(128000), StreamProperties(1, 22050, 8000)}));
    ASSERT_TRUE(l.Wma.Valid);
    EXPECT_EQ(l.Wma.Channels, 1);
    EXPECT_EQ(l.Wma.SampleRate, 22050);
    EXPECT_EQ(l.Wma.BitRate, 64);
}

TEST(WMAfile, ContentDescription) {
    const Loaded l = Load(PlausibleAsf(
        {ContentDescription(u"  The Title ", u"The Author", u"(c) Someone", u"A comment\t", u"PG")}));
    ASSERT_TRUE(l.Wma.Valid);
    EXPECT_EQ(l.Wma.Title, "The Title");
    EXPECT_EQ(l.Wma.Artist, "The Author");
    EXPECT_EQ(l.Wma.Comment, "A comment");
    EXPECT_EQ(l.Wma.Album, "");
}

// UTF-16 texts become UTF-8. A surrogate pair becomes one four-byte character; an unpaired
// surrogate becomes U+FFFD.
TEST(WMAfile, TextsAreUtf8) {
    // e acute, a CJK letter, a surrogate pair (G clef), an unpaired surrogate.
    const std::u16string title = u"Caf\u00e9 \u97f3 \U0001D11E";
    std::u16string broken = u"x";
    broken += char16_t{0xD800};
    broken += u"y";
    const Loaded l = Load(PlausibleAsf({ContentDescription(title, broken, u"", u"", u"")}));
    ASSERT_TRUE(l.Wma.Valid);
    EXPECT_EQ(l.Wma.Title, "Caf\xC3\xA9 \xE9\x9F\xB3 \xF0\x9D\x84\x9E");
    EXPECT_EQ(l.Wma.Artist, "x\xEF\xBF\xBDy");
}

// Texts are cut to 250 characters, but the whole 300-character title is still consumed, so the
// author and description after it are read from the right place.
TEST(WMAfile, LongTextsAreCutAndTheNextTextStillRead) {
    const std::u16string longTitle(300, u'a');
    const Loaded l = Load(PlausibleAsf({ContentDescription(longTitle, u"Author", u"", u"Desc", u"")}));
    ASSERT_TRUE(l.Wma.Valid);
    EXPECT_EQ(l.Wma.Title, std::string(250, 'a'));
    EXPECT_EQ(l.Wma.Artist, "Author");
    EXPECT_EQ(l.Wma.Comment, "Desc");
}

// Extended descriptors override the plain content description, here the title and author. Names
// match regardless of letter case and surrounding whitespace, and the byte-array picture is passed
// over. WM/Track's DWORD 9 takes precedence over WM/TrackNumber's "11".
TEST(WMAfile, ExtendedContentDescription) {
    Bytes dword;
    AppendLE(dword, 9, 4);
    const Loaded l = Load(PlausibleAsf({
        ContentDescription(u"Old title", u"Author", u"", u"", u""),
        ExtendedContentDescription({
            StringDescriptor(u"WM/AlbumTitle", u"The Album"),
            StringDescriptor(u"wm/genre", u"Jazz"),
            {u"WM/Track", 3, dword},  // a DWORD number, taken before WM/TrackNumber
            StringDescriptor(u"WM/TrackNumber", u"11"),
            StringDescriptor(u" WM/Year\t", u"1999"),
            StringDescriptor(u"WM/Title", u"New title"),
            StringDescriptor(u"WM/Description", u"Desc"),
            {u"WM/Picture", 1, Bytes(500, 0xEE)},
            StringDescriptor(u"WM/Author", u"Ext author"),
        }),
    }));
    ASSERT_TRUE(l.Wma.Valid);
    EXPECT_EQ(l.Wma.Title, "New title");
    EXPECT_EQ(l.Wma.Artist, "Ext author");
    EXPECT_EQ(l.Wma.Album, "The Album");
    EXPECT_EQ(l.Wma.Genre, "Jazz");
    EXPECT_EQ(l.Wma.Year, "1999");
    EXPECT_EQ(l.Wma.Comment, "Desc");
    EXPECT_EQ(l.Wma.Track, 9);
}

TEST(WMAfile, TrackFromWMTrackThenWMTrackNumber) {
    // Builds a WM/TrackNumber descriptor with a chosen value type and a little-endian value of
    // size bytes, so wrong sizes can be tried. In this file type 1 is a byte array, 3 a DWORD, 4 a
    // QWORD and 5 a WORD.
    auto number = [](uint16_t type, uint64_t value, int size) {
        Bytes b;
        AppendLE(b, value, size);
        return AsfDescriptor{u"WM/TrackNumber", type, b};
    };
    struct Case {
        const char* Name;
        std::vector<AsfDescriptor> Descriptors;
        int32_t Track;
    };
    const Case cases[] = {
        {"text", {StringDescriptor(u"WM/TrackNumber", u"7/12")}, 7},
        {"DWORD", {number(3, 12, 4)}, 12},
        {"WORD", {number(5, 4, 2)}, 4},
        {"QWORD", {number(4, 15, 8)}, 15},
        {"QWORD past 32 bits", {number(4, 1ull << 40, 8)}, 0},
        // A number value of the wrong size and a byte array are not read.
        {"DWORD of 2 bytes", {number(3, 12, 2)}, 0},
        {"byte array", {number(1, 12, 4)}, 0},
        // WM/Track wins when it gives a number; its 0 or blank lets WM/TrackNumber in.
        {"both", {StringDescriptor(u"WM/Track", u"3"), StringDescriptor(u"WM/TrackNumber", u"8")}, 3},
        {"WM/Track 0", {StringDescriptor(u"WM/Track", u"0"), number(3, 8, 4)}, 8},
        {"WM/Track blank",
         {StringDescriptor(u"WM/Track", u" "), StringDescriptor(u"wm/tracknumber", u"05")},
         5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<AsfDescriptor> all = c.Descriptors;
        // The album after the track value shows that skipping or rejecting that value keeps the
        // descriptor walk aligned.
        all.push_back(StringDescriptor(u"WM/AlbumTitle", u"After"));  // the walk goes on past the value
        const Loaded l = Load(PlausibleAsf({ExtendedContentDescription(all)}));
        ASSERT_TRUE(l.Wma.Valid);
        EXPECT_EQ(l.Wma.Track, c.Track);
        EXPECT_EQ(l.Wma.Album, "After");
    }
    Bytes year;
    AppendLE(year, 2005, 4);
    // A DWORD year becomes its decimal text.
    const Loaded l = Load(PlausibleAsf({ExtendedContentDescription({{u"WM/Year", 3, year}})}));
    EXPECT_EQ(l.Wma.Year, "2005");
}

// TextToTrack trims the text and takes a leading signed number, stopping at a slash. No digits, a
// lone sign or an overflow give 0, while "-2" gives -2. Each text also goes through a WM/Track
// descriptor, showing the loader reads it the same way.
TEST(WMAfile, TrackTexts) {
    const std::pair<std::u16string, int32_t> cases[] = {
        {u"07", 7},    {u"7", 7}, {u"7/12", 7},        {u"", 0},  {u"/3", 0},
        {u" 12 ", 12}, {u"x", 0}, {u"99999999999", 0}, {u"-", 0}, {u"-2", -2},
    };
    for (const auto& [text, track] : cases) {
        EXPECT_EQ(TextToTrack(text), track);
        const Loaded l =
            Load(PlausibleAsf({ExtendedContentDescription({StringDescriptor(u"WM/Track", text)})}));
        ASSERT_TRUE(l.Wma.Valid);
        EXPECT_EQ(l.Wma.Track, track);
    }
}

// ReadAsfText reads the given byte count as UTF-16 and consumes all of it, though it keeps at most
// 250 characters: the 520-byte text leaves the stream at its end. With no bytes left it returns
// false.
TEST(WMAfile, ReadAsfText) {
    Bytes bytes = Utf16(u"Hello", false);
    Append(bytes, Utf16(std::u16string(260, u'b'), false));
    TMemoryStream s(bytes.data(), bytes.size());
    std::u16string text;
    ASSERT_TRUE(ReadAsfText(s, 10, text));
    EXPECT_EQ(text, u"Hello");
    ASSERT_TRUE(ReadAsfText(s, 520, text));
    EXPECT_EQ(text, std::u16string(250, u'b'));
    EXPECT_EQ(s.tellg(), static_cast<std::streamoff>(bytes.size()));
    EXPECT_FALSE(ReadAsfText(s, 2, text));
    // An odd length keeps the whole characters and skips the odd byte.
    TMemoryStream t(bytes.data(), bytes.size());
    // Five bytes give two characters; the odd fifth byte is consumed too, leaving the stream at 5.
    ASSERT_TRUE(ReadAsfText(t, 5, text));
    EXPECT_EQ(text, u"He");
    EXPECT_EQ(t.tellg(), 5);
}

// Bytes that form no ASF header are no error: Result true, Valid false.
TEST(WMAfile, NotAnAsfFile) {
    Bytes file(5000, 0x42);
    const Loaded l = Load(file);
    EXPECT_TRUE(l.Result);
    EXPECT_FALSE(l.Wma.Valid);
}

// Damaged headers end the walk as failed: LoadFile false, Valid false, nothing filled.
TEST(WMAfile, DamagedHeaders) {
    const Bytes good = PlausibleAsf();
    std::vector<std::pair<std::string, Bytes>> cases;
    // Ten bytes are shorter than the 16-byte header GUID. Sixteen hold only the GUID, and 27 stop
    // inside the size, count and reserved fields of the 30-byte header object.
    cases.push_back({"ten bytes", Bytes(good.begin(), good.begin() + 10)});
    cases.push_back({"only the header GUID", Bytes(good.begin(), good.begin() + 16)});
    cases.push_back({"cut inside the header fields", Bytes(good.begin(), good.begin() + 27)});
    cases.push_back({"cut inside a child", Bytes(good.begin(), good.end() - 10)});
    cases.push_back({"65535 children claimed",
                     AsfHeader({FileProperties(128000), StreamProperties(2, 44100, 16000)}, 65535)});
    // Child sizes 0 and 23 are below the 24 bytes of an object's GUID and size, so the walk cannot
    // step past such a child.
    cases.push_back({"a child of size 0", AsfHeader({FileProperties(128000), AsfObject(kAsfOther, {}, 0),
                                                     StreamProperties(2, 44100, 16000)})});
    cases.push_back(
        {"a child of size 23", AsfHeader({FileProperties(128000), AsfObject(kAsfOther, Bytes(10, 0), 23),
                                          StreamProperties(2, 44100, 16000)})});
    cases.push_back({"the last child reaches past the end",
                     AsfHeader({FileProperties(128000), StreamProperties(2, 44100, 16000),
                                AsfObject(kAsfOther, Bytes(10, 0), 1000)})});
    cases.push_back(
        {"a known child shorter than its fields",
         AsfHeader({AsfObject(kAsfFileProperties, Bytes(40, 0)), StreamProperties(2, 44100, 16000)})});
    {
        // The title claims 4000 bytes; the object holds far fewer, the file has them.
        Bytes cd = ContentDescription(u"T", u"", u"", u"", u"");
        // Bytes 24 and 25 follow the 24-byte object header and hold the title length,
        // little-endian: 0x0FA0 = 4000. The file is padded to 10000 bytes, so only the object's
        // own size can stop the read.
        cd[24] = 0xA0;
        cd[25] = 0x0F;
        Bytes file = PlausibleAsf({cd});
        PadTo(file, 10000);
        cases.push_back({"a text longer than its object", file});
    }
    {
        Bytes ext = ExtendedContentDescription({StringDescriptor(u"WM/Genre", u"Rock")});
        // The descriptor count is overwritten; the padding of 0x01 bytes means the file does not
        // run out first.
        ext[24] = 0xFF;  // 65535 descriptors claimed
        ext[25] = 0xFF;
        Bytes file = PlausibleAsf({ext});
        PadTo(file, 100000, 0x01);
        cases.push_back({"65535 descriptors claimed", file});
    }
    // Every damaged case must fail the load, leave Valid false, and fill in no title or duration.
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        const Loaded l = Load(bytes);
        EXPECT_FALSE(l.Result);
        EXPECT_FALSE(l.Wma.Valid);
        EXPECT_EQ(l.Wma.Title, "");
        EXPECT_EQ(l.Wma.Duration, 0.0);
    }
}

TEST(WMAfile, NegativeChildCountMeansNoChildren) {
    // 0x80000000 as a child count is taken as negative and so as no children. No properties are
    // found: Result true, Valid false.
    Bytes file = AsfHeader({FileProperties(128000), StreamProperties(2, 44100, 16000)}, 0x80000000);
    const Loaded l = Load(file);
    EXPECT_TRUE(l.Result);
    EXPECT_FALSE(l.Wma.Valid);
}

// Children of an unknown GUID, with or without a body, are passed over by their declared size, and
// the known ones after them are still read.
TEST(WMAfile, UnknownChildrenAreSkippedBySize) {
    const Loaded l = Load(AsfHeader({AsfObject(kAsfOther, Bytes(300, 0xFF)), FileProperties(128000),
                                     AsfObject(kAsfOther, {}), StreamProperties(2, 44100, 16000)}));
    EXPECT_TRUE(l.Result);
    EXPECT_TRUE(l.Wma.Valid);
}

TEST(WMAfile, LoadFile) {
    TempDir dir;
    Bytes bytes = PlausibleAsf({ContentDescription(u"On disk", u"", u"", u"", u"")});
    PadTo(bytes, 64000);
    const std::string path = dir.File("song.wma", bytes);
    // AudioFileLoadCount must rise by exactly one for this load.
    const int64_t before = AudioFileLoadCount();
    TWMAfile wma;
    EXPECT_TRUE(wma.LoadFile(path));
    EXPECT_EQ(AudioFileLoadCount(), before + 1);
    EXPECT_TRUE(wma.Valid);
    EXPECT_EQ(wma.Title, "On disk");
    EXPECT_EQ(wma.FileSize, 64000);
    // 64,000 bytes × 8 / 128,000 bit/s = 4 s.
    EXPECT_DOUBLE_EQ(wma.Duration, 4.0);

    // A failed load clears what an earlier one set.
    EXPECT_FALSE(wma.LoadFile(dir.Path("missing.wma")));
    // The failed load resets the fields the successful one filled.
    EXPECT_FALSE(wma.Valid);
    EXPECT_EQ(wma.Title, "");
    // The empty name is the temporary folder itself; the ten-byte and empty files fail the header
    // read.
    EXPECT_FALSE(wma.LoadFile(dir.Path("")));
    EXPECT_FALSE(wma.LoadFile(dir.File("ten.wma", Bytes(bytes.begin(), bytes.begin() + 10))));
    EXPECT_FALSE(wma.Valid);
    EXPECT_FALSE(wma.LoadFile(dir.File("empty.wma", {})));

    FileData data;
    // ReadAsfHeader fills FileData with raw values: the title keeps its UTF-16 terminating zero,
    // where TWMAfile::Title does not.
    EXPECT_TRUE(ReadAsfHeader(path, data));
    EXPECT_EQ(data.MaxBitRate, 128000);
    EXPECT_EQ(data.Tags.Title, std::u16string(u"On disk") + char16_t{0});
}

}  // namespace
}  // namespace velmora
