// The catalogue's SQL texts run against a real MyDb through both engines: the
// next free id and its random fallback, and texts that must come back exactly.
#include "CatalogueTestSupport.h"
#include "core/CatalogueSql.h"
#include "corvutil/CorvUtil.h"
#include "db/Schema.h"
#include "db/SqlOutput.h"
#include "db/SqlRowReader.h"

namespace velmora::test {
namespace {

// Each test runs once per SQL engine. The player is built for the engine in the parameter, and
// SetUp makes its database afresh, so no rows carry over between tests or between engines.
class CatalogueSql : public ::testing::TestWithParam<TSqlEngineKind> {
  protected:
    CatalogueSql() : player(GetParam()) {}
    void SetUp() override { player.CreateDatabase(); }
    TSqlRunner& runner() { return player.Catalogue->Runner; }
    // Runs SQL text and throws its output away. ASSERT_TRUE inside a helper only leaves the
    // helper, so a failed run is reported with the text and the runner's last error, but the
    // calling test carries on.
    void Run(const std::string& sql) {
        std::string output;
        ASSERT_TRUE(runner().RunSql(sql, output)) << sql << runner().LastError();
    }
    TPlayer player;
};

// SqlLines puts "\r\n" after every statement, the last one included, and an empty list joins to an
// empty string. InsertEntrySql ends its single statement the same way.
TEST(SqlLines, EveryStatementEndsInTheSqlLineEnd) {
    EXPECT_EQ(SqlLines({}), "");
    EXPECT_EQ(SqlLines({"BEGIN TRANSACTION;", std::string("COMMIT;")}), "BEGIN TRANSACTION;\r\nCOMMIT;\r\n");
    EXPECT_EQ(InsertEntrySql(5, 2, 1, 7), "INSERT INTO playsongTable VALUES(5,2,1,7);\r\n");
}

TEST_P(CatalogueSql, NextIdIsTheLargestPlusOne) {
    // On an empty table the next id is 1.
    EXPECT_EQ(NextIdOrRandom(runner(), "playlistTable", "iPlaylistId", TRandomIdFallback::Whole), 1);
    // The ids go in out of order (3, 9, 4), so the result follows the largest id, 9, and not the
    // last one inserted. Either fallback then gives 10, because the query succeeds and no fallback
    // is used.
    Run(InsertPlaylistSql(3, "Three", ""));
    Run(InsertPlaylistSql(9, "Nine", "nine.m3u"));
    Run(InsertPlaylistSql(4, "Four", ""));
    for (TRandomIdFallback fallback : {TRandomIdFallback::Whole, TRandomIdFallback::Half})
        EXPECT_EQ(NextIdOrRandom(runner(), "playlistTable", "iPlaylistId", fallback), 10);
}

TEST_P(CatalogueSql, NextIdFallsBackToARandomIdWhenTheQueryFails) {
    // With the table dropped the query for the largest id fails, and that failure is the only path
    // into the random fallback.
    Run("DROP TABLE playsongTable;\r\n");
    const struct {
        TRandomIdFallback Fallback;
        int32_t Divisor;
    } cases[] = {{TRandomIdFallback::Whole, 1}, {TRandomIdFallback::Half, 2}};
    for (const auto& c : cases) {
        for (uint32_t seed : {1u, 77u, 4242u}) {
            // Seeding before the call and again after lets the test draw the same number the code
            // drew. Whole is expected to give RandomInteger(2147483647) as it is, and Half the
            // same number halved.
            SeedRandomGenerator(seed);
            const int64_t id = NextIdOrRandom(runner(), "playsongTable", "iPlaysongId", c.Fallback);
            // The shell engine's runner draws names for its temporary files from the
            // same generator first, so only the embedded engine's draw can be replayed.
            SeedRandomGenerator(seed);
            if (GetParam() == TSqlEngineKind::Embedded) {
                EXPECT_EQ(id, RandomInteger(2147483647) / c.Divisor) << "seed " << seed;
            }
            // These bounds hold for both engines: from 0 up to 2147483646 for Whole, and up to
            // 1073741823 for Half.
            EXPECT_GE(id, 0);
            EXPECT_LE(id, 2147483646 / c.Divisor);
        }
    }
}

TEST_P(CatalogueSql, TextsComeBackAsTheyWereWritten) {
    // Each name holds something that the SQL text or the row output could trip on: a single quote,
    // the column separator, double quotes, two quotes, a comment marker, a newline, and a newline
    // followed by what looks like a second row.
    const std::string names[] = {
        "It's", "a | b", "\"iPlaylistId\"", "''", "Caf\xC3\xA9 -- not a comment", "two\nlines", "x\n5|Fake"};
    int32_t id = 0;
    for (const std::string& name : names) {
        ++id;
        Run(InsertPlaylistSql(id, name, name + ".m3u"));
        std::string output;
        // Selects the play list again and checks that the first row's id column matches, so the
        // faked row in the last name cannot pass. The name is decoded through HexText, and the
        // strings in parentheses make a failed read show up as a plain mismatch.
        auto readBack = [&] {
            EXPECT_TRUE(runner().RunSql(SelectPlaylistSql(id), output));
            const std::optional<TSqlRow> row = ReadFirstSqlRow(output, 2);
            EXPECT_TRUE(row && row->Id(0) == id) << output;
            return row ? row->HexText(1).value_or("(not hex)") : std::string("(no row)");
        };
        EXPECT_EQ(readBack(), name);
        ASSERT_TRUE(runner().RunSql(SelectPlaylistIdByFileSql(name + ".m3u"), output));
        // Looking the list up by its file name must give back only the id once the output is
        // trimmed.
        EXPECT_EQ(TrimSqlText(output), std::to_string(id)) << name;
        Run(RenamePlaylistSql(id, name + "'"));
        EXPECT_EQ(readBack(), name + "'");
    }
}

TEST_P(CatalogueSql, ReplacedEntriesFollowTheGivenOrder) {
    for (const char* name : {"x.mp3", "y's.mp3", "z.mp3"}) {
        TSongInfoRec rec;
        rec.cSongTitle = name;
        rec.cFileName = name;
        ASSERT_TRUE(player.Catalogue->InsertSongRow(rec));
    }
    Run(InsertPlaylistSql(1, "Mix", ""));
    // ReplaceEntriesSql drops the list's existing entries. After the second call only its three
    // entries remain, with ids counted up from 30 and order numbers from 1, in the order given.
    Run(ReplaceEntriesSql(1, 20, {"z.mp3", "x.mp3"}));
    Run(ReplaceEntriesSql(1, 30, {"y's.mp3", "z.mp3", "x.mp3"}));
    EXPECT_EQ(player.Query("select iPlaysongId, iOrderNr, cFileName from playsongTable join songTable using "
                           "(iSongId) order by iOrderNr;"),
              "30|1|y's.mp3\n31|2|z.mp3\n32|3|x.mp3\n");
    // Deleting the play list removes its entries too.
    Run(DeletePlaylistSql(1));
    EXPECT_EQ(player.Count("playlistTable"), 0);
    EXPECT_EQ(player.Count("playsongTable"), 0);
}

// The name generator puts the engine's name into each test's name.
INSTANTIATE_TEST_SUITE_P(Engines, CatalogueSql,
                         ::testing::Values(TSqlEngineKind::Embedded, TSqlEngineKind::Shell),
                         [](const auto& engine) { return std::string(EngineName(engine.param)); });

}  // namespace
}  // namespace velmora::test
