/*
 * Tests the standard-library conversions of text/TextCodec.h and the ICU parts of text/Text.h
 * against fixed inputs. The inputs cover number parsing at the ends of its range, trimming, ASCII
 * and Unicode case, UTF-8 and UTF-16 validity, Windows-1252 both ways, and spelling in Latin. The
 * table-driven tests stream each input into the failure message, so a failing case names itself.
 * The round trips check that the decoders and encoders give back the exact bytes they were fed.
 */
#include "text/Text.h"

#include <gtest/gtest.h>

#include "text/Transliterate.h"

#include <cstdint>
#include <string>
#include <vector>

namespace velmora {
namespace {

TEST(Text, ParseInt32) {
    EXPECT_EQ(ParseInt32("2003"), 2003);
    EXPECT_EQ(ParseInt32("03"), 3);
    EXPECT_EQ(ParseInt32("-7"), -7);
    EXPECT_EQ(ParseInt32("+7"), 7);
    EXPECT_EQ(ParseInt32("2147483647"), 2147483647);
    // This is reachable only because ParseInt64 gathers the digits as a negative number.
    EXPECT_EQ(ParseInt32("-2147483648"), INT32_MIN);
    // ParseInt64 accepts this, but it is one past INT32_MAX, so ParseInt32 refuses it. " 7" fails
    // because blanks are not skipped, and "+-7" fails because only one sign is removed, which
    // leaves '-' to be read as a digit.
    EXPECT_FALSE(ParseInt32("2147483648"));
    EXPECT_FALSE(ParseInt32(""));
    EXPECT_FALSE(ParseInt32("-"));
    EXPECT_FALSE(ParseInt32("n/a"));
    EXPECT_FALSE(ParseInt32("7/12"));
    EXPECT_FALSE(ParseInt32(" 7"));
    EXPECT_FALSE(ParseInt32("99999999999999999999"));
    EXPECT_FALSE(ParseInt32("+-7"));
    EXPECT_EQ(ParseInt32Or("x", -1), -1);
}

// With the last digit 9, the value so far is -922337203685477580. The limit is (INT64_MIN + 9) /
// 10, which truncates to -922337203685477579. The value is below the limit, so the text is
// refused; with 8 the limit is -922337203685477580 and the text passes. The unsigned
// 9223372036854775808 does reach INT64_MIN, but it is refused because negating it would overflow.
TEST(Text, ParseInt64AtTheEndsOfItsRange) {
    EXPECT_EQ(ParseInt64("9223372036854775807"), INT64_MAX);
    EXPECT_EQ(ParseInt64("-9223372036854775808"), INT64_MIN);
    EXPECT_FALSE(ParseInt64("9223372036854775808"));
    EXPECT_FALSE(ParseInt64("-9223372036854775809"));
    // "-0" takes the negative path and leaves the value at 0.
    EXPECT_EQ(ParseInt64("-0"), 0);
}

// Leading blanks are skipped and reading stops at the first byte that is not a digit, so a sign
// gives 0. A number past INT32_MAX gives 0 rather than being clamped.
TEST(Text, LeadingNumber) {
    const std::pair<const char*, int32_t> cases[] = {
        {"3/12", 3}, {"07", 7}, {"  12 of 13", 12},        {"", 0},           {"/3", 0},
        {"x1", 0},   {"-3", 0}, {"2147483647", INT32_MAX}, {"2147483648", 0},
    };
    for (const auto& [text, number] : cases) EXPECT_EQ(LeadingNumber(text), number) << text;
}

TEST(Text, Trimming) {
    // The length 11 keeps the leading NUL in the string. The NUL, tab, CR, LF and 0x1f are all of
    // code 32 or less, so all of them go.
    EXPECT_EQ(TrimControl(std::string("\0 \t x y \r\n\x1f", 11)), "x y");
    EXPECT_EQ(TrimWhite("  a b \r\n"), "a b");
    // TrimWhite knows only the six ASCII white-space bytes, so it keeps 0x01.
    EXPECT_EQ(TrimWhite("\x01 a \x01"), "\x01 a \x01");
    EXPECT_EQ(ControlTrimmedStart(" \x01 a "), "a ");
    EXPECT_EQ(ControlTrimmedEnd(" a \x01"), " a");
    // The bytes are compared unsigned, so 0xC3 and 0xA9 are above 32.
    EXPECT_EQ(ControlTrimmed("\xc3\xa9 "), "\xc3\xa9");  // bytes above 127 stay
}

TEST(Text, AsciiCase) {
    EXPECT_EQ(AsciiLower("SONG.Mp3 \xc3\x89"), "song.mp3 \xc3\x89");
    EXPECT_EQ(AsciiUpper("wm/TrackNumber \xc3\xa9"), "WM/TRACKNUMBER \xc3\xa9");
}

TEST(Text, CaseInsensitiveComparison) {
    EXPECT_EQ(FoldCase("SONG.MP3"), FoldCase("song.mp3"));
    EXPECT_EQ(FoldCase("\u00c9TOILE"), FoldCase("\u00e9toile"));
    // Full folding turns ß into "ss", so the two texts fold to the same length.
    EXPECT_EQ(FoldCase("Stra\u00dfe"), FoldCase("STRASSE"));
    // At secondary strength, case alone makes no difference.
    EXPECT_EQ(CompareTextLocale("Apple", "apple"), 0);
    EXPECT_LT(CompareTextLocale("apple", "Banana"), 0);
    EXPECT_GT(CompareTextLocale("cherry", "Banana"), 0);
    // The collator compares characters, and '1' sorts before '9'.
    EXPECT_LT(CompareTextLocale("10", "9"), 0);  // as text
}

TEST(Text, FoldingKeepsBytesThatAreNotUtf8) {
    // Only the valid runs are folded; 0xFF stays between the folded É pair.
    EXPECT_EQ(FoldCase("\xc3\x89T\xff\xc3\x89"), "\xc3\xa9t\xff\xc3\xa9");
    // Different invalid bytes must not fold together.
    EXPECT_NE(FoldCase("a\xfe"), FoldCase("a\xff"));
    // Simple folding maps one code point to one, so positions stay comparable.
    EXPECT_EQ(FoldedCodePoints("A\u00df\xff"), (std::vector<int32_t>{'a', 0xDF, 0xDCFF}));
}

// \xc0 fails because a lead byte below 0xC2 starts nothing. \xe0\x80\xaf decodes to 0x2F, which is
// below 0x800. \xed\xa0\x80 gives 0xD800, and \xf4\x90\x80\x80 gives 0x110000. \xe2\x82 needs 3
// bytes but only 2 remain.
TEST(Text, Utf8SequencesAndTheirValidity) {
    struct Case {
        std::string text;
        bool valid;
    } cases[] = {
        {"plain", true},
        {"\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb5", true},  // é € 🎵
        {"\xc0\xaf", false},                             // overlong "/"
        {"\xe0\x80\xaf", false},                         // overlong, three bytes
        {"\xed\xa0\x80", false},                         // a surrogate
        {"\xf4\x90\x80\x80", false},                     // past U+10FFFF
        {"\xe2\x82", false},                             // cut short
        {"\x80", false},                                 // a lone continuation byte
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsValidUtf8(c.text), c.valid) << c.text;
        // Every text, valid or not, comes back byte for byte through code points.
        EXPECT_EQ(EncodeUtf8Escaped(DecodeUtf8Escaped(c.text)), c.text);
    }
    char32_t cp = 0;
    EXPECT_EQ(Utf8SequenceLength("\xf0\x9f\x8e\xb5", 0, &cp), 4u);
    // F0 9F 8E B5 gives (0 << 18) | (0x1F << 12) | (0x0E << 6) | 0x35 = 0x1F3B5.
    EXPECT_EQ(cp, U'\U0001F3B5');
}

TEST(Text, Utf16) {
    EXPECT_EQ(Utf16ToUtf8(u"Bj\u00f8rk \u2019 \U0001F3B5"), "Bj\u00f8rk \u2019 \U0001F3B5");
    // A high surrogate followed by 'x' has no partner, so it alone becomes U+FFFD.
    EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t{0xD800}) + u"x"), "\uFFFDx");
    EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t{0xDC00})), "\uFFFD");
    EXPECT_EQ(Utf8ToUtf16("Bj\u00f8rk \u2019 \U0001F3B5"), u"Bj\u00f8rk \u2019 \U0001F3B5");
    // The literal is split because "\xffb" would read as one longer hex escape. The trailing \xc3
    // is cut short, so it also becomes U+FFFD.
    EXPECT_EQ(Utf8ToUtf16("a\xff"
                          "b\xc3"),
              u"a\uFFFDb\uFFFD");
}

// Bytes 0x80..0x9F round-trip through the table search in Windows1252ByteOf, the five unassigned
// ones included.
TEST(Text, EveryWindows1252ByteComesBackFromUtf8) {
    for (int byte = 0; byte < 256; ++byte) {
        const std::string one(1, static_cast<char>(byte));
        const std::string utf8 = Windows1252ToUtf8(one);
        EXPECT_TRUE(IsValidUtf8(utf8)) << byte;
        EXPECT_TRUE(FitsWindows1252(utf8)) << byte;
        EXPECT_EQ(Utf8ToWindows1252(utf8), one) << byte;
    }
}

// U+0080 is neither in 0xA0..0xFF nor in the table, where byte 0x80 is €, so it becomes '?'. The
// emoji is one code point, so it becomes one '?'. A literal like "\x93" "A" is split so that 'A'
// is not taken into the hex escape.
TEST(Text, Windows1252) {
    struct Case {
        const char* utf8;
        std::string bytes;  // as Windows-1252 holds it
        bool fits;
    } cases[] = {
        {"Bj\u00f8rk", "Bj\xf8rk", true},
        {"Don\u2019t Stop", "Don\x92t Stop", true},
        {"\u201cA\u201d \u2013 \u2026 \u20ac \u2122 \u0152",
         "\x93"
         "A\x94 \x96 \x85 \x80 \x99 \x8c",
         true},
        {"\u0081\u008d\u008f\u0090\u009d", "\x81\x8d\x8f\x90\x9d", true},  // the five unassigned codes
        {"\u0080", "?", false},                                            // a C1 control 1252 replaced
        {"\u4e2d\u6587", "??", false},
        {"\u0141\u00f3d\u017a",
         "?\xf3"
         "d?",
         false},  // no best-fit "L", "z"
        {"\U0001F3B5 x", "? x", false},
        {"bad \xff", "bad ?", false},
        {"", "", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utf8ToWindows1252(c.utf8), c.bytes) << c.utf8;
        EXPECT_EQ(FitsWindows1252(c.utf8), c.fits) << c.utf8;
        // The reverse is checked only when the text fits, because '?' loses the character it
        // replaced.
        if (c.fits) {
            EXPECT_EQ(Windows1252ToUtf8(c.bytes), c.utf8);
        }
    }
}

// The Latin spellings both builds give: ICU's on Linux, the table of the
// Windows build (which has no ICU) there. Other scripts are left to ICU alone.
TEST(Text, TransliterationOfTheScriptsSongNamesUse) {
    const std::pair<const char*, const char*> cases[] = {
        {"\u041a\u0438\u043d\u043e", "Kino"},                         // Кино
        {"\u0416\u0423\u041a \u0449\u0443\u043a\u0430", "ZUK suka"},  // ЖУК щука
        {"\u041e\u0431\u044a\u0451\u043c", "Ob\"em"},                 // Объём
        {"\u0419\u043e\u0434 \u0411\u0435\u043b\u0430\u0440\u0443\u0441\u044c", "Jod Belarus'"},
        {"\u041a\u0438\u0457\u0432 \u0490\u0430\u043d\u043e\u043a", "Kiiv Ganok"},  // Київ Ґанок
        {"\u039c\u03bf\u03c5\u03c3\u03b9\u03ba\u03ae", "Mousike"},                  // Μουσική
        {"\u0398\u03ad\u03bc\u03b1 \u0398\u0395\u039c\u0391", "Thema THEMA"},
        {"\u0386\u03b3\u03b3\u03b5\u03bb\u03bf\u03c2", "Angelos"},  // Άγγελος
        {"\u03a3\u03c6\u03af\u03b3\u03be", "Sphinx"},               // Σφίγξ
        {"\u0397\u03cd\u03c1\u03b1 \u0398 \u03b1", "Eyra TH a"},    // Ηύρα Θ α
        {"\u1f19\u03bb\u03bb\u03ac\u03c2 \u1fe5", "Hellas rh"},     // Ἑλλάς ῥ
        {"\u0142\u0151\u0219\u01c6\u0149", "losdz'n"},              // łőșǆŉ
    };
    for (const auto& [text, latin] : cases) EXPECT_EQ(TransliterateToLatin(text), latin) << text;
    // Only the characters Windows-1252 lacks are spelled anew.
    EXPECT_EQ(LatinForWindows1252("Caf\u00e9 \u041a\u0438\u043d\u043e"), "Caf\u00e9 Kino");
}

}  // namespace
}  // namespace velmora
