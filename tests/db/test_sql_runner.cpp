// RunSql as callers use it: the audio directory asked at every call, the work
// count raised around the run, pending events let through once, the engine chosen
// by the settings store or the override.
#include <gtest/gtest.h>
#include <unistd.h>

#include <iterator>
#include <string>
#include <vector>

#include "DbTestSupport.h"
#include "corvutil/CorvReg.h"
#include "db/SqlRunner.h"
#include "platform/System.h"

namespace velmora {
namespace {

using test::TTempDir;

// Records what the runner did with its host.
class TRecordingServices : public TPlainCatalogueHost {
  public:
    using TPlainCatalogueHost::TPlainCatalogueHost;
    // Records WorkCount each time the runner asks for the audio directory, showing the count was
    // already raised by then.
    std::string FindAudioDirectory() override {
        WorkCountAtFind.push_back(WorkCount);
        return TPlainCatalogueHost::FindAudioDirectory();
    }
    // Records WorkCount whenever events are let through, then passes on to the base class, which
    // counts the calls.
    void ProcessPendingEvents() override {
        WorkCountAtProcessMessages.push_back(WorkCount);
        TPlainCatalogueHost::ProcessPendingEvents();
    }
    std::vector<int> WorkCountAtFind;
    std::vector<int> WorkCountAtProcessMessages;
};

// Parameterized over both engines, so every behaviour below is checked for the embedded and the
// shell engine alike.
class SqlRunnerTest : public ::testing::TestWithParam<TSqlEngineKind> {
  protected:
    test::TPrivateSettings settings;
    TTempDir dir;
};

// RunSql raises WorkCount to 1, lets events through once and asks for the directory while it is
// raised, then lowers it to 0. Both recorded vectors hold a single 1.
TEST_P(SqlRunnerTest, RaisesWorkCountAndLetsEventsRunOnceBeforeTheRun) {
    TRecordingServices services(dir.Path());
    TSqlRunner runner(services, GetParam());
    std::string output;
    ASSERT_TRUE(runner.RunSql("select 1;", output)) << runner.LastError();
    EXPECT_EQ(output, "1\n");
    EXPECT_EQ(services.ProcessPendingEventsCalls, 1);
    EXPECT_EQ(services.WorkCountAtProcessMessages, std::vector<int>{1});
    EXPECT_EQ(services.WorkCountAtFind, std::vector<int>{1});
    EXPECT_EQ(services.WorkCount, 0);

    // A failing run lowers it as well.
    EXPECT_FALSE(runner.RunSql("select * from missing;", output));
    EXPECT_EQ(services.WorkCount, 0);
    EXPECT_EQ(services.ProcessPendingEventsCalls, 2);
}

// The directory is not cached. After AudioDir changes, the second run lands in a new MyDb, which
// is why its create table succeeds, and a separate sqlite3 shell finds each value only in its own
// file.
TEST_P(SqlRunnerTest, AsksForTheAudioDirectoryAtEveryCall) {
    TTempDir other;
    TPlainCatalogueHost services(dir.Path());
    TSqlRunner runner(services, GetParam());
    std::string output;
    ASSERT_TRUE(runner.RunSql("create table t(x); insert into t values('first');", output));
    services.AudioDir = other.Path();  // the player moved
    ASSERT_TRUE(runner.RunSql("create table t(x); insert into t values('second');", output));
    EXPECT_EQ(services.FindCalls, 2);
    EXPECT_EQ(test::RunDebianShell(dir.File("MyDb"), "select x from t;\n"), "first\n");
    EXPECT_EQ(test::RunDebianShell(other.File("MyDb"), "select x from t;\n"), "second\n");
}

// An empty directory fails before anything runs: output is emptied, WorkCount stays 0, and no MyDb
// appears in the current folder or at the root.
TEST_P(SqlRunnerTest, WithoutAnAudioDirectoryNothingRuns) {
    TPlainCatalogueHost services("");
    TSqlRunner runner(services, GetParam());
    std::string output = "stale";
    EXPECT_FALSE(runner.RunSql("select 1;", output));
    EXPECT_EQ(output, "");
    EXPECT_EQ(services.WorkCount, 0);
    EXPECT_FALSE(test::FileExists("MyDb"));
    EXPECT_FALSE(test::FileExists("/MyDb"));
}

// The handler starts a second RunSql inside the first one's event processing, and nested stops it
// from nesting again. The inner run creates t before the outer script runs, so the outer insert
// finds it and count prints 1. The outer run's raise still holds afterwards, so WorkCount reads 1.
TEST_P(SqlRunnerTest, EventsRunDuringProcessMessagesMayNestFurtherRuns) {
    TPlainCatalogueHost services(dir.Path());
    TSqlRunner runner(services, GetParam());
    int nestedWorkCount = -1;
    bool nested = false;
    services.OnProcessPendingEvents = [&] {
        if (nested) return;
        nested = true;
        std::string inner;
        runner.RunSql("create table t(x);", inner);
        nestedWorkCount = services.WorkCount;
    };
    std::string output;
    EXPECT_TRUE(runner.RunSql("insert into t values(1); select count(*) from t;", output));
    EXPECT_EQ(output, "1\n");
    EXPECT_EQ(nestedWorkCount, 1);
    EXPECT_EQ(services.WorkCount, 0);
}

// The runner turns the program's UTF-8 into Windows-1252 before the engine sees the script, and
// turns the output back. Characters without a Windows-1252 byte are stored and read back as '?'.
TEST_P(SqlRunnerTest, TextsGoIntoMyDbAsWindows1252AndComeBackAsUtf8) {
    TPlainCatalogueHost services(dir.Path());
    TSqlRunner runner(services, GetParam());
    struct Case {
        const char* written;  // UTF-8, as the program speaks
        const char* hex;      // the bytes MyDb holds
        const char* readBack;
    } cases[] = {
        {"Bj\u00f8rk", "426AF8726B", "Bj\u00f8rk"},
        {"Don\u2019t Stop \u2013 \u201cLive\u201d \u2026 \u20ac5 \u2122",
         "446F6E92742053746F70209620934C6976659420852080352099",
         "Don\u2019t Stop \u2013 \u201cLive\u201d \u2026 \u20ac5 \u2122"},
        {"\u00c6 \u00e9 \u00ff", "C620E920FF", "\u00c6 \u00e9 \u00ff"},
        {"\u0141\u00f3d\u017a \u4e2d \U0001F3B5", "3FF3643F203F203F",
         "?\u00f3d? ? ?"},  // no best-fit letters
        {"plain | 'quoted'", "706C61696E207C202771756F74656427", "plain | 'quoted'"},
    };
    std::string output;
    ASSERT_TRUE(runner.RunSql("create table t(id integer, x text);", output)) << runner.LastError();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::string id = std::to_string(i);
        std::string quoted = cases[i].written;
        // Doubles each single quote for the SQL literal; the next search starts past the pair just
        // made. For "plain | 'quoted'", the quote at 8 becomes a pair at 8 and 9, and the search
        // goes on from 10.
        for (size_t at = quoted.find('\''); at != std::string::npos; at = quoted.find('\'', at + 2))
            quoted.insert(at, 1, '\'');
        ASSERT_TRUE(runner.RunSql("insert into t values(" + id + ", '" + quoted + "');", output));
        // A separate sqlite3 shell reads hex(x), so the stored bytes are seen without the runner's
        // conversion.
        EXPECT_EQ(test::RunDebianShell(dir.File("MyDb"), "select hex(x) from t where id = " + id + ";\n"),
                  std::string(cases[i].hex) + "\n")
            << cases[i].written;
        ASSERT_TRUE(runner.RunSql("select x from t where id = " + id + ";", output));
        EXPECT_EQ(output, std::string(cases[i].readBack) + "\n");
        // The comparison in SQL sees the same bytes.
        ASSERT_TRUE(runner.RunSql("select id from t where x = '" + quoted + "';", output));
        EXPECT_EQ(output, id + "\n") << cases[i].written;
    }
    // Every byte a player's MyDb may hold is read, the five Windows-1252 leaves
    // unassigned as the C1 controls of the same number.
    test::RunDebianShell(dir.File("MyDb"), "insert into t values(99, cast(X'80819D9FA0' as text));\n");
    ASSERT_TRUE(runner.RunSql("select x from t where id = 99;", output));
    EXPECT_EQ(output, "\u20ac\u0081\u009d\u0178\u00a0\n");
    // The dump (veziz dump, Dump.txt) is UTF-8 too.
    ASSERT_TRUE(runner.RunSql(".dump", output));
    EXPECT_NE(output.find("INSERT INTO t VALUES(0,'Bj\u00f8rk');"), std::string::npos) << output;
}

INSTANTIATE_TEST_SUITE_P(Engines, SqlRunnerTest,
                         ::testing::Values(TSqlEngineKind::Embedded, TSqlEngineKind::Shell),
                         [](const auto& engine) { return std::string(SqlEngineKindName(engine.param)); });

// With no override, the kind comes from the stored Settings/SqlEngine value, which is matched
// ignoring blanks and case. Embedded is used for an empty or unknown value, and a runner built
// without a kind takes the same choice.
TEST(SqlEngineChoice, ComesFromTheStoreWithEmbeddedAsDefault) {
    test::TPrivateSettings settings;
    // Clears any override, which persists between calls, so the store decides.
    SetSqlEngineOverride(std::nullopt);
    EXPECT_EQ(ConfiguredSqlEngineKind(), TSqlEngineKind::Embedded);

    struct Case {
        const char* stored;
        TSqlEngineKind kind;
    };
    const Case cases[] = {
        {"shell", TSqlEngineKind::Shell},
        {" Shell ", TSqlEngineKind::Shell},
        {"embedded", TSqlEngineKind::Embedded},
        {"EMBEDDED", TSqlEngineKind::Embedded},
        {"", TSqlEngineKind::Embedded},
        {"sqlite", TSqlEngineKind::Embedded},  // unknown values fall back
    };
    for (const Case& c : cases) {
        WriteRegString("Settings", "SqlEngine", c.stored);
        EXPECT_EQ(ConfiguredSqlEngineKind(), c.kind) << c.stored;
        TPlainCatalogueHost services;
        TSqlRunner runner(services);
        EXPECT_EQ(runner.Engine().Name(), SqlEngineKindName(c.kind)) << c.stored;
    }

    // The override beats the store until it is cleared.
    WriteRegString("Settings", "SqlEngine", "shell");
    SetSqlEngineOverride(TSqlEngineKind::Embedded);
    EXPECT_EQ(ConfiguredSqlEngineKind(), TSqlEngineKind::Embedded);
    SetSqlEngineOverride(std::nullopt);
    EXPECT_EQ(ConfiguredSqlEngineKind(), TSqlEngineKind::Shell);
}

// A stored Settings/SqlShell value is returned as stored, without checking that the file exists.
// Otherwise, outside Windows, the first executable sqlite3 on PATH is taken, and SqliteShellPath
// wraps it in double quotes.
TEST(SqlEngineChoice, ShellPathComesFromTheStoreElsePath) {
    test::TPrivateSettings settings;
#ifdef _WIN32
    // sqlite3.exe beside the test program, found there by the system.
    EXPECT_EQ(FindSqliteShell(), "sqlite3");
#else
    // Nothing beside the test program: the first sqlite3 on PATH.
    const std::string found = FindSqliteShell();
    EXPECT_EQ(found.substr(found.rfind('/')), "/sqlite3");
    EXPECT_EQ(access(found.c_str(), X_OK), 0) << found;
    EXPECT_NE(found, platform::ProgramFolder() + "/sqlite3");
    EXPECT_EQ(SqliteShellPath(), "\"" + found + "\"");
#endif
    WriteRegString("Settings", "SqlShell", "/opt/other/sqlite3");
    EXPECT_EQ(FindSqliteShell(), "/opt/other/sqlite3");

    // A configured shell that is not there makes every run fail.
    TTempDir dir;
    // The shell runner uses the stored path, so the run fails, and the work count is lowered even
    // so.
    TPlainCatalogueHost services(dir.Path());
    TSqlRunner runner(services, TSqlEngineKind::Shell);
    std::string output;
    EXPECT_FALSE(runner.RunSql("select 1;", output));
    EXPECT_EQ(services.WorkCount, 0);
}

// Names match ignoring case; blanks alone or a partial name give nothing.
TEST(SqlEngineChoice, ParsesEngineNames) {
    EXPECT_EQ(ParseSqlEngineKind("shell"), TSqlEngineKind::Shell);
    EXPECT_EQ(ParseSqlEngineKind("Embedded"), TSqlEngineKind::Embedded);
    EXPECT_EQ(ParseSqlEngineKind("  "), std::nullopt);
    EXPECT_EQ(ParseSqlEngineKind("shel"), std::nullopt);
    EXPECT_STREQ(SqlEngineKindName(TSqlEngineKind::Shell), "shell");
    EXPECT_STREQ(SqlEngineKindName(TSqlEngineKind::Embedded), "embedded");
}

// The runner is built with the embedded kind, so the cast holds and HasOpenDatabase shows whether
// a connection is kept between runs.
class SqlBatchTest : public ::testing::Test {
  protected:
    TEmbeddedSqlEngine& Engine() { return static_cast<TEmbeddedSqlEngine&>(runner.Engine()); }
    bool Run(const std::string& sql) { return runner.RunSql(sql, output); }

    TTempDir dir;
    TPlainCatalogueHost services{dir.Path()};
    TSqlRunner runner{services, TSqlEngineKind::Embedded};
    std::string output;
};

// Without a batch, each run closes its connection. While any TSqlBatch lives the connection stays
// open, and only the outermost batch's end closes it.
TEST_F(SqlBatchTest, KeepsTheConnectionOnlyForTheLifeOfTheOutermostBatch) {
    ASSERT_TRUE(Run("create table t(x);"));
    EXPECT_FALSE(Engine().HasOpenDatabase());
    {
        TSqlBatch batch(runner);
        ASSERT_TRUE(Run("insert into t values(1);"));
        EXPECT_TRUE(Engine().HasOpenDatabase());
        {
            TSqlBatch inner(runner);
            ASSERT_TRUE(Run("insert into t values(2);"));
        }
        EXPECT_TRUE(Engine().HasOpenDatabase());
        // Another writer between runs is seen at once.
        test::RunDebianShell(dir.File("MyDb"), "insert into t values(3);\n");
        ASSERT_TRUE(Run("select count(*) from t;"));
        EXPECT_EQ(output, "3\n");
    }
    EXPECT_FALSE(Engine().HasOpenDatabase());
}

// A run that leaves BEGIN open is rolled back when it ends, even inside a batch. The separate
// shell can then write, and only its row 2 remains.
TEST_F(SqlBatchTest, ATransactionLeftOpenIsRolledBackAfterTheRun) {
    ASSERT_TRUE(Run("create table t(x);"));
    TSqlBatch batch(runner);
    ASSERT_TRUE(Run("BEGIN TRANSACTION;\r\ninsert into t values(1);"));
    EXPECT_TRUE(Engine().HasOpenDatabase());
    // No lock is held: another program can write.
    bool ok = false;
    test::RunDebianShell(dir.File("MyDb"), "insert into t values(2);\n", &ok);
    EXPECT_TRUE(ok);
    ASSERT_TRUE(Run("select x from t;"));
    EXPECT_EQ(output, "2\n");
}

// Each of these runs leaves the connection closed, and the next run reopens it. The temporary
// table lived only in the closed connection, so the last query fails.
TEST_F(SqlBatchTest, ARunThatChangesTheConnectionClosesIt) {
    ASSERT_TRUE(Run("create table t(x);"));
    TSqlBatch batch(runner);
    for (const char* sql : {"PRAGMA foreign_keys=ON;", "CREATE TEMP TABLE scratch(y);", ".dump"}) {
        ASSERT_TRUE(Run(sql)) << sql;
        EXPECT_FALSE(Engine().HasOpenDatabase()) << sql;
        ASSERT_TRUE(Run("select 1;"));
        EXPECT_TRUE(Engine().HasOpenDatabase());
    }
    EXPECT_FALSE(Run("select * from scratch;"));
}

// Within one batch the runner follows the file on disk. A file renamed over MyDb is read at once,
// and a deleted one is replaced by a new empty file on the next run, which fails for want of t. A
// changed AudioDir moves the next run there.
TEST_F(SqlBatchTest, AReplacedOrMovedFileIsOpenedAfresh) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows renames and deletes no file that a connection holds open";
#endif
    ASSERT_TRUE(Run("create table t(x); insert into t values('old');"));
    TSqlBatch batch(runner);
    ASSERT_TRUE(Run("select x from t;"));
    EXPECT_EQ(output, "old\n");

    // Replaced behind the runner's back by another file.
    TTempDir other;
    test::RunDebianShell(other.File("MyDb"), "create table t(x); insert into t values('new');\n");
    std::filesystem::rename(other.File("MyDb"), dir.File("MyDb"));
    ASSERT_TRUE(Run("select x from t;"));
    EXPECT_EQ(output, "new\n");

    // Deleted: the next run starts a new, empty file as without a batch.
    std::filesystem::remove(dir.File("MyDb"));
    EXPECT_FALSE(Run("select x from t;"));
    EXPECT_TRUE(test::FileExists(dir.File("MyDb")));

    // Another audio directory.
    TTempDir moved;
    services.AudioDir = moved.Path();
    ASSERT_TRUE(Run("create table u(y);"));
    EXPECT_TRUE(test::FileExists(moved.File("MyDb")));
}

// An empty directory gives an empty path rather than a relative "MyDb".
TEST(DatabasePath, IsMyDbInTheAudioDirectory) {
    EXPECT_EQ(DatabasePathFor("/media/u/P/_system/media/audio"), "/media/u/P/_system/media/audio/MyDb");
    EXPECT_EQ(DatabasePathFor(""), "");
}

}  // namespace
}  // namespace velmora
