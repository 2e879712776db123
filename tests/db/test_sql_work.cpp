// Pieces of work that write the player's database: one commit on the embedded
// engine, every failed run marking the work failed, one writer at a time, and a
// rebuild's new file replacing MyDb whole or not at all. Both engines, real files.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <memory>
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

class SqlWorkTest : public test::TEngineTest {
  protected:
    std::string Db() const { return dir.File("MyDb"); }
    bool Embedded() const { return GetParam() == TSqlEngineKind::Embedded; }
    void MakeOldCatalogue() {
        test::RunDebianShell(Db(), CreateDatabaseScript() +
                                       "INSERT INTO songTable (iSongId, cFileName) VALUES(1,'old.mp3');\n");
    }
};

TEST_P(SqlWorkTest, AWorkIsCommittedOnceWithTheScriptsOwnTransactionsJoined) {
    MakeOldCatalogue();
    std::string output;
    TSqlWork work(runner);
    ASSERT_TRUE(work.Begin()) << work.FailureText();
    ASSERT_TRUE(
        runner.RunSql("BEGIN TRANSACTION;\r\nINSERT INTO artistTable VALUES(1,'A');\r\nCOMMIT;", output))
        << runner.LastError();
    ASSERT_TRUE(runner.RunSql("INSERT INTO artistTable VALUES(2,'B');", output));
    // Another program sees the work only once it is committed.
    EXPECT_EQ(Rows(Db(), "select count(*) from artistTable;"), "0\n");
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

TEST_P(SqlWorkTest, AWorkAbandonedLeavesMyDbAsItWas) {
    MakeOldCatalogue();
    const std::string before = test::DebianDump(Db());
    std::string output;
    {
        TSqlWork work(runner);
        ASSERT_TRUE(work.Begin());
        ASSERT_TRUE(runner.RunSql("DELETE FROM songTable;", output));
        // Ends without Finish, as on an exception.
    }
    EXPECT_EQ(test::DebianDump(Db()), before);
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

TEST_P(SqlWorkTest, AWorkThatMeetsAnotherProgramsWriteLockWaitsOnceAndIsRefused) {
    MakeOldCatalogue();
    const std::string before = test::DebianDump(Db());
    TForeignWriter foreign(Db());
    ASSERT_TRUE(foreign.Locked);
    TSqlWork work(runner);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(work.Begin());
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(work.Busy()) << work.FailureText();
    // The set wait, once: not at once, and not once per step.
    EXPECT_GE(waited, std::chrono::milliseconds(BusyTimeoutMs));
    EXPECT_LT(waited, std::chrono::milliseconds(2 * BusyTimeoutMs));
    EXPECT_EQ(test::DebianDump(Db()), before);
}

// The sqlite3 program of a work killed part-way (as by the out-of-memory
// killer), or a work whose shell refuses a script: nothing of it stays in MyDb,
// and every run after the failure fails too.
TEST(SqlWorkShell, AShellKilledPartWayKeepsNothingOfTheWork) {
    test::TPrivateSettings settings;
    TTempDir dir;
    TTempDir scratch;
    const std::string counter = scratch.File("starts");
    setenv("DYING_SQLITE3_COUNTER", counter.c_str(), 1);
    setenv("DYING_SQLITE3_ANSWER", "4", 1);  // the start, two runs, then dies in the third
    TPlainCatalogueHost services(dir.Path());
    TSqlRunner runner(services, std::make_unique<TShellSqlEngine>(test::DyingSqliteShell()));
    test::RunDebianShell(dir.File("MyDb"), CreateDatabaseScript());
    const std::string before = test::DebianDump(dir.File("MyDb"));
    {
        TSqlWork work(runner);
        ASSERT_TRUE(work.Begin()) << work.FailureText();
        std::string output;
        EXPECT_TRUE(runner.RunSql("INSERT INTO artistTable VALUES(1,'A');", output)) << runner.LastError();
        EXPECT_TRUE(runner.RunSql("INSERT INTO artistTable VALUES(2,'B');", output)) << runner.LastError();
        EXPECT_FALSE(runner.RunSql("INSERT INTO artistTable VALUES(3,'C');", output));
        EXPECT_NE(runner.LastError().find("killed by signal 9"), std::string::npos) << runner.LastError();
        EXPECT_FALSE(runner.RunSql("select count(*) from artistTable;", output));
        EXPECT_FALSE(work.Finish());
        EXPECT_NE(work.FailureText().find("killed by signal 9"), std::string::npos) << work.FailureText();
    }
    unsetenv("DYING_SQLITE3_COUNTER");
    unsetenv("DYING_SQLITE3_ANSWER");
    EXPECT_EQ(test::ReadFileText(counter), "1\n");  // one shell for the whole work
    EXPECT_EQ(test::DebianDump(dir.File("MyDb")), before);
}

TEST(SqlWorkShell, AWorkRefusesARollbackAndAnUnfinishedStatement) {
    test::TPrivateSettings settings;
    TTempDir dir;
    TPlainCatalogueHost services(dir.Path());
    TSqlRunner runner(services, TSqlEngineKind::Shell);
    test::RunDebianShell(dir.File("MyDb"), CreateDatabaseScript());
    TSqlWork work(runner);
    ASSERT_TRUE(work.Begin()) << work.FailureText();
    std::string output;
    ASSERT_TRUE(runner.RunSql("INSERT INTO artistTable VALUES(1,'A;B');", output)) << runner.LastError();
    // Neither is sent: a ROLLBACK would undo the run before, and the shell would
    // take the rest of the conversation for part of an unfinished statement.
    EXPECT_FALSE(runner.RunSql("INSERT INTO artistTable VALUES(2,'B');\r\nROLLBACK;", output));
    EXPECT_FALSE(runner.RunSql("INSERT INTO artistTable VALUES(3,'open", output));
    EXPECT_NE(runner.LastError().find("Incomplete SQL: INSERT INTO artistTable VALUES(3,'open"),
              std::string::npos)
        << runner.LastError();
    // A rollback to a savepoint undoes only what follows it; a trigger's body is one statement.
    EXPECT_TRUE(
        runner.RunSql("SAVEPOINT s;\r\nINSERT INTO artistTable VALUES(4,'D');\r\nROLLBACK TO s;\r\n"
                      "CREATE TRIGGER t AFTER INSERT ON albumTable BEGIN SELECT 1; END;\r\n"
                      "select count(*) from artistTable;",
                      output))
        << runner.LastError();
    EXPECT_EQ(output, "1\n");
    EXPECT_FALSE(work.Finish());
    EXPECT_EQ(Rows(dir.File("MyDb"), "select * from artistTable;"), "1|A;B\n");
}

}  // namespace
}  // namespace velmora
