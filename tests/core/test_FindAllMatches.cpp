/*
 * Tests FindAllMatches, which appends every non-empty match of a pattern (optionally followed by
 * its capture groups) to a list and can remove entries matching an exclude pattern, and
 * TCatalogue::M3uEntries, which picks song entries out of play list text. The FindAllMatches cases
 * pin down each modifier bit, how the play list pattern cuts runs, and that huge inputs without an
 * entry still finish quickly. The M3uEntries cases cover line-end styles, comments, blanks, a byte
 * order mark and both text encodings. A random comparison checks that its plain scan returns
 * exactly what the pattern search returns once each match is trimmed.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "FindAllMatches.h"
#include "core/Catalogue.h"
#include "core/CatalogueText.h"

namespace velmora {
namespace {

using Strings = std::vector<std::string>;

// The play list pattern as the import has always written it: only a carriage return ends a run.
const char* kCrOnlyPattern = "[^\\r/\\\\]*(\\.mp3|\\.wma)";

// Each modifier is paired with a case without it. Without RegexGreedy, "<.+>" stops at the first
// ">" and yields two matches. Without RegexMultiLine, "^" matches only at the text start, and
// without RegexDotAll, "." skips a line feed. RegexExtended ignores blanks and "#" comments in the
// pattern.
TEST(FindAllMatches, ModifierBits) {
    struct Case {
        const char* pattern;
        const char* text;
        unsigned modifiers;
        Strings expected;
    } cases[] = {
        {"a.c", "ABC abc", 0, {"abc"}},
        {"a.c", "ABC abc", RegexCaseInsensitive, {"ABC", "abc"}},
        {"^x", "x1\nx2", RegexGreedy, {"x"}},
        {"^x", "x1\nx2", RegexGreedy | RegexMultiLine, {"x", "x"}},
        {"a.b", "a\nb", RegexGreedy, {}},
        {"a.b", "a\nb", RegexGreedy | RegexDotAll, {"a\nb"}},
        {"<.+>", "<a><b>", RegexGreedy, {"<a><b>"}},
        {"<.+>", "<a><b>", 0, {"<a>", "<b>"}},
        {"a b # comment", "ab a b", RegexGreedy | RegexExtended, {"ab"}},
        {"a b", "ab a b", RegexGreedy, {"a b"}},
    };
    for (const Case& c : cases) {
        Strings list;
        const bool found = FindAllMatches(c.pattern, c.text, list, false, c.modifiers);
        EXPECT_EQ(found, !c.expected.empty()) << c.pattern;
        EXPECT_EQ(list, c.expected) << c.pattern << " / " << c.modifiers;
    }
}

// In "b=" the value group is empty, so listing stops there: "b" is listed, but neither the empty
// value nor the ";" group after it is.
TEST(FindAllMatches, GroupsStopBeforeTheFirstEmptyOne) {
    Strings list;
    EXPECT_TRUE(FindAllMatches("(\\w+)=(\\w*)(;?)", "a=1; b=", list, true, RegexGreedy));
    EXPECT_EQ(list, (Strings{"a=1;", "a", "1", ";", "b=", "b"}));
}

// "x*" also matches empty at "a" and "b"; those are not listed, and the search must still step
// past them.
TEST(FindAllMatches, EmptyMatchesAreNotListedAndDoNotLoop) {
    Strings list;
    EXPECT_TRUE(FindAllMatches("x*", "axxb", list, false, RegexGreedy));
    EXPECT_EQ(list, Strings{"xx"});
}

// The exclude pattern applies to the whole list, so "old.tmp", already present before the call,
// goes along with "skip.tmp".
TEST(FindAllMatches, ExcludeRemovesEarlierEntriesToo) {
    Strings list{"keep.mp3", "old.tmp"};
    EXPECT_TRUE(
        FindAllMatches("\\w+\\.\\w+", "new.mp3 skip.tmp last.wma", list, false, RegexGreedy, "\\.tmp$"));
    EXPECT_EQ(list, (Strings{"keep.mp3", "new.mp3", "last.wma"}));
}

TEST(FindAllMatches, NoMatchAnswersFalseAndLeavesTheList) {
    Strings list{"before"};
    EXPECT_FALSE(FindAllMatches("zzz", "abc", list, false, RegexGreedy));
    EXPECT_EQ(list, Strings{"before"});
}

TEST(FindAllMatches, APatternErrorIsAnError) {
    Strings list;
    EXPECT_THROW(FindAllMatches("(unclosed", "text", list, false, RegexGreedy), TRegexError);
    EXPECT_THROW(FindAllMatches("ok", "text", list, false, RegexGreedy, "[bad"), TRegexError);
}

// The pattern stops only at "\r", "/" and "\\", so the "\n" after each "\r" begins the next run,
// hence "\nSong.mp3". The first two entries start after their last folder separator.
TEST(FindAllMatches, PlayListPatternTakesTheLeftmostLongestRun) {
    Strings list;
    // Windows line ends: each entry stands alone, folders cut off.
    FindAllMatches(kCrOnlyPattern, "C:\\Music\\Artist\\Song.MP3\r\n../x/Song.wma\r\nSong.mp3\r\n", list,
                   false, 13);
    EXPECT_EQ(list, (Strings{"Song.MP3", "Song.wma", "\nSong.mp3"}));

    // A run goes on to the last ".mp3" in it.
    list.clear();
    // Greedy matching carries the run on to the last ".mp3", so both names come out as one match.
    FindAllMatches(kCrOnlyPattern, "a.mp3 b.mp3 tail", list, false, 13);
    EXPECT_EQ(list, Strings{"a.mp3 b.mp3"});

    // Line feeds alone do not end a run: bare entries run together.
    list.clear();
    FindAllMatches(kCrOnlyPattern, "One.mp3\nTwo.mp3\n../d/Three.mp3\n", list, false, 13);
    EXPECT_EQ(list, (Strings{"One.mp3\nTwo.mp3", "Three.mp3"}));
}

// Four mebibytes of "a" before a single "\r\n": a run with no extension must fail fast, and the
// one entry still starts with "\n" as above.
TEST(FindAllMatches, LongRunsWithoutAnEntryFinishQuickly) {
    // Several megabytes without a separator or an entry; the interpreter would
    // backtrack quadratically here.
    std::string text(4 << 20, 'a');
    text += "\r\nlast.mp3";
    Strings list;
    EXPECT_TRUE(FindAllMatches(kCrOnlyPattern, text, list, false, 13));
    EXPECT_EQ(list, Strings{"\nlast.mp3"});
}

TEST(M3uEntries, EntriesAsTheImportFindsThem) {
    struct Case {
        const char* name;
        std::string text;
        Strings expected;
    } cases[] = {
        {"folders of both kinds",
         "C:\\Music\\Artist\\Song.MP3\r\n../x/Song.wma\r\n",
         {"Song.MP3", "Song.wma"}},
        {"bare names, CR LF", "#EXTM3U\r\nOne.mp3\r\nTwo.WMA\r\n", {"One.mp3", "Two.WMA"}},
        {"bare names, LF only",
         "#EXTM3U\nOne.mp3\nTwo.Mp3\n../d/Three.mp3\n",
         {"One.mp3", "Two.Mp3", "Three.mp3"}},
        {"old Mac line ends", "One.mp3\rTwo.mp3\r", {"One.mp3", "Two.mp3"}},
        {"comments and other files",
         "#EXTINF:12,Title - x.mp3 and more\r\nnotes.txt\r\nsong.mp3.txt\r\n",
         {"#EXTINF:12,Title - x.mp3", "song.mp3"}},
        {"blanks around", "   Spaced Out.mp3   \r\n", {"Spaced Out.mp3"}},
        {"byte order mark",
         "\xEF\xBB\xBF"
         "First.mp3\r\n",
         {"First.mp3"}},
        {"Windows-1252 text", "Caf\xE9.mp3\r\n", {"Caf\u00e9.mp3"}},
        {"UTF-8 text", "Caf\u00e9.mp3\r\n", {"Caf\u00e9.mp3"}},
        {"nothing", "", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(TCatalogue::M3uEntries(c.text), c.expected) << c.name;
}

// Each of 3000 rounds builds a text of up to 39 characters from separators, line ends, mixed-case
// extensions and filler, then compares M3uEntries with the trimmed pattern matches.
TEST(M3uEntries, APlainScanFindsWhatThePatternSearchFinds) {
    // The search the import made before: the longest run without a line end or
    // a separator that ends in ".mp3" or ".wma", case-insensitive, greedy.
    const std::string pattern = "[^\\r\\n/\\\\]*(\\.mp3|\\.wma)";
    const unsigned modifiers = RegexCaseInsensitive | RegexDotAll | RegexGreedy;
    const std::string alphabet = "\r\n/\\. .mp3.MP3.wma.WmAxx#";
    // A fixed seed draws the same texts on every run, so a failing text printed by the assertion
    // can be reproduced.
    std::mt19937 random(20261215);
    for (int round = 0; round < 3000; ++round) {
        std::string text(random() % 40, ' ');
        for (char& c : text) c = alphabet[random() % alphabet.size()];
        std::vector<std::string> expected;
        FindAllMatches(pattern, text, expected, false, modifiers);
        for (std::string& m : expected) m = TrimWhite(m);
        ASSERT_EQ(TCatalogue::M3uEntries(text), expected) << "text: " << text;
    }
}

// An entry ten mebibytes long is returned whole, and the next line's entry is still found.
TEST(M3uEntries, ALineOfTenMegabytesStopsNothing) {
    std::string text(10 << 20, 'a');
    text += ".mp3 tail\r\nnext.wma\r\n";
    EXPECT_EQ(TCatalogue::M3uEntries(text),
              (std::vector<std::string>{std::string(10 << 20, 'a') + ".mp3", "next.wma"}));
}

}  // namespace
}  // namespace velmora
