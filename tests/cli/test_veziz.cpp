// veziz end to end: a real program, real folders, a real database.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "db/SqlEngine.h"
#include "db/SqlOutput.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

struct TRun {
    int ExitCode = -1;
    std::string Out, Err;
};

std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class Veziz : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "velmora-cli-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        setenv("VELMORA_REGISTRY", (dir + "/registry.reg").c_str(), 1);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    TRun Run(const std::string& arguments) {
        const std::string out = dir + "/stdout", err = dir + "/stderr";
        const std::string command =
            Quote(VEZIZ_PATH) + " " + arguments + " >" + Quote(out) + " 2>" + Quote(err);
        const int status = std::system(command.c_str());
        TRun run;
        run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.Out = ReadAll(out);
        run.Err = ReadAll(err);
        return run;
    }
    std::string Demo() {
        TRun made = Run("demo-player " + Quote(dir + "/player"));
        EXPECT_EQ(made.ExitCode, 0) << made.Err;
        return dir + "/player/_system/media/audio";
    }
    std::string Db(const std::string& audioDir, const std::string& sql) {
        TEmbeddedSqlEngine engine;
        std::string output, error;
        EXPECT_TRUE(engine.Run(audioDir + "/MyDb", sql, output, error)) << error;
        return output;
    }
    static int Lines(const std::string& text) {
        return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    }
    std::string dir;
};

TEST_F(Veziz, TheDemoPlayerThroughRebuildListAndPlaylists) {
    const std::string audio = Demo();
    TRun rebuild = Run("rebuild " + Quote(audio));
    ASSERT_EQ(rebuild.ExitCode, 0) << rebuild.Err;
    EXPECT_NE(rebuild.Out.find("33 of 33 song files catalogued, 2 play lists imported"), std::string::npos)
        << rebuild.Out;
    EXPECT_NE(rebuild.Err.find("rebuild: 33/33 files"), std::string::npos) << rebuild.Err;
    EXPECT_EQ(SqlSingleNumber(Db(audio, "select count(*) from songTable;"), -1), 33);
    // Accents left the file names on disk.
    EXPECT_TRUE(fs::exists(audio + "/Cafe Society - Senorita.mp3"));

    TRun list = Run("list " + Quote(audio));
    ASSERT_EQ(list.ExitCode, 0) << list.Err;
    EXPECT_EQ(Lines(list.Out), 34);  // header and 33 songs
    EXPECT_EQ(list.Out.substr(0, list.Out.find('\n')),
              "File Name\tTitle\tArtist\tAlbum\tTrack\tGenre\tLength (Seconds)\tYear\tBitrate "
              "(Kbit/sec)\tSample Rate "
              "(MHz)\tFile Size (K)");
    EXPECT_NE(list.Out.find(
                  "Blue Harbor - Morning Tide.mp3\tMorning Tide\tBlue Harbor\tLow Water\t1\tRock\t3\t2003\t"
                  "128\t44100\t48\n"),
              std::string::npos)
        << list.Out;
    EXPECT_NE(
        list.Out.find("No Tag At All.mp3\tNo Tag At All.mp3\t~No Artist\t~No Album\t0\t~No Genre\t2\t0\t64"),
        std::string::npos);
    EXPECT_NE(list.Out.find("Pipe | Dream.mp3\tPipe | Dream\tAC|DB\tEither|Or\t1\t"), std::string::npos);
    EXPECT_NE(
        list.Out.find(
            "Night Drive.wma\tNight Drive\tNeon Coast\tAfter Hours\t1\tElectronic\t3\t2010\t128\t44100"),
        std::string::npos);

    TRun json = Run("list --json " + Quote(audio));
    ASSERT_EQ(json.ExitCode, 0);
    EXPECT_EQ(Lines(json.Out), 33);
    EXPECT_NE(
        json.Out.find("{\"file_name\":\"It's Only Rain.mp3\",\"title\":\"It's Only Rain\",\"artist\":\"The "
                      "O'Neills\",\"album\":\"Don't Look Back\",\"track\":7,\"genre\":\"Rock\",\"length\":2,"
                      "\"year\":1987,\"bit_rate_kbps\":64,\"sample_rate\":44100,\"size_k\":16}"),
        std::string::npos)
        << json.Out;

    TRun playlists = Run("playlists " + Quote(audio));
    ASSERT_EQ(playlists.ExitCode, 0) << playlists.Err;
    EXPECT_EQ(playlists.Out,
              "Road Trip\t[1]\t5 songs\n"
              "\t1\tBlue Harbor - Morning Tide.mp3\n\t2\tNight Drive.wma\n\t3\tIt's Only Rain.mp3\n"
              "\t4\tPipe | Dream.mp3\n\t5\tBlue Harbor - Quay.mp3\n"
              "Sam's Evening Mix\t[2]\t6 songs\n"
              "\t1\tThe Fieldnotes - Meadow.mp3\n\t2\tNeon Coast - Overpass.wma\n\t3\tThe Fieldnotes - "
              "Swallows.mp3\n"
              "\t4\tRock'n'Roll Shoes.wma\n\t5\tUpper Case.WMA\n\t6\t1999.mp3\n");

    TRun dump = Run("dump " + Quote(audio));
    ASSERT_EQ(dump.ExitCode, 0) << dump.Err;
    EXPECT_NE(dump.Out.find("\r\nCREATE TABLE songTable"), std::string::npos);
    EXPECT_NE(dump.Out.find("INSERT INTO dirTable VALUES(4,'audio',3);"), std::string::npos);
}

TEST_F(Veziz, BothEnginesBuildTheSameDatabase) {
    const std::string audio = Demo();
    // The first rebuild renames the files with accents, which changes the folder's order.
    ASSERT_EQ(Run("rebuild " + Quote(audio)).ExitCode, 0);
    ASSERT_EQ(Run("rebuild --engine shell " + Quote(audio)).ExitCode, 0);
    const std::string viaShell = Db(audio, ".dump\n");
    ASSERT_EQ(Run("rebuild --engine=embedded " + Quote(audio)).ExitCode, 0);
    EXPECT_EQ(Db(audio, ".dump\n"), viaShell);
    TRun refresh = Run("refresh " + Quote(audio) + " --engine shell");
    EXPECT_EQ(refresh.ExitCode, 0) << refresh.Err;
    EXPECT_NE(refresh.Out.find("33 songs, 33 rows in songTable, 2 play lists; Player "), std::string::npos)
        << refresh.Out;
}

TEST_F(Veziz, RealEncodedFilesAndAnImportedPlayList) {
    const std::string audio = dir + "/real";
    fs::create_directories(audio);
    int songs = 0;
    for (const auto& e : fs::directory_iterator(std::string(VELMORA_FIXTURES_DIR) + "/audio")) {
        const std::string ext = e.path().extension().string();
        if (ext == ".mp3" || ext == ".wma") {
            fs::copy_file(e.path(), audio + "/" + e.path().filename().string());
            ++songs;
        }
    }
    ASSERT_EQ(Run("rebuild " + Quote(audio)).ExitCode, 0);
    TRun list = Run("list --json " + Quote(audio));
    ASSERT_EQ(list.ExitCode, 0);
    EXPECT_EQ(Lines(list.Out), songs);
    EXPECT_NE(list.Out.find("\"file_name\":\"cbr128_id3v1.mp3\""), std::string::npos) << list.Out;
    EXPECT_NE(list.Out.find("\"file_name\":\"wma_content_and_extended_description.wma\""), std::string::npos);
    // ID3v2 tags as taggers write them: ID3v2 wins, ID3v1 fills its gaps.
    EXPECT_NE(list.Out.find("\"file_name\":\"ffmpeg_id3v24_utf8.mp3\",\"title\":\"Don\xE2\x80\x99t Stop\","
                            "\"artist\":\"Bj\xC3\xB8rk\",\"album\":\"Cafe Nights\",\"track\":3,\"genre\":"
                            "\"Electronic\",\"length\":1,\"year\":2004"),
              std::string::npos)
        << list.Out;
    EXPECT_NE(list.Out.find("\"file_name\":\"id3v2tool_id3v1_fills_gaps.mp3\",\"title\":\"V1 Only Title\","
                            "\"artist\":\"V2 Artist\",\"album\":\"V1 Album\",\"track\":2,\"genre\":\"Rock\","
                            "\"length\":1,\"year\":1987"),
              std::string::npos);
    EXPECT_NE(list.Out.find("\"file_name\":\"wma_tracknumber_only.wma\",\"title\":\"Ripped Tone\",\"artist\":"
                            "\"Ripper\",\"album\":\"Ripped Album\",\"track\":7,"),
              std::string::npos);
    // What the rebuild wrote: the full ID3v2 title, not ID3v1's 30 characters.
    EXPECT_EQ(Db(audio,
                 "select cSongTitle from songTable where cFileName = "
                 "'lame_id3v23_long_title_and_id3v1.mp3';\n"),
              "A Title Far Longer Than Thirty Characters\n");

    {
        std::ofstream m3u(dir + "/My Mix.m3u", std::ios::binary);
        m3u << "#EXTM3U\n/home/me/music/lame_vbr_xing.mp3\ncbr128_id3v1.mp3\nmissing.mp3\n";
    }
    TRun import = Run("import-m3u " + Quote(audio) + " " + Quote(dir + "/My Mix.m3u"));
    EXPECT_EQ(import.ExitCode, 0) << import.Err;
    EXPECT_EQ(import.Out, dir + "/My Mix.m3u: play list 1, 2 entries\n");
    TRun playlists = Run("playlists --json " + Quote(audio));
    EXPECT_EQ(playlists.Out,
              "{\"id\":1,\"name\":\"My Mix\",\"entries\":[\"lame_vbr_xing.mp3\",\"cbr128_id3v1.mp3\"]}\n");
}

TEST_F(Veziz, ClearErrorsAndDistinctExitCodes) {
    fs::create_directories(dir + "/empty");
    { std::ofstream(dir + "/file.txt") << "x"; }
    fs::create_directories(dir + "/junk");
    { std::ofstream(dir + "/junk/MyDb") << "this is not a database"; }
    struct Case {
        std::string arguments;
        int exitCode;
        const char* message;
    } cases[] = {
        {"", 2, "usage: veziz"},
        {"rebuild", 2, "AUDIO_DIR missing"},
        {"list a b", 2, "wrong number of arguments"},
        {"list --colour " + Quote(dir), 2, "unknown option --colour"},
        {"rebuild --json " + Quote(dir), 2, "unknown option --json"},
        {"rebuild --engine sideways " + Quote(dir), 2, "unknown engine \"sideways\""},
        {"rebuild " + Quote(dir + "/nowhere"), 3, "no such folder: "},
        {"list " + Quote(dir + "/file.txt"), 3, "not a folder: "},
        {"list " + Quote(dir + "/empty"), 4, "no database MyDb in "},
        {"refresh " + Quote(dir + "/empty"), 4, "run: veziz rebuild"},
        {"playlists " + Quote(dir + "/junk"), 4, "is not a player database"},
        {"import-m3u " + Quote(dir + "/empty"), 2, "wrong number of arguments"},
        {"demo-player " + Quote(dir + "/file.txt"), 3, "not a folder"},
        {"frobnicate", 2, "unknown command"},
    };
    for (const Case& c : cases) {
        TRun run = Run(c.arguments);
        EXPECT_EQ(run.ExitCode, c.exitCode) << c.arguments << "\n" << run.Err;
        EXPECT_NE(run.Err.find(c.message), std::string::npos) << c.arguments << "\n" << run.Err;
    }
    // No stray database is left behind by the refusals.
    EXPECT_FALSE(fs::exists(dir + "/empty/MyDb"));
}

TEST_F(Veziz, ImportingAMissingFileFailsTheRunButNotTheOthers) {
    const std::string audio = Demo();
    ASSERT_EQ(Run("rebuild " + Quote(audio)).ExitCode, 0);
    TRun run = Run("import-m3u " + Quote(audio) + " " + Quote(dir + "/none.m3u") + " " +
                   Quote(audio + "/Road Trip.m3u"));
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_NE(run.Err.find("no such file: " + dir + "/none.m3u"), std::string::npos);
    EXPECT_NE(run.Out.find("Road Trip.m3u: play list 1, 5 entries"), std::string::npos) << run.Out;
}

TEST_F(Veziz, HelpDocumentsTheExitCodes) {
    TRun help = Run("--help");
    EXPECT_EQ(help.ExitCode, 0);
    for (const char* text : {"rebuild AUDIO_DIR", "list AUDIO_DIR [--json]", "--engine embedded|shell",
                             "3  AUDIO_DIR is missing or not a folder", "4  no usable database MyDb"})
        EXPECT_NE(help.Out.find(text), std::string::npos) << text;
}

}  // namespace
}  // namespace velmora
