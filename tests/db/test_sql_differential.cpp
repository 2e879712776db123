// The same scripts through both engines, each on its own copy of the same
// database: the answer, the output text and the database content afterwards (as
// Debian's sqlite3 dumps it) must agree. Where they may not, the case says why.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "DbTestSupport.h"
#include "db/Schema.h"
#include "db/SqlRunner.h"

namespace velmora {
namespace {

using test::TTempDir;

// A small catalogue with the awkward values: quotes, "|", line breaks, NULLs,
// a stored text that looks like the shell's complaint.
const char* const SeedSql =
    "BEGIN TRANSACTION;\r\n"
    "INSERT INTO artistTable VALUES(1,'Blue Harbor');\r\n"
    "INSERT INTO artistTable VALUES(2,'It''s Us');\r\n"
    "INSERT INTO artistTable VALUES(3,'A|B');\r\n"
    "INSERT INTO artistTable VALUES(4,'SQL error: not really');\r\n"
    "INSERT INTO albumTable VALUES(1,'First');\r\n"
    "INSERT INTO albumTable VALUES(2,replace('two\\nlines','\\n',char(10)));\r\n"
    "INSERT INTO genreTable VALUES(1,'Rock');\r\n"
    "INSERT INTO songTable VALUES(1,'Song One',1,1,1,200,0,'one.mp3',4,1999,1,128000,44100,4000000,1);\r\n"
    "INSERT INTO songTable VALUES(2,'Song ''Two''',2,2,0,61,0,'it''s.mp3',4,0,1,192000,48000,1500000,1);\r\n"
    "INSERT INTO songTable VALUES(3,NULL,3,1,NULL,5,0,'three.wma',4,NULL,1,64000,22050,99,2);\r\n"
    "INSERT INTO playlistTable VALUES(1,'Mix','',4);\r\n"
    "INSERT INTO playsongTable VALUES(1,1,1,2);\r\n"
    "INSERT INTO playsongTable VALUES(2,1,2,1);\r\n"
    "COMMIT;\r\n";

enum class TExpect {
    Same,                 // answer, output and database agree
    ShellSeesSqlError,    // the shell engine fails on a stored "SQL error:"; output and database agree
    DebianRunsUnfinished  // Debian's shell runs an unfinished last statement (see below)
};

struct TCase {
    const char* name;
    const char* sql;
    bool fresh;       // start without a database file
    bool expectedOk;  // the embedded engine's answer
    TExpect expect;
};

// Every statement shape the program sends, and the failures it must survive.
const TCase Cases[] = {
    {"select_all_rows", "Select * from artistTable;\r\n", false, true, TExpect::ShellSeesSqlError},
    {"select_names", "Select * from genreTable;\r\n", false, true, TExpect::Same},
    {"max_of_empty_table", "select max(iPlaylistId) from playlistTable where 0;\r\n", false, true,
     TExpect::Same},
    {"max_plus_one", "select max(iSongId) from songTable;\r\n", false, true, TExpect::Same},
    {"find_song_with_quote", "Select iSongId from songTable where cFileName = 'it''s.mp3';\r\n", false, true,
     TExpect::Same},
    {"empty_result", "Select iSongId from songTable where cFileName = 'none.mp3';\r\n", false, true,
     TExpect::Same},
    {"nulls", "select cSongTitle, iTrackNr, iYear, iFileSize from songTable where iSongId = 3;\r\n", false,
     true, TExpect::Same},
    {"text_with_line_break", "select cAlbumTitle from albumTable order by iAlbumId;\r\n", false, true,
     TExpect::Same},
    {"text_with_bar", "select cArtistName from artistTable where iArtistId = 3;\r\n", false, true,
     TExpect::Same},
    {"stored_sql_error_text", "select cArtistName from artistTable where iArtistId = 4;\r\n", false, true,
     TExpect::ShellSeesSqlError},
    {"insert_name_with_quote_and_bar", "INSERT INTO artistTable VALUES(5,'O''Neil | Sons');\r\n", false, true,
     TExpect::Same},
    {"insert_text_with_crlf", "INSERT INTO albumTable VALUES(3,'line1\r\nline2\rline3');\r\n", false, true,
     TExpect::Same},
    {"song_insert_double_quoted",
     "INSERT INTO songTable VALUES((select max(iSongId) from songTable)+1,\"A \"\"quoted\"\" title\",1,1,2,"
     "180,0,\"new.mp3\",4,2001,1,256000,44100,123456,1);\r\n",
     false, true, TExpect::Same},
    {"update", "UPDATE playlistTable SET cPlaylistName = 'Renamed' WHERE iPlaylistId = 1;\r\n", false, true,
     TExpect::Same},
    {"order_by",
     "select iPlaysongId, iSongId from playsongTable where iPlaylistId = 1 order by iOrderNr;\r\n", false,
     true, TExpect::Same},
    {"purge_not_in", "DELETE FROM songTable WHERE cFileName NOT IN ('one.mp3','it''s.mp3');\r\n", false, true,
     TExpect::Same},
    {"purge_cleanup", nullptr, false, true, TExpect::Same},  // the clean-up script, filled in below
    {"reals_and_blobs", "select 1.5, 12.0, 1e300, 0.1+0.2, -0.0, x'41004243', 9223372036854775807;\r\n",
     false, true, TExpect::Same},
    {"utf8",
     "INSERT INTO artistTable VALUES(6,'Bj\xc3\xb6rk \xe2\x99\xaa');\r\nselect cArtistName from "
     "artistTable where iArtistId = 6;\r\n",
     false, true, TExpect::Same},
    {"missing_table", "select * from nosuchTable;\r\n", false, false, TExpect::Same},
    {"syntax_error", "selec iSongId from songTable;\r\n", false, false, TExpect::Same},
    {"failure_then_next_line", "select * from nosuchTable;\r\nselect count(*) from songTable;\r\n", false,
     false, TExpect::Same},
    {"failure_ends_its_line", "select 1; select * from nosuchTable; select 2;\r\n", false, false,
     TExpect::Same},
    {"failure_inside_transaction",
     "BEGIN TRANSACTION;\r\nINSERT INTO artistTable VALUES(1,'duplicate id');\r\n"
     "INSERT INTO artistTable VALUES(7,'kept');\r\nCOMMIT;\r\n",
     false, false, TExpect::Same},
    {"transaction_left_open", "BEGIN TRANSACTION;\r\nINSERT INTO genreTable VALUES(20,'Lost');\r\n", false,
     true, TExpect::Same},
    {"temp_table_and_pragma",
     "CREATE TEMP TABLE scratch(x);\r\nINSERT INTO scratch VALUES(1);\r\nPRAGMA foreign_keys=ON;\r\n"
     "select count(*) from scratch;\r\n",
     false, true, TExpect::Same},
    {"runtime_error_after_a_row", "select 1 union all select abs(-9223372036854775808);\r\n", false, false,
     TExpect::Same},
    {"comments_and_blank_lines", "-- note\r\n\r\n/* block\r\n*/ select 2; -- after\r\n", false, true,
     TExpect::Same},
    {"statement_over_lines", "select\r\n  iSongId\r\nfrom songTable\r\nwhere iSongId = 1\r\n;\r\n", false,
     true, TExpect::Same},
    {"go_line", "select 3\r\ngo\r\n", false, true, TExpect::Same},
    {"echo_on", ".echo ON\r\nselect 4;\r\n.echo OFF\r\n", false, true, TExpect::Same},
    {"dump", ".dump\r\n", false, true, TExpect::ShellSeesSqlError},  // the dump holds the stored text
    {"empty_script", "", false, true, TExpect::Same},
    {"create_database", nullptr, true, true, TExpect::Same},  // the creation script, filled in below
    {"fresh_empty_script", "", true, true, TExpect::Same},    // makes no file
    {"fresh_query", "select 1;\r\n", true, true, TExpect::Same},
    {"fresh_dump", ".dump\r\n", true, true, TExpect::Same},
    {"unfinished_select", "select 1;\r\nselect count(*) from songTable\r\n", false, false,
     TExpect::DebianRunsUnfinished},
    {"unfinished_insert", "INSERT INTO genreTable VALUES(9,'Jazz')\r\n", false, false,
     TExpect::DebianRunsUnfinished},
};

void PrintTo(const TCase& c, std::ostream* os) {
    *os << c.name;
}

std::string CaseSql(const TCase& c) {
    if (c.sql) return c.sql;
    if (std::string(c.name) == "purge_cleanup") return PurgeCleanupScript();
    return CreateDatabaseScript();
}

class DifferentialTest : public ::testing::TestWithParam<TCase> {
  protected:
    static void SetUpTestSuite() {
        seed_ = new TTempDir;
        TPlainCatalogueHost services(seed_->Path());
        TSqlRunner runner(services, TSqlEngineKind::Shell);
        std::string output;
        ASSERT_TRUE(runner.RunSql(CreateDatabaseScript(), output)) << runner.LastError();
        ASSERT_TRUE(runner.RunSql(SeedSql, output)) << runner.LastError();
    }
    static void TearDownTestSuite() {
        delete seed_;
        seed_ = nullptr;
    }

    struct TResult {
        bool ok = false;
        std::string output;
        std::string content;
    };

    // batched: the run comes inside a batch whose connection an earlier run opened,
    // and a later run must not see anything the script left on that connection.
    TResult RunThrough(TSqlEngineKind kind, const TCase& c, bool batched = false) {
        TTempDir& dir = kind == TSqlEngineKind::Shell ? shellDir_ : batched ? batchedDir_ : embeddedDir_;
        if (!c.fresh) std::filesystem::copy_file(seed_->File("MyDb"), dir.File("MyDb"));
        TPlainCatalogueHost services(dir.Path());
        TSqlRunner runner(services, kind);
        TResult result;
        {
            TSqlBatch batch(runner);
            std::string ignored;
            const bool warm = batched && !c.fresh;
            if (warm) {
                EXPECT_TRUE(runner.RunSql("select count(*) from songTable;", ignored));
            }
            result.ok = runner.RunSql(CaseSql(c), result.output);
            result.content = test::DebianDump(dir.File("MyDb"));
            if (warm) {
                EXPECT_TRUE(runner.RunSql("select count(*) from sqlite_temp_schema;", ignored));
                EXPECT_EQ(ignored, "0\n");
            }
        }
        return result;
    }

    static TTempDir* seed_;
    TTempDir shellDir_;
    TTempDir embeddedDir_;
    TTempDir batchedDir_;
};

TTempDir* DifferentialTest::seed_ = nullptr;

TEST_P(DifferentialTest, BothEnginesAgree) {
    const TCase& c = GetParam();
    TResult shell = RunThrough(TSqlEngineKind::Shell, c);
    TResult embedded = RunThrough(TSqlEngineKind::Embedded, c);
    TResult batched = RunThrough(TSqlEngineKind::Embedded, c, true);
    // A kept connection changes nothing anyone can see.
    EXPECT_EQ(batched.ok, embedded.ok);
    EXPECT_EQ(batched.output, embedded.output);
    EXPECT_EQ(batched.content, embedded.content);

    EXPECT_EQ(embedded.ok, c.expectedOk);
    switch (c.expect) {
        case TExpect::Same:
            EXPECT_EQ(shell.ok, embedded.ok);
            EXPECT_EQ(shell.output, embedded.output);
            EXPECT_EQ(shell.content, embedded.content);
            break;
        case TExpect::ShellSeesSqlError:
            // The shell engine judges the output text and takes the stored value for
            // the shell's complaint; the embedded engine takes errors from SQLite.
            EXPECT_FALSE(shell.ok);
            EXPECT_TRUE(embedded.ok);
            EXPECT_EQ(shell.output, embedded.output);
            EXPECT_EQ(shell.content, embedded.content);
            break;
        case TExpect::DebianRunsUnfinished: {
            // Debian's shell runs an unfinished statement at the end of its input
            // instead of reporting "Incomplete SQL:". The embedded engine reports it and
            // leaves it unrun, so its output and database are the shell's without that
            // statement's effect.
            EXPECT_TRUE(shell.ok);
            EXPECT_FALSE(embedded.ok);
            EXPECT_EQ(embedded.content, test::DebianDump(seed_->File("MyDb")));
            EXPECT_TRUE(shell.content != embedded.content || shell.output != embedded.output);
            break;
        }
    }
    // A script without statements does not make a database file.
    if (c.fresh && c.sql && std::string(c.sql).empty()) {
        EXPECT_EQ(embedded.content, "<no file>");
    }
}

INSTANTIATE_TEST_SUITE_P(Scripts, DifferentialTest, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<TCase>& testCase) {
                             return std::string(testCase.param.name);
                         });

// The embedded ".dump" writes the text Debian's shell writes, for the player's
// schema and for the shapes a hand-edited database may hold.
TEST(DumpDifferential, EmbeddedDumpMatchesTheShellsDump) {
    TTempDir dir;
    TPlainCatalogueHost services(dir.Path());
    TSqlRunner shell(services, TSqlEngineKind::Shell);
    TSqlRunner embedded(services, TSqlEngineKind::Embedded);
    std::string output;
    ASSERT_TRUE(shell.RunSql(CreateDatabaseScript(), output));
    ASSERT_TRUE(shell.RunSql(SeedSql, output));
    const char* const extras[] = {
        "INSERT INTO albumTable VALUES(10,'cr\rlf\r\nquote''s \\n\\012 (\\n0)');",
        "INSERT INTO genreTable VALUES(10,x'00ff10');",
        "INSERT INTO genreTable VALUES(11,1.5);",
        "INSERT INTO genreTable VALUES(12,1e300);",
        "INSERT INTO genreTable VALUES(13,-3.0);",
        "INSERT INTO genreTable VALUES(14,9.5e18);",
        "INSERT INTO genreTable VALUES(15,0.1);",
        "INSERT INTO genreTable VALUES(16,1e999);",
        "INSERT INTO genreTable VALUES(17,-1e999);",
        "CREATE TABLE \"order\"( \"key\" INTEGER PRIMARY KEY AUTOINCREMENT, \"a b\" TEXT, c );",
        "INSERT INTO \"order\"(\"a b\", c) VALUES('x', NULL);",
        "CREATE TABLE plain( a, b ); -- a comment at the end",
        "INSERT INTO plain VALUES(1,2);",
        "CREATE VIEW v AS SELECT * FROM plain;",
        "CREATE TRIGGER tr AFTER INSERT ON plain BEGIN UPDATE plain SET b = 0 WHERE 0; END;",
        "CREATE INDEX plain_a ON plain (a) -- indexed\n;",
        "ANALYZE;",
    };
    for (const char* sql : extras) ASSERT_TRUE(shell.RunSql(sql, output)) << sql << ": " << shell.LastError();

    // Straight from Debian's shell: the shell engine would take the stored
    // "SQL error:" text for a failure.
    const std::string shellDump = test::RunDebianShell(dir.File("MyDb"), ".dump\n");
    std::string embeddedDump;
    EXPECT_TRUE(embedded.RunSql(".dump", embeddedDump)) << embedded.LastError();
    EXPECT_EQ(embeddedDump, shellDump);
    EXPECT_NE(embeddedDump.find("CREATE TABLE songTable"), std::string::npos);
}

}  // namespace
}  // namespace velmora
