/*
 * Checks accent stripping and two path helpers. StripAccents is compared, code point by code
 * point, with an expected table for U+00A0..U+00FF, then tried on mixed examples and at its length
 * limit. FolderPart and ExtensionUpper are tried on a few paths.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/CatalogueText.h"

namespace velmora {
namespace {

// Encodes a code point in UTF-8: one byte below 0x80, otherwise two bytes, which covers code
// points up to 0x7FF. For example, 0xE9 gives 0xC0|3 = 0xC3 followed by 0x80|0x29 = 0xA9.
std::string Utf8(uint32_t cp) {
    std::string s;
    if (cp < 0x80) {
        s.push_back(static_cast<char>(cp));
    } else {
        s.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
    return s;
}

TEST(StripAccents, EveryCodePointOfTheLatin1BlockFollowsTheTable) {
    // Expected replacement for U+00A0..U+00FF; 0 keeps the character.
    const char* table =
        // A0..AF
        "\0\0c\0\0\0\0s\0\0\0\0\0\0\0\0"
        // B0..BF
        "\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0"
        // C0..CF
        "AAAAAA\0CEEEEIIII"
        // D0..DF
        "\0NOOOOOxoUUUUY\0B"
        // E0..EF
        "aaaaaaaceeeeiiii"
        // F0..FF
        "dnooooo\0\0uuuuypy";
    for (uint32_t cp = 0xA0; cp <= 0xFF; ++cp) {
        std::string text = Utf8(cp);
        StripAccents(text);
        // The table's first entry is U+00A0, so cp - 0xA0 picks the entry. A 0 byte means the text
        // must come back unchanged.
        const char expected = table[cp - 0xA0];
        if (expected)
            EXPECT_EQ(text, std::string(1, expected)) << std::hex << cp;
        else
            EXPECT_EQ(text, Utf8(cp)) << std::hex << cp;
    }
}

TEST(StripAccents, Examples) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"Caf\u00e9 Noir", "Cafe Noir"},
        {"\u00c9toile", "Etoile"},
        {"Fianc\u00e9", "Fiance"},
        {"S\u00f6ng.mp3", "Song.mp3"},
        {"Stra\u00dfe", "StraBe"},
        {"\u00c6on \u00d8re \u00f8", "\u00c6on ore \u00f8"},
        {"plain ASCII | 'quotes'", "plain ASCII | 'quotes'"},
        {"\u20ac and \u4e2d stay", "\u20ac and \u4e2d stay"},
        {"bad \xff byte \xc3", "bad \xff byte \xc3"},
        {"", ""},
    };
    // The cases include bytes that are not valid UTF-8 and characters outside Latin-1, and both
    // must pass through untouched.
    for (const Case& c : cases) {
        std::string text = c.in;
        StripAccents(text);
        EXPECT_EQ(text, c.out) << c.in;
    }
}

TEST(StripAccents, TextsOfMoreThan100000CharactersStayAsTheyAre) {
    // The limit counts characters, not bytes. 99999 characters plus one two-byte character is
    // exactly 100000, so the text is still stripped; one character more and nothing changes.
    std::string atLimit(99999, 'x');
    atLimit += "\u00e9";  // 100000 characters, 100001 bytes
    std::string text = atLimit;
    StripAccents(text);
    EXPECT_EQ(text.back(), 'e');

    std::string over = atLimit + "x";
    text = over;
    StripAccents(text);
    EXPECT_EQ(text, over);
}

TEST(Text, PathParts) {
    // FolderPart drops the last slash and everything after it, giving an empty string when there
    // is no slash. ExtensionUpper looks only at the last dot in the final name, so the dot in
    // "/a.b" is ignored.
    EXPECT_EQ(FolderPart("/a/b/c.mp3"), "/a/b");
    EXPECT_EQ(FolderPart("c.mp3"), "");
    EXPECT_EQ(ExtensionUpper("/a.b/song.Mp3"), ".MP3");
    EXPECT_EQ(ExtensionUpper("/a.b/song"), "");
    EXPECT_EQ(ExtensionUpper("song.mp3.txt"), ".TXT");
}

}  // namespace
}  // namespace velmora
