// Pieces of work that write the player's database: one commit on the embedded
// engine, every failed run marking the work failed, one writer at a time, and a
// rebuild's new file replacing MyDb whole or not at all. Both engines, real files.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

#include "DbTestSupport.h"
#include "db/Schema.h"
#include "db/SqlWork.h"
#include "platform/DurableFiles.h"

namespace velmora {
namespace {

using test::TTempDir;

// Rows read straight with Debian's shell, never through the engine under test.
std::string Rows(const std::string& db, const std::string& sql) {
    return test::RunDebianShell(db, sql + "\n");
}

std::vector<std::string> RebuildFilesIn(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(RebuildFilePrefix, 0) == 0) names.push_back(name);
    }
    return names;
}

// Another program's connection that holds MyDb's write lock.
class TForeignWriter {
  public:
    explicit TForeignWriter(const std::string& db) {
        sqlite3_open(db.c_str(), &db_);
        Locked = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~TForeignWriter() { sqlite3_close_v2(db_); }
    bool Locked = false;

  private:
    sqlite3* db_ = nullptr;
};

class SqlWorkTest : public ::testing::TestWithParam<TSqlEngineKind> {
  protected:
    SqlWorkTest() : services(dir.Path()), runner(services, GetParam()) {}
    std::string Db() const { return dir.File("MyDb"); }
    bool Embedded() const { return GetParam() == TSqlEngineKind::Embedded; }
    void MakeOldCatalogue() {
        test::RunDebianShell(Db(), CreateDatabaseScript() +
                                       "INSERT INTO songTable (iSongId, cFileName) VALUES(1,'old.mp3');\n");
    }

    test::TPrivateSettings settings;
    TTempDir dir;
    TPlainWindowServices services;
    TSqlRunner runner;
};

TEST_P(SqlWorkTest, TheEmbeddedEngineCommitsAWorkOnceWithTheScriptsOwnTransactionsJoined) {
    MakeOldCatalogue();
    std::string output;
    TSqlWork work(runner);
    ASSERT_TRUE(work.Begin()) << work.FailureText();
    ASSERT_TRUE(
        runner.RunSql("BEGIN TRANSACTION;\r\nINSERT INTO artistTable VALUES(1,'A');\r\nCOMMIT;", output))
        << runner.LastError();
    ASSERT_TRUE(runner.RunSql("INSERT INTO artistTable VALUES(2,'B');", output));
    // Another program sees the work only once it is committed (the shell's runs
    // commit one by one).
    EXPECT_EQ(Rows(Db(), "select count(*) from artistTable;"), Embedded() ? "0\n" : "2\n");
    EXPECT_TRUE(work.Finish()) << work.FailureText();
    EXPECT_EQ(Rows(Db(), "select count(*) from artistTable;"), "2\n");
}

TEST_P(SqlWorkTest, AFailingStatementUndoesOnlyItselfButTheWorkFails) {
    MakeOldCatalogue();
    std::string output;
    TSqlWork work(runner);
    ASSERT_TRUE(work.Begin()) << work.FailureText();
    ASSERT_TRUE(runner.RunSql("INSERT INTO artistTable VALUES(1,'A');", output));
    // The duplicate id fails; the row after it in the same script still goes in.
    EXPECT_FALSE(
        runner.RunSql("INSERT INTO artistTable VALUES(1,'dup');\r\nINSERT INTO artistTable "
                      "VALUES(2,'B');",
                      output));
    EXPECT_TRUE(runner.RunSql("select count(*) from artistTable;", output));
    EXPECT_FALSE(work.Finish());
    EXPECT_NE(work.FailureText().find("UNIQUE constraint failed"), std::string::npos) << work.FailureText();
    EXPECT_EQ(Rows(Db(), "select iArtistId, cArtistName from artistTable order by 1;"), "1|A\n2|B\n");
}

TEST_P(SqlWorkTest, NestedWorkJoinsTheOuterOneAndItsFailureReachesIt) {
    MakeOldCatalogue();
    std::string output;
    TSqlWork outer(runner);
    ASSERT_TRUE(outer.Begin());
    {
        TSqlWork inner(runner);
        ASSERT_TRUE(inner.Begin());
        EXPECT_FALSE(inner.Outermost());
        EXPECT_FALSE(runner.RunSql("select * from missingTable;", output));
        EXPECT_FALSE(inner.Finish());
    }
    EXPECT_TRUE(runner.RunSql("INSERT INTO artistTable VALUES(1,'A');", output));
    EXPECT_FALSE(outer.Finish());
    EXPECT_NE(outer.FailureText().find("missingTable"), std::string::npos) << outer.FailureText();
}

TEST_P(SqlWorkTest, AWorkAbandonedOnTheEmbeddedEngineLeavesMyDbAsItWas) {
    MakeOldCatalogue();
    const std::string before = test::DebianDump(Db());
    std::string output;
    {
        TSqlWork work(runner);
        ASSERT_TRUE(work.Begin());
        ASSERT_TRUE(runner.RunSql("DELETE FROM songTable;", output));
        // Ends without Finish, as on an exception.
    }
    if (Embedded()) {
        EXPECT_EQ(test::DebianDump(Db()), before);
    } else {
        EXPECT_EQ(Rows(Db(), "select count(*) from songTable;"), "0\n");
    }
}

TEST_P(SqlWorkTest, ARebuildReplacesMyDbOnlyWhenEveryRunSucceeded) {
    struct TCase {
        const char* Name;
        const char* Sql;  // run on the new file
        bool Finished;    // Finish called (else abandoned)
        bool Replaced;
    };
    const TCase cases[] = {
        {"all runs succeed", "INSERT INTO songTable (iSongId, cFileName) VALUES(1,'new.mp3');", true, true},
        {"a run fails", "INSERT INTO noSuchTable VALUES(1);", true, false},
        {"abandoned half-way", "INSERT INTO songTable (iSongId, cFileName) VALUES(1,'new.mp3');", false,
         false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::filesystem::remove(Db());
        MakeOldCatalogue();
        const std::string before = test::DebianDump(Db());
        std::string output;
        {
            TSqlWork work(runner);
            ASSERT_TRUE(work.BeginRebuild()) << work.FailureText();
            // Runs go to the old file until the new one is made.
            ASSERT_TRUE(runner.RunSql("select cFileName from songTable;", output));
            EXPECT_EQ(output, "old.mp3\n");
            ASSERT_TRUE(work.StartNewDatabase()) << work.FailureText();
            EXPECT_EQ(RebuildFilesIn(dir.Path()).size(), 1u);
            runner.RunSql(c.Sql, output);
            EXPECT_EQ(test::DebianDump(Db()), before);  // MyDb untouched so far
            if (c.Finished) {
                EXPECT_EQ(work.Finish(), c.Replaced) << work.FailureText();
            }
        }
        EXPECT_TRUE(RebuildFilesIn(dir.Path()).empty());
        EXPECT_FALSE(test::FileExists(Db() + "-journal"));
        if (c.Replaced) {
            EXPECT_EQ(Rows(Db(), "select cFileName from songTable;"), "new.mp3\n");
            EXPECT_EQ(Rows(Db(), "select count(*) from dirTable;"), "4\n");
            EXPECT_EQ(Rows(Db(), "pragma integrity_check;"), "ok\n");
        } else {
            EXPECT_EQ(test::DebianDump(Db()), before);
        }
    }
}

TEST_P(SqlWorkTest, ARebuildWithoutAnOldDatabaseMakesOne) {
    std::string output;
    TSqlWork work(runner);
    ASSERT_TRUE(work.BeginRebuild());
    ASSERT_TRUE(work.StartNewDatabase()) << work.FailureText();
    ASSERT_TRUE(work.Finish()) << work.FailureText();
    EXPECT_EQ(Rows(Db(), "select * from dirTable;"), "1|C:|-559030611\n2|_system|1\n3|media|2\n4|audio|3\n");
}

TEST_P(SqlWorkTest, AWriterStartingRemovesWhatAKilledRebuildLeft) {
    MakeOldCatalogue();
    const std::string leftover = dir.File(std::string(RebuildFilePrefix) + "4242-17");
    test::RunDebianShell(leftover, "create table t(x);\n");
    std::ofstream(leftover + "-journal") << "x";
    // A song that happens to share the prefix's letters in another case is not ours.
    std::ofstream(dir.File("mydb-rebuild-song.mp3")) << "x";
    TSqlWork work(runner);
    ASSERT_TRUE(work.Begin());
    EXPECT_TRUE(RebuildFilesIn(dir.Path()).empty());
    EXPECT_TRUE(test::FileExists(dir.File("mydb-rebuild-song.mp3")));
    EXPECT_TRUE(work.Finish());
}

TEST_P(SqlWorkTest, AnotherProgramHoldingTheWriteLockRefusesTheRebuildAndKeepsItsWork) {
    MakeOldCatalogue();
    const std::string before = test::DebianDump(Db());
    TForeignWriter foreign(Db());
    ASSERT_TRUE(foreign.Locked);
    TSqlWork work(runner);
    EXPECT_FALSE(work.BeginRebuild());
    EXPECT_TRUE(work.Busy()) << work.FailureText();
    EXPECT_EQ(test::DebianDump(Db()), before);
    EXPECT_TRUE(RebuildFilesIn(dir.Path()).empty());
}

TEST_P(SqlWorkTest, OnlyOneOfOurWritersAtATime) {
    MakeOldCatalogue();
    platform::TDirectoryLock otherProgram;
    ASSERT_TRUE(otherProgram.Acquire(dir.Path(), 0));
    TSqlWork work(runner);
    EXPECT_FALSE(work.Begin());
    EXPECT_TRUE(work.Busy());
    otherProgram.Release();
    TSqlWork later(runner);
    EXPECT_TRUE(later.Begin()) << later.FailureText();
    EXPECT_TRUE(later.Finish());
}

INSTANTIATE_TEST_SUITE_P(Engines, SqlWorkTest,
                         ::testing::Values(TSqlEngineKind::Embedded, TSqlEngineKind::Shell),
                         [](const auto& engine) { return std::string(SqlEngineKindName(engine.param)); });

TEST(SqlWorkEmbedded, AWorkThatMeetsAnotherProgramsWriteLockIsRefusedBeforeWritingAnything) {
    test::TPrivateSettings settings;
    TTempDir dir;
    TPlainWindowServices services(dir.Path());
    TSqlRunner runner(services, TSqlEngineKind::Embedded);
    test::RunDebianShell(dir.File("MyDb"), CreateDatabaseScript());
    TForeignWriter foreign(dir.File("MyDb"));
    ASSERT_TRUE(foreign.Locked);
    TSqlWork work(runner);
    EXPECT_FALSE(work.Begin());
    EXPECT_TRUE(work.Busy()) << work.FailureText();
}

}  // namespace
}  // namespace velmora
