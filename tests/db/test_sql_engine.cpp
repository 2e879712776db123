// The two engines on their own: what each answers, prints and leaves in the
// database for the statement shapes the program sends and for failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DbTestSupport.h"
#include "db/SqlEngine.h"

namespace velmora {
namespace {

using test::TTempDir;

// The script as RunSql hands it to an engine.
std::string Script(const std::string& sql) {
    return ".echo OFF\r\n" + sql + "\r\n";
}

struct TRun {
    bool ok = false;
    std::string output;
    std::string errors;
};

TRun RunScript(TSqlEngine& engine, const std::string& db, const std::string& sql) {
    TRun run;
    run.ok = engine.Run(db, Script(sql), run.output, run.errors);
    return run;
}

class EmbeddedEngineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(RunScript(engine, db,
                              "CREATE TABLE t( id INTEGER PRIMARY KEY, name VARCHAR(10), n INT8 );\r\n"
                              "INSERT INTO t VALUES(1,'one',10);\r\n"
                              "INSERT INTO t VALUES(2,NULL,NULL);\r\n")
                        .ok);
    }

    TTempDir dir;
    std::string db = dir.File("MyDb");
    TEmbeddedSqlEngine engine;
};

TEST_F(EmbeddedEngineTest, PrintsRowsInListMode) {
    TRun run = RunScript(engine, db, "select * from t order by id;");
    EXPECT_TRUE(run.ok) << run.errors;
    EXPECT_EQ(run.output, "1|one|10\n2||\n");
    EXPECT_EQ(run.errors, "");
}

TEST_F(EmbeddedEngineTest, FormatsValuesAsTheShellDoes) {
    struct Case {
        const char* sql;
        const char* output;
    };
    const Case cases[] = {
        {"select max(id) from t where 0;", "\n"},
        {"select 1.5, 12.0, 1e300, -0.25, 0.1+0.2;", "1.5|12.0|1.0e+300|-0.25|0.3\n"},
        {"select 9223372036854775807, -9223372036854775808;", "9223372036854775807|-9223372036854775808\n"},
        {"select x'414243', x'41004243';", "ABC|A\n"},  // blobs as bytes, cut at a zero byte
        {"select 'a|b', 'it''s';", "a|b|it's\n"},
        {"select 'x' where 0;", ""},
        {"select 1; select 2;", "1\n2\n"},
    };
    for (const Case& c : cases) {
        TRun run = RunScript(engine, db, c.sql);
        EXPECT_TRUE(run.ok) << c.sql << ": " << run.errors;
        EXPECT_EQ(run.output, c.output) << c.sql;
    }
}

TEST_F(EmbeddedEngineTest, FailuresAnswerFalseAndLaterStatementsStillRun) {
    struct Case {
        const char* sql;
        const char* output;
    };
    const Case cases[] = {
        {"select * from missing;", ""},
        {"selec 1;", ""},
        {"select * from missing;\r\nselect 7;", "7\n"},         // the next group still runs
        {"select 1; select * from missing; select 2;", "1\n"},  // the rest of the failing group does not
        {"select 1 union all select abs(-9223372036854775808);", "1\n"},  // fails while stepping
        {"select 1;\r\nselect 2", "1\n"},                                 // unfinished: reported, not run
        {"insert into t values(3,'it''s", ""},                            // ends inside a text constant
        {".tables", ""},                                                  // not a command this engine knows
        {".echo", ""},
    };
    for (const Case& c : cases) {
        TRun run = RunScript(engine, db, c.sql);
        EXPECT_FALSE(run.ok) << c.sql;
        EXPECT_EQ(run.output, c.output) << c.sql;
        EXPECT_NE(run.errors, "") << c.sql;
    }
    // Nothing of the unfinished insert reached the table.
    EXPECT_EQ(RunScript(engine, db, "select count(*) from t;").output, "2\n");
}

TEST_F(EmbeddedEngineTest, ReportsAnUnfinishedStatementAsIncompleteSql) {
    TRun run = RunScript(engine, db, "select 2");
    EXPECT_FALSE(run.ok);
    EXPECT_NE(run.errors.find("Incomplete SQL: select 2"), std::string::npos) << run.errors;
}

TEST_F(EmbeddedEngineTest, AStatementFailingInATransactionLeavesTheOthersInEffect) {
    TRun run = RunScript(engine, db,
                         "BEGIN TRANSACTION;\r\nINSERT INTO t VALUES(1,'dup',0);\r\n"
                         "INSERT INTO t VALUES(5,'five',5);\r\nCOMMIT;\r\n");
    EXPECT_FALSE(run.ok);
    EXPECT_NE(run.errors.find("UNIQUE constraint failed"), std::string::npos) << run.errors;
    EXPECT_EQ(RunScript(engine, db, "select id from t order by id;").output, "1\n2\n5\n");
}

TEST_F(EmbeddedEngineTest, AStoredSqlErrorTextIsJustData) {
    ASSERT_TRUE(RunScript(engine, db, "INSERT INTO t VALUES(9,'sql ERROR: not really',0);").ok);
    TRun run = RunScript(engine, db, "select name from t where id = 9;");
    EXPECT_TRUE(run.ok);
    EXPECT_EQ(run.output, "sql ERROR: not really\n");
}

TEST_F(EmbeddedEngineTest, ReadsLinesAsTheShellDoes) {
    struct Case {
        const char* sql;
        const char* output;
    };
    const Case cases[] = {
        {"-- a comment\r\n\r\n/* block */\r\nselect 1; -- trailing", "1\n"},
        {"select\r\n  2\r\n;", "2\n"},
        {"select 3\r\ngo", "3\n"},  // a "go" or "/" line ends the statement
        {"select 4\r\n  /  ", "4\n"},
        {"select ';\r\n' || 'x';", ";\nx\n"},  // a line break inside a text loses its CR
        {"#a comment line\r\nselect 5;", "5\n"},
        {".echo ON\r\nselect 6;\r\n.echo OFF", "select 6;\n6\n.echo OFF\n"},
        {"", ""},
    };
    for (const Case& c : cases) {
        TRun run = RunScript(engine, db, c.sql);
        EXPECT_TRUE(run.ok) << c.sql << ": " << run.errors;
        EXPECT_EQ(run.output, c.output) << c.sql;
    }
}

TEST(EmbeddedEngine, OpensTheDatabaseOnlyForAStatement) {
    TTempDir dir;
    TEmbeddedSqlEngine engine;
    TRun run = RunScript(engine, dir.File("MyDb"), "");
    EXPECT_TRUE(run.ok);
    EXPECT_FALSE(test::FileExists(dir.File("MyDb")));
    run = RunScript(engine, dir.File("MyDb"), "select 1;");
    EXPECT_TRUE(run.ok);
    EXPECT_TRUE(test::FileExists(dir.File("MyDb")));
}

TEST(EmbeddedEngine, ADatabaseThatCannotBeOpenedFails) {
    TTempDir dir;
    TEmbeddedSqlEngine engine;
    TRun run = RunScript(engine, dir.File("no/such/folder/MyDb"), "select 1;\r\nselect 2;");
    EXPECT_FALSE(run.ok);
    EXPECT_EQ(run.output, "");
    EXPECT_NE(run.errors.find("unable to open database"), std::string::npos) << run.errors;
}

TEST(EmbeddedEngine, RefusesAScriptWithAZeroByte) {
    TTempDir dir;
    TEmbeddedSqlEngine engine;
    TRun run = RunScript(engine, dir.File("MyDb"), std::string("select 'a\0b';", 13));
    EXPECT_FALSE(run.ok);
    EXPECT_FALSE(test::FileExists(dir.File("MyDb")));
}

// The shell engine with Debian's sqlite3.
class ShellEngineTest : public ::testing::Test {
  protected:
    TTempDir dir;
    std::string db = dir.File("MyDb");
    TShellSqlEngine engine{FindSqliteShell()};
};

TEST_F(ShellEngineTest, RunsTheShellWithTheDatabaseOnItsCommandLine) {
    EXPECT_EQ(engine.CommandLine("/media/p/_system/media/audio/MyDb"),
              "\"" + engine.ShellPath() + "\" -safe \"/media/p/_system/media/audio/MyDb\"");
    TRun run = RunScript(engine, db,
                         "CREATE TABLE t( id INTEGER PRIMARY KEY, name VARCHAR(10) );\r\n"
                         "INSERT INTO t VALUES(1,'one');\r\nselect * from t;");
    EXPECT_TRUE(run.ok) << run.errors;
    EXPECT_EQ(run.output, "1|one\n");
    EXPECT_EQ(test::RunDebianShell(db, "select name from t;\n"), "one\n");
}

TEST_F(ShellEngineTest, AnythingOnStandardErrorIsAFailure) {
    TRun run = RunScript(engine, db, "select * from missing;\r\nselect 7;");
    EXPECT_FALSE(run.ok);
    EXPECT_EQ(run.output, "7\n");
    EXPECT_NE(run.errors, "");
}

TEST_F(ShellEngineTest, SqlErrorOrIncompleteSqlInTheOutputIsAFailure) {
    // The shell succeeds, but the stored text looks like its complaint.
    ASSERT_TRUE(RunScript(engine, db,
                          "CREATE TABLE t( name VARCHAR(10) );\r\n"
                          "INSERT INTO t VALUES('sql ERROR: not really');\r\n"
                          "INSERT INTO t VALUES('incomplete sql: neither');")
                    .ok);
    TRun run = RunScript(engine, db, "select name from t where rowid = 1;");
    EXPECT_FALSE(run.ok);
    EXPECT_EQ(run.output, "sql ERROR: not really\n");
    EXPECT_FALSE(RunScript(engine, db, "select name from t where rowid = 2;").ok);
    EXPECT_TRUE(RunScript(engine, db, "select count(*) from t;").ok);
}

TEST_F(ShellEngineTest, AMissingShellFails) {
    TShellSqlEngine missing(dir.File("no-such-sqlite3"));
    TRun run = RunScript(missing, db, "select 1;");
    EXPECT_FALSE(run.ok);
    EXPECT_EQ(run.output, "");
    EXPECT_NE(run.errors, "");
}

TEST_F(ShellEngineTest, AShellThatRunsTooLongIsStoppedAndFails) {
    // A recursive query that runs far longer than the limit given here.
    TShellSqlEngine slow(FindSqliteShell(), 300);
    TRun run = RunScript(slow, db,
                         "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c) "
                         "SELECT count(*) FROM c;");
    EXPECT_FALSE(run.ok);
}

TEST(ShellEngine, PathsWithQuotesAndBlanksReachTheShellIntact) {
    TTempDir dir;
#ifdef _WIN32
    // Windows names hold no double quote: blanks and a backslash remain.
    std::string folder = dir.File("a blank folder\\");
#else
    std::string folder = dir.File("a \"quoted\" folder\\");
#endif
    std::filesystem::create_directories(folder);
    std::string db = folder + "/MyDb";
    TShellSqlEngine engine(FindSqliteShell());
    TRun run = RunScript(engine, db, "CREATE TABLE t(x);");
    EXPECT_TRUE(run.ok) << run.errors;
    EXPECT_TRUE(test::FileExists(db));
}

// What the Windows sqlite3 prints for a .dump: binary (LF) up to the first
// quoted text, text mode (CR LF, and CR CR LF for a stored CR LF) after it.
TEST(OutputWithoutTextModeLineEnds, TakesTheTextModeTailBackToThePrintedBytes) {
    struct TCase {
        std::string printed, expected;
    };
    const std::vector<TCase> cases = {
        {"", ""},
        {"a\nb\n", "a\nb\n"},
        // All in text mode: no bare LF at all.
        {"a\r\nb\r\n", "a\nb\n"},
        {"CREATE t(\r\r\nx);\r\n", "CREATE t(\r\nx);\n"},
        // Binary up to the last bare LF: a stored CR LF there stays.
        {"BEGIN;\nCREATE t(\r\nx);\nINSERT 'a';\r\nCREATE u(\r\r\ny);\r\nCOMMIT;\r\n",
         "BEGIN;\nCREATE t(\r\nx);\nINSERT 'a';\nCREATE u(\r\ny);\nCOMMIT;\n"},
        // A lone CR is data in either mode.
        {"a\rb\n", "a\rb\n"},
        {"x\n\ra\rb\r\n", "x\n\ra\rb\n"},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(OutputWithoutTextModeLineEnds(c.printed, "\r\n"), c.expected) << c.printed;
        // Where text mode changes nothing, nothing is changed.
        EXPECT_EQ(OutputWithoutTextModeLineEnds(c.printed, "\n"), c.printed);
    }
}

}  // namespace
}  // namespace velmora
