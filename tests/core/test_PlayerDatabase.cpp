// What the window asks of the core about the player's MyDb: whether there is
// one, its dump, and the engines' settings names.
#include <cstdlib>

#include "CatalogueTestSupport.h"
#include "core/PlayerDatabase.h"
#include "db/Schema.h"

namespace velmora::test {
namespace {

class PlayerDatabase : public ::testing::TestWithParam<TSqlEngineKind> {};

TEST_P(PlayerDatabase, ADumpWithoutMyDbMakesNoneAndOneWithMyDbHoldsItsTables) {
    TPlayer player(GetParam());
    TTempDir state;
    ASSERT_EQ(setenv("XDG_STATE_HOME", state.Path().c_str(), 1), 0);
    const std::string dump = state.Path() + "/velmora-veziz/Dump.txt";
    ASSERT_EQ(DumpFilePath(), dump);

    EXPECT_FALSE(PlayerDatabaseExists(""));
    EXPECT_FALSE(PlayerDatabaseExists(player.AudioDir));
    DumpPlayerDatabase(player.Catalogue->Runner, player.AudioDir);
    // Opening a MyDb that is not there would have made an empty one.
    EXPECT_FALSE(Exists(player.Db()));
    EXPECT_FALSE(Exists(dump));

    player.CreateDatabase();
    EXPECT_TRUE(PlayerDatabaseExists(player.AudioDir));
    DumpPlayerDatabase(player.Catalogue->Runner, player.AudioDir);
    const std::string text = ReadFileBytes(dump);
    EXPECT_NE(text.find("CREATE TABLE songTable"), std::string::npos) << text;
    EXPECT_NE(text.find("CREATE TABLE playlistTable"), std::string::npos) << text;
    unsetenv("XDG_STATE_HOME");
}

INSTANTIATE_TEST_SUITE_P(Engines, PlayerDatabase,
                         ::testing::Values(TSqlEngineKind::Embedded, TSqlEngineKind::Shell),
                         [](const auto& engine) { return std::string(EngineName(engine.param)); });

// Preferences shows the engine the catalogue will take: a value that names
// none means the built-in one, as it does for the catalogue.
TEST(SqlEngineNames, AStoredValueThatNamesNoEngineMeansTheBuiltInOne) {
    EXPECT_EQ(StoredSqlEngineName(ShellSqlEngineName()), ShellSqlEngineName());
    EXPECT_EQ(StoredSqlEngineName(EmbeddedSqlEngineName()), EmbeddedSqlEngineName());
    EXPECT_NE(ShellSqlEngineName(), EmbeddedSqlEngineName());
    for (const char* stored : {"", "oracle", "sqlite3"})
        EXPECT_EQ(StoredSqlEngineName(stored), EmbeddedSqlEngineName()) << stored;
}

}  // namespace
}  // namespace velmora::test
