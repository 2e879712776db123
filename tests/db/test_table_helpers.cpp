// LookupOrAddName and FindSongId against a real database, through both engines.
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "DbTestSupport.h"
#include "db/Schema.h"
#include "db/TableHelpers.h"

namespace velmora {
namespace {

using test::TTempDir;

// Runs against each engine from the INSTANTIATE line below; SetUp makes the schema through the
// runner under test, so each test starts with empty tables.
class TableHelpersTest : public test::TEngineTest {
  protected:
    void SetUp() override {
        std::string output;
        ASSERT_TRUE(runner.RunSql(CreateDatabaseScript(), output)) << runner.LastError();
    }

    // Looks up or adds a name in artistTable, whose id column is iArtistId.
    int32_t Artist(const std::string& name) {
        return LookupOrAddName(runner, name, "iArtistId", "artistTable");
    }
};

// Ids are handed out from 1 in the order new names arrive; the stored text keeps the first
// spelling, trimmed. The host's WorkCount stays 0 across all these lookups.
TEST_P(TableHelpersTest, NewNamesGetTheNextIdAndKnownNamesTheirOwn) {
    EXPECT_EQ(Artist("Blue Harbor"), 1);
    EXPECT_EQ(Artist("Red Sky"), 2);
    EXPECT_EQ(Artist("Blue Harbor"), 1);
    EXPECT_EQ(Artist("blue harbor "), 1);  // trimmed, any letter case
    EXPECT_EQ(Artist("  RED SKY\t"), 2);
    EXPECT_EQ(Query("select * from artistTable;"), "1|Blue Harbor\n2|Red Sky\n");
    EXPECT_EQ(services.WorkCount, 0);
}

// The apostrophe reaches the row as one character, and the second spelling finds id 1 instead of
// adding a row.
TEST_P(TableHelpersTest, StoresTheTrimmedNameWithQuotesIntact) {
    EXPECT_EQ(Artist("  It's Us "), 1);
    EXPECT_EQ(Artist("IT'S US"), 1);
    EXPECT_EQ(Query("select cArtistName from artistTable;"), "It's Us\n");
}

// Query output separates columns with "|", so a bar inside a name must not confuse the match:
// "A|B|C" gets 2 and "A" gets 3, not 1.
TEST_P(TableHelpersTest, NamesHoldingABarFindTheirStoredRow) {
    EXPECT_EQ(Artist("A|B"), 1);
    EXPECT_EQ(Artist("a|b"), 1);
    EXPECT_EQ(Artist("A|B|C"), 2);
    EXPECT_EQ(Artist("A"), 3);
    EXPECT_EQ(Query("select count(*) from artistTable;"), "3\n");
}

// Empty and all-blank names trim to the same name, so both give id 1 and one row.
TEST_P(TableHelpersTest, AnEmptyNameFindsItsStoredRow) {
    EXPECT_EQ(Artist(""), 1);
    EXPECT_EQ(Artist("   "), 1);
    EXPECT_EQ(Query("select count(*) from artistTable;"), "1\n");
}

// "Été" and "été" share id 1 because case folding reaches non-ASCII letters, while "ete" gets 2
// because accents are not folded away.
TEST_P(TableHelpersTest, IgnoresCaseBeyondAscii) {
    EXPECT_EQ(LookupOrAddName(runner, "\xc3\x89t\xc3\xa9", "iGenreId", "genreTable"), 1);  // "Été"
    EXPECT_EQ(LookupOrAddName(runner, "\xc3\xa9t\xc3\xa9", "iGenreId", "genreTable"), 1);  // "été"
    EXPECT_EQ(LookupOrAddName(runner, "ete", "iGenreId", "genreTable"), 2);  // accents still count
}

TEST_P(TableHelpersTest, NamesAreKeptAsWindows1252AndFoundInThatForm) {
    struct Case {
        const char* asked;
        int32_t id;
        const char* stored;     // the name as the row holds it, read back
        const char* storedHex;  // the bytes MyDb holds, as the player reads them
    } cases[] = {
        {"Bj\u00f8rk", 1, "Bj\u00f8rk", "426AF8726B"},
        {"BJ\u00d8RK", 1, "Bj\u00f8rk", "426AF8726B"},
        {"Don\u2019t", 2, "Don\u2019t", "446F6E9274"},
        {"\u4e2d\u6587", 3, "??", "3F3F"},  // what Windows-1252 lacks is "?"
        {"\u4e2d\u6587", 3, "??", "3F3F"},  // found again, not added again
        {"\u65e5\u672c", 3, "??", "3F3F"},  // MyDb cannot tell them apart, nor can the player
    };
    for (const Case& c : cases) {
        std::string stored;
        EXPECT_EQ(LookupOrAddName(runner, c.asked, "iArtistId", "artistTable", &stored), c.id) << c.asked;
        EXPECT_EQ(stored, c.stored) << c.asked;
        EXPECT_EQ(
            Query("select hex(cArtistName) from artistTable where iArtistId = " + std::to_string(c.id) + ";"),
            std::string(c.storedHex) + "\n")
            << c.asked;
    }
    // Six lookups, three rows.
    EXPECT_EQ(Query("select count(*) from artistTable;"), "3\n");
}

// Both byte forms are seeded straight into MyDb, and each must be found, first outside a batch and
// then inside one. The UTF-8 row's bytes C3 B8 read as Windows-1252 give "Ã¸", which is what
// stored returns.
TEST_P(TableHelpersTest, ANameMyDbAlreadyHoldsAsWindows1252OrAsUtf8GetsNoSecondRow) {
    // Rows as players hold them (Windows-1252 bytes) and as an older build of this
    // program wrote them (UTF-8 bytes), written by Debian's shell.
    Query(
        "insert into artistTable values(4, cast(X'426AF8726B' as text));"  // Bjørk, Windows-1252
        "insert into artistTable values(7, cast(X'53C3B86E' as text));");  // Søn, UTF-8
    for (const bool batch : {false, true}) {
        // The optional lets the same body run without a batch and then with one; the batch lasts
        // until the end of its pass.
        std::optional<TSqlBatch> inBatch;
        if (batch) inBatch.emplace(runner);
        std::string stored;
        EXPECT_EQ(LookupOrAddName(runner, "bj\u00f8rk", "iArtistId", "artistTable", &stored), 4) << batch;
        EXPECT_EQ(stored, "Bj\u00f8rk");
        EXPECT_EQ(LookupOrAddName(runner, "S\u00f8n", "iArtistId", "artistTable", &stored), 7) << batch;
        EXPECT_EQ(stored, "S\u00c3\u00b8n");  // shown as MyDb holds it, which is what the player shows
    }
    // Neither pass added a row.
    EXPECT_EQ(Query("select count(*) from artistTable;"), "2\n");
}

// Both rows match "same"; the answer is 3 even though 7 was inserted first.
TEST_P(TableHelpersTest, TheFirstOfTwoMatchingRowsWins) {
    std::string output;
    ASSERT_TRUE(runner.RunSql(
        "INSERT INTO albumTable VALUES(7,'Same');\r\nINSERT INTO albumTable VALUES(3,'SAME');", output));
    EXPECT_EQ(LookupOrAddName(runner, "same", "iAlbumId", "albumTable"), 3);  // rowid order
}

// Largest id 41, so 41 + 1 = 42.
TEST_P(TableHelpersTest, NewIdIsTheLargestPlusOne) {
    std::string output;
    ASSERT_TRUE(runner.RunSql("INSERT INTO genreTable VALUES(41,'Jazz');", output));
    EXPECT_EQ(LookupOrAddName(runner, "Rock", "iGenreId", "genreTable"), 42);
}

// max() over a column the table lacks fails, and the helper falls back to id 1.
TEST_P(TableHelpersTest, AFailedMaxQueryGivesIdOne) {
    // A table without the id column: the select works, max() fails.
    std::string output;
    ASSERT_TRUE(runner.RunSql("CREATE TABLE oddTable( a INTEGER, b VARCHAR(10) );", output));
    EXPECT_EQ(LookupOrAddName(runner, "x", "iMissingId", "oddTable"), 1);
}

// The row is found by its name, but its id 'abc' cannot be read as a number, so the lookup throws
// runtime_error; WorkCount still stays 0.
TEST_P(TableHelpersTest, AStoredIdThatIsNotANumberRaises) {
    std::string output;
    ASSERT_TRUE(
        runner.RunSql("CREATE TABLE oddTable( a VARCHAR(10), b VARCHAR(10) );\r\n"
                      "INSERT INTO oddTable VALUES('abc','Name');",
                      output));
    EXPECT_THROW(LookupOrAddName(runner, "name", "a", "oddTable"), std::runtime_error);
    EXPECT_EQ(services.WorkCount, 0);
}

// A table name that is not an identifier throws invalid_argument.
TEST_P(TableHelpersTest, RejectsNamesThatAreNotIdentifiers) {
    EXPECT_THROW(LookupOrAddName(runner, "x", "iArtistId", "artistTable; DROP TABLE songTable"),
                 std::invalid_argument);
}

// The difference leaves out calls made earlier, such as during SetUp's run.
TEST_P(TableHelpersTest, LetsEventsRunBeforeTheLookup) {
    const int before = services.ProcessPendingEventsCalls;
    Artist("Someone");
    // Once for the lookup itself, once before each of its three runs.
    EXPECT_EQ(services.ProcessPendingEventsCalls - before, 4);
}

// Matching uses only the file name, so the bare name, one under the test directory and one under
// another directory all find id 5; the doubled quote in 'it''s.mp3' is the SQL form of one
// apostrophe.
TEST_P(TableHelpersTest, FindSongIdByPathOrName) {
    std::string output;
    ASSERT_TRUE(
        runner.RunSql("INSERT INTO songTable VALUES(5,'T',1,1,0,1,0,'it''s.mp3',4,0,1,1,1,1,1);\r\n"
                      "INSERT INTO songTable VALUES(6,'T',1,1,0,1,0,'twice.mp3',4,0,1,1,1,1,1);\r\n"
                      "INSERT INTO songTable VALUES(7,'T',1,1,0,1,0,'twice.mp3',4,0,1,1,1,1,1);\r\n",
                      output));
    struct Case {
        std::string path;
        int32_t id;
    };
    const Case cases[] = {
        {"it's.mp3", 5}, {dir.File("it's.mp3"), 5}, {"/elsewhere/it's.mp3", 5},
        {"IT'S.mp3", 0},                    // the database compares exactly
        {"none.mp3", 0}, {"twice.mp3", 0},  // stored twice: no single row
    };
    for (const Case& c : cases) EXPECT_EQ(FindSongId(runner, c.path), c.id) << c.path;
}

// -1 tells a failed query apart from 0, which means no single matching row.
TEST_P(TableHelpersTest, FindSongIdAnswersMinusOneWhenTheQueryFails) {
    std::string output;
    ASSERT_TRUE(runner.RunSql("DROP TABLE songTable;", output));
    EXPECT_EQ(FindSongId(runner, "a.mp3"), -1);
}

// The reference comes from a second runner on its own database with the same schema and seed. The
// batched lookups must give the same ids and leave the same rows, including for names that are not
// UTF-8 (\xff, \xfe).
TEST_P(TableHelpersTest, InABatchTheAnswersAreThoseOfTheLookupOutsideOne) {
    // The same lookups on a second player outside any batch give the reference.
    TTempDir otherDir;
    TPlainCatalogueHost otherServices{otherDir.Path()};
    TSqlRunner other{otherServices, GetParam()};
    std::string output;
    const std::string seed =
        "INSERT INTO artistTable VALUES(7,'Same');\r\nINSERT INTO artistTable VALUES(3,'SAME');"
        "INSERT INTO artistTable VALUES(9, cast(X'53C3B86E' as text));";  // an older build's UTF-8
    // That database needs its own schema; this test's database got its schema in SetUp.
    ASSERT_TRUE(other.RunSql(CreateDatabaseScript(), output));
    test::RunDebianShell(otherDir.File("MyDb"), seed + "\n");
    test::RunDebianShell(dir.File("MyDb"), seed + "\n");
    const char* names[] = {"Blue Harbor",
                           "blue harbor ",
                           "\xc3\x89t\xc3\xa9",
                           "\xc3\xa9t\xc3\xa9",
                           "ete",
                           "A|B",
                           "a|b",
                           "A|B|C",
                           "",
                           "   ",
                           "It's",
                           "IT'S",
                           "\xff Bad",
                           "\xff bad",
                           "\xfe bad",
                           "same",
                           "Same ",
                           "Bj\u00f8rk",
                           "S\u00f8n",
                           "\u4e2d\u6587",
                           "\u65e5\u672c",
                           "Red"};
    std::vector<int32_t> expected, got;
    for (const char* name : names)
        expected.push_back(LookupOrAddName(other, name, "iArtistId", "artistTable"));
    {
        TSqlBatch batch(runner);
        for (const char* name : names) got.push_back(Artist(name));
    }
    EXPECT_EQ(got, expected);
    // Beyond the ids, both tables must hold the same rows in the same order.
    EXPECT_EQ(Query("select * from artistTable;"),
              test::RunDebianShell(otherDir.File("MyDb"), "select * from artistTable;\n"));
}

// The batch may keep what it has read from the table. After a run that deletes a row, the next
// lookup must read the table again, so "gone" gets 3 (largest id 2, plus 1) and is stored in its
// new spelling.
TEST_P(TableHelpersTest, ABatchForgetsTheTableWhenARunMayHaveChangedIt) {
    TSqlBatch batch(runner);
    EXPECT_EQ(Artist("Gone"), 1);
    EXPECT_EQ(Artist("Kept"), 2);
    std::string output;
    ASSERT_TRUE(runner.RunSql("DELETE FROM artistTable WHERE iArtistId = 1;", output));
    // Read again: "Gone" is added anew instead of answering the deleted row's id.
    EXPECT_EQ(Artist("gone"), 3);
    EXPECT_EQ(Query("select * from artistTable;"), "2|Kept\n3|gone\n");
}

INSTANTIATE_TEST_SUITE_P(Engines, TableHelpersTest,
                         ::testing::Values(TSqlEngineKind::Embedded, TSqlEngineKind::Shell),
                         [](const auto& engine) { return std::string(SqlEngineKindName(engine.param)); });

// Only "/" separates directories; backslash and colon stay part of the name.
TEST(FileNamePart, IsTheTextAfterTheLastSeparator) {
    EXPECT_EQ(FileNamePart("/a/b/c.mp3"), "c.mp3");
    EXPECT_EQ(FileNamePart("c.mp3"), "c.mp3");
    EXPECT_EQ(FileNamePart("/a/b/"), "");
    EXPECT_EQ(FileNamePart("/a/x\\y:z.mp3"), "x\\y:z.mp3");  // ordinary characters on Linux
}

// Full folding maps ß to "ss", so "STRASSE" matches "straße"; text that is not UTF-8 only folds
// ASCII letters, and bytes such as \xff and \xfe stay distinct.
TEST(SameNameIgnoringCase, ComparesTrimmedAndCaseFolded) {
    EXPECT_TRUE(SameNameIgnoringCase(" Abc ", "aBC"));
    EXPECT_TRUE(SameNameIgnoringCase("STRASSE",
                                     "stra\xc3\x9f"
                                     "e"));  // full case folding
    EXPECT_FALSE(SameNameIgnoringCase("abc", "abd"));
    EXPECT_TRUE(SameNameIgnoringCase("A\xff", "a\xff"));  // not UTF-8: ASCII case only
    EXPECT_FALSE(SameNameIgnoringCase("a\xff", "a\xfe"));
}

}  // namespace
}  // namespace velmora
