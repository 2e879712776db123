// veziz end to end: a real program, real folders, a real database.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "corvutil/CorvReg.h"
#include "db/SqlEngine.h"
#include "db/SqlOutput.h"
#include "tests/cli/VezizTest.h"

// Declared by hand because POSIX gives no header for it; TVezizProcess passes it to posix_spawn so
// a spawned veziz sees the VELMORA_REGISTRY and XDG_STATE_HOME that SetUp put in this process's
// environment.
extern char** environ;

namespace velmora {
namespace {

namespace fs = std::filesystem;

using Veziz = TVezizTest;

// One pass over the demo player: a rebuild catalogues it, and list, list --json, playlists and
// dump then have to agree with that catalogue.
TEST_F(Veziz, TheDemoPlayerThroughRebuildListAndPlaylists) {
    const std::string audio = Demo();
    TRun rebuild = Run("rebuild " + Quote(audio));
    ASSERT_EQ(rebuild.ExitCode, 0) << rebuild.Err;
    // Both figures come from the demo player: 33 song files, and two play lists whose 5 and 6
    // entries add up to 11. The playlists check below shows the same numbers.
    EXPECT_NE(rebuild.Out.find("33 of 33 song files catalogued, 2 play lists with 11 entries"),
              std::string::npos)
        << rebuild.Out;
    // Progress goes to standard error, and the last progress line reports every file read.
    EXPECT_NE(rebuild.Err.find("rebuild: 33/33 files"), std::string::npos) << rebuild.Err;
    EXPECT_EQ(SqlSingleNumber(Db(audio, "select count(*) from songTable;"), -1), 33);
    // Accents left the file names on disk, and the rebuild says so.
    EXPECT_TRUE(fs::exists(audio + "/Cafe Society - Senorita.mp3"));
    // The rename line gives the old name as a full path and the new one as a bare file name, and
    // it sits between newlines, so it stands on a line of its own.
    EXPECT_NE(rebuild.Out.find("\nrenamed " + audio +
                               "/Caf\u00e9 Society - Se\u00f1orita.mp3 -> Cafe Society - "
                               "Senorita.mp3\n"),
              std::string::npos)
        << rebuild.Out;

    TRun list = Run("list " + Quote(audio));
    ASSERT_EQ(list.ExitCode, 0) << list.Err;
    // Lines counts newline characters, so a header plus 33 song rows gives 34, provided every row
    // ends in '\n'.
    EXPECT_EQ(Lines(list.Out), 34);  // header and 33 songs
    EXPECT_EQ(list.Out.substr(0, list.Out.find('\n')),
              "File Name\tTitle\tArtist\tAlbum\tTrack\tGenre\tLength (Seconds)\tYear\tBitrate "
              "(Kbit/sec)\tSample Rate "
              "(Hz)\tFile Size (K)");
    // "Blue Harbor" and "blue harbor " are one artist, shown as MyDb spells it
    // (whichever the rebuild met first in directory order) for all four songs.
    const std::string artistLine =
        Db(audio, "select cArtistName from artistTable where cArtistName like 'blue harbor';");
    // Keeps only the first line of the engine's output and drops its line ending, which may be
    // \r\n or \n.
    const std::string artist = artistLine.substr(0, artistLine.find_first_of("\r\n"));
    // The stored spelling is already in its trimmed form, so the trailing space of the "blue
    // harbor " variant did not reach artistTable.
    EXPECT_EQ(artist, TrimSqlText(artist));
    EXPECT_NE(list.Out.find("Blue Harbor - Morning Tide.mp3\tMorning Tide\t" + artist +
                            "\tLow Water\t1\tRock\t3\t2003\t128\t44100\t48\n"),
              std::string::npos)
        << list.Out;
    EXPECT_NE(list.Out.find("Blue Harbor - Lanterns.mp3\tLanterns\t" + artist + "\t"), std::string::npos)
        << list.Out;
    // A file with no tags falls back to its file name for the title, to "~" placeholders for
    // artist, album and genre, and to 0 for track and year.
    EXPECT_NE(
        list.Out.find("No Tag At All.mp3\tNo Tag At All.mp3\t~No Artist\t~No Album\t0\t~No Genre\t2\t0\t64"),
        std::string::npos);
    // The file name has '_' where the tags have '|', and the title, artist and album keep the '|'.
    EXPECT_NE(list.Out.find("Pipe _ Dream.mp3\tPipe | Dream\tAC|DB\tEither|Or\t1\t"), std::string::npos);
    EXPECT_NE(
        list.Out.find(
            "Night Drive.wma\tNight Drive\tNeon Coast\tAfter Hours\t1\tElectronic\t3\t2010\t128\t44100"),
        std::string::npos);

    TRun json = Run("list --json " + Quote(audio));
    ASSERT_EQ(json.ExitCode, 0);
    // JSON output is one object per line with no header line, so 33 songs give 33 lines, one fewer
    // than the tab-separated form.
    EXPECT_EQ(Lines(json.Out), 33);
    EXPECT_NE(
        json.Out.find("{\"file_name\":\"It's Only Rain.mp3\",\"title\":\"It's Only Rain\",\"artist\":\"The "
                      "O'Neills\",\"album\":\"Don't Look Back\",\"track\":7,\"genre\":\"Rock\",\"length\":2,"
                      "\"year\":1987,\"bit_rate_kbps\":64,\"sample_rate\":44100,\"size_k\":16}"),
        std::string::npos)
        << json.Out;

    TRun playlists = Run("playlists " + Quote(audio));
    ASSERT_EQ(playlists.ExitCode, 0) << playlists.Err;
    // Compared whole. Each play list gets a header line (name, [id], song count), then one
    // tab-indented line per entry with its position and file name, in play list order.
    EXPECT_EQ(playlists.Out,
              "Road Trip\t[1]\t5 songs\n"
              "\t1\tBlue Harbor - Morning Tide.mp3\n\t2\tNight Drive.wma\n\t3\tIt's Only Rain.mp3\n"
              "\t4\tPipe _ Dream.mp3\n\t5\tBlue Harbor - Quay.mp3\n"
              "Sam's Evening Mix\t[2]\t6 songs\n"
              "\t1\tThe Fieldnotes - Meadow.mp3\n\t2\tNeon Coast - Overpass.wma\n\t3\tThe Fieldnotes - "
              "Swallows.mp3\n"
              "\t4\tRock'n'Roll Shoes.wma\n\t5\tUpper Case.WMA\n\t6\t1999.mp3\n");

    TRun dump = Run("dump " + Quote(audio));
    ASSERT_EQ(dump.ExitCode, 0) << dump.Err;
    // The dump's lines end in \r\n, so the CREATE TABLE statement is matched after a CRLF, not
    // after a bare newline.
    EXPECT_NE(dump.Out.find("\r\nCREATE TABLE songTable"), std::string::npos);
    EXPECT_NE(dump.Out.find("INSERT INTO dirTable VALUES(4,'audio',3);"), std::string::npos);
}

TEST_F(Veziz, MyDbsWindows1252TextsAreShownAsUtf8) {
    const std::string audio = Demo();
    ASSERT_EQ(Run("rebuild " + Quote(audio)).ExitCode, 0);
    // As a player's MyDb holds them: "Bjørk Don’t" in Windows-1252 bytes.
    Db(audio, "update artistTable set cArtistName = cast(X'426AF8726B20446F6E9274' as text);");
    // Both engines are checked on the same bytes, so each one must show the stored Windows-1252
    // text as UTF-8 in dump output and in list output.
    for (const char* engine : {"embedded", "shell"}) {
        TRun dump = Run(std::string("dump --engine ") + engine + " " + Quote(audio));
        ASSERT_EQ(dump.ExitCode, 0) << dump.Err;
        EXPECT_NE(dump.Out.find(",'Bj\u00f8rk Don\u2019t');"), std::string::npos) << engine;
        TRun list = Run(std::string("list --engine ") + engine + " " + Quote(audio));
        ASSERT_EQ(list.ExitCode, 0) << list.Err;
        EXPECT_NE(list.Out.find("\tBj\u00f8rk Don\u2019t\t"), std::string::npos) << engine << list.Out;
    }
}

TEST_F(Veziz, BothEnginesBuildTheSameDatabase) {
    const std::string audio = Demo();
    // The first rebuild renames the files with accents, which changes the folder's order.
    ASSERT_EQ(Run("rebuild " + Quote(audio)).ExitCode, 0);
    // Both of the compared rebuilds run after the renaming one, so they see the same file names in
    // the same folder order, and their dumps can be compared byte for byte.
    ASSERT_EQ(Run("rebuild --engine shell " + Quote(audio)).ExitCode, 0);
    const std::string viaShell = Db(audio, ".dump\n");
    ASSERT_EQ(Run("rebuild --engine=embedded " + Quote(audio)).ExitCode, 0);
    EXPECT_EQ(Db(audio, ".dump\n"), viaShell);
    // The engine option is placed after the folder here, so options are accepted on either side of
    // AUDIO_DIR.
    TRun refresh = Run("refresh " + Quote(audio) + " --engine shell");
    EXPECT_EQ(refresh.ExitCode, 0) << refresh.Err;
    EXPECT_NE(refresh.Out.find("33 songs, 33 rows in songTable, 2 play lists; Player "), std::string::npos)
        << refresh.Out;
}

TEST_F(Veziz, RealEncodedFilesAndAnImportedPlayList) {
    const std::string audio = dir + "/real";
    fs::create_directories(audio);
    int songs = 0;
    // Only .mp3 and .wma fixtures are copied. The count kept in songs lets the JSON line count be
    // checked without hard-coding how many fixtures there are.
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
    // The missing entry does not fail the run: the exit code stays 0, the list is made with the 2
    // entries found, and the missing name goes to standard error only.
    EXPECT_EQ(import.Out, dir + "/My Mix.m3u: play list 1, 2 entries\n");
    EXPECT_EQ(import.Err, "veziz import-m3u: " + dir + "/My Mix.m3u: not on the player: missing.mp3\n");
    TRun playlists = Run("playlists --json " + Quote(audio));
    EXPECT_EQ(playlists.Out,
              "{\"id\":1,\"name\":\"My Mix\",\"entries\":[\"lame_vbr_xing.mp3\",\"cbr128_id3v1.mp3\"]}\n");
}

TEST_F(Veziz, ClearErrorsAndDistinctExitCodes) {
    fs::create_directories(dir + "/empty");
    { std::ofstream(dir + "/file.txt") << "x"; }
    fs::create_directories(dir + "/junk");
    { std::ofstream(dir + "/junk/MyDb") << "this is not a database"; }
    // The exit codes follow the help text: 2 for wrong usage, 3 for a folder that is missing or
    // not a folder, 4 for a missing or unusable MyDb.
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
    // Each case has to give its exit code and a message containing its text; the arguments and
    // stderr are printed when it fails.
    for (const Case& c : cases) {
        TRun run = Run(c.arguments);
        EXPECT_EQ(run.ExitCode, c.exitCode) << c.arguments << "\n" << run.Err;
        EXPECT_NE(run.Err.find(c.message), std::string::npos) << c.arguments << "\n" << run.Err;
    }
    // No stray database is left behind by the refusals.
    EXPECT_FALSE(fs::exists(dir + "/empty/MyDb"));
}

TEST_F(Veziz, ExportM3uWritesThePlayListsAndTheImportReadsThemBack) {
    const std::string audio = Demo();
    ASSERT_EQ(Run("rebuild " + Quote(audio)).ExitCode, 0);
    const std::string before = Run("playlists " + Quote(audio)).Out;
    fs::create_directories(dir + "/out");

    // With --to, each play list is written to that folder as "<name>.m3u", and the output lists
    // the written paths in play list id order.
    TRun all = Run("export-m3u " + Quote(audio) + " --to " + Quote(dir + "/out"));
    ASSERT_EQ(all.ExitCode, 0) << all.Err;
    EXPECT_EQ(all.Out, dir + "/out/Road Trip.m3u\n" + dir + "/out/Sam's Evening Mix.m3u\n");
    const std::string roadTrip = ReadAll(dir + "/out/Road Trip.m3u");
    // The artist as MyDb spells it ("Blue Harbor" or "blue harbor", see above).
    EXPECT_EQ(roadTrip.substr(0, 19), "#EXTM3U\r\n#EXTINF:3,");
    // Exported to another folder, each entry gets the song's full path, after an EXTINF title of
    // the form "artist - title".
    EXPECT_NE(roadTrip.find(" - Morning Tide\r\n" + audio + "/Blue Harbor - Morning Tide.mp3\r\n"),
              std::string::npos)
        << roadTrip;

    // Beside the songs the paths are the bare names; --utf8 writes .m3u8.
    TRun one = Run("export-m3u --utf8 " + Quote(audio) + " 'Road Trip'");
    ASSERT_EQ(one.ExitCode, 0) << one.Err;
    EXPECT_EQ(one.Out, audio + "/Road Trip.m3u8\n");
    EXPECT_NE(ReadAll(audio + "/Road Trip.m3u8").find("\r\nBlue Harbor - Morning Tide.mp3\r\n"),
              std::string::npos);

    // The player's own files replaced by the exported ones: a rebuild reads the same lists.
    fs::copy_file(dir + "/out/Road Trip.m3u", audio + "/Road Trip.m3u", fs::copy_options::overwrite_existing);
    fs::copy_file(dir + "/out/Sam's Evening Mix.m3u", audio + "/Sam's Evening Mix.m3u",
                  fs::copy_options::overwrite_existing);
    ASSERT_EQ(Run("rebuild " + Quote(audio)).ExitCode, 0);
    EXPECT_EQ(Run("playlists " + Quote(audio)).Out, before);

    struct Case {
        std::string arguments;
        int exitCode;
        const char* message;
    } cases[] = {
        {"export-m3u " + Quote(audio) + " Nothing", 1, "no play list named Nothing"},
        {"export-m3u " + Quote(audio) + " --to", 2, "--to needs a folder"},
        {"export-m3u " + Quote(audio) + " --to " + Quote(dir + "/nowhere"), 3, "no such folder: "},
        {"export-m3u " + Quote(dir + "/out"), 4, "no database MyDb in "},
    };
    for (const Case& c : cases) {
        TRun run = Run(c.arguments);
        EXPECT_EQ(run.ExitCode, c.exitCode) << c.arguments << "\n" << run.Err;
        EXPECT_NE(run.Err.find(c.message), std::string::npos) << c.arguments << "\n" << run.Err;
    }
}

TEST_F(Veziz, ImportingAMissingFileFailsTheRunButNotTheOthers) {
    const std::string audio = Demo();
    ASSERT_EQ(Run("rebuild " + Quote(audio)).ExitCode, 0);
    // The first file does not exist and the second does. The run exits 1 for the first, but the
    // second is still imported as play list 1 with its 5 entries.
    TRun run = Run("import-m3u " + Quote(audio) + " " + Quote(dir + "/none.m3u") + " " +
                   Quote(audio + "/Road Trip.m3u"));
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_NE(run.Err.find("no such file: " + dir + "/none.m3u"), std::string::npos);
    EXPECT_NE(run.Out.find("Road Trip.m3u: play list 1, 5 entries"), std::string::npos) << run.Out;
}

// A veziz process of its own, its standard error on a pipe the test reads.
class TVezizProcess {
  public:
    explicit TVezizProcess(const std::vector<std::string>& arguments) {
        int fds[2];
        if (pipe(fds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        // args owns the strings and argv points into them, so args has to stay alive until
        // posix_spawn returns, which it does within this scope.
        std::vector<std::string> args = {VEZIZ_PATH};
        args.insert(args.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // On a failed spawn pid_ is set to -1, so Started is false and the destructor sends no
        // signal.
        if (posix_spawn(&pid_, VEZIZ_PATH, &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        err_ = fdopen(fds[0], "r");
    }
    // Kills a child that has not been waited for and reaps it, so no process is left running past
    // the test that made it.
    ~TVezizProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            Wait();
        }
        if (err_) fclose(err_);
    }
    bool Started() const { return pid_ > 0 && err_; }
    // The next line of standard error; false at its end.
    bool ReadLine(std::string& line) {
        line.clear();
        int c;
        while ((c = fgetc(err_)) != EOF && c != '\n') line += static_cast<char>(c);
        return c != EOF || !line.empty();
    }
    void Kill() { kill(pid_, SIGKILL); }
    // The exit code; -1 when killed by a signal.
    int Wait() {
        int status = 0;
        if (pid_ > 0 && waitpid(pid_, &status, 0) == pid_) {
            pid_ = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        return -1;
    }
    // Reads until the child closes standard error, which normally means it has exited. Reading
    // first and waiting afterwards keeps a child from blocking on a full pipe.
    std::string RestOfErr() {
        std::string all, line;
        while (ReadLine(line)) all += line + "\n";
        return all;
    }

  private:
    pid_t pid_ = -1;
    FILE* err_ = nullptr;
};

// rfind with position 0 is a starts-with test: it is true when some file name begins with
// "MyDb-rebuild-".
bool HasRebuildFile(const std::string& audio) {
    for (const auto& e : fs::directory_iterator(audio))
        if (e.path().filename().string().rfind("MyDb-rebuild-", 0) == 0) return true;
    return false;
}

TEST_F(Veziz, ARebuildKilledAtAnyPointLeavesTheOldOrTheCompleteNewCatalogue) {
    const std::string audio = Demo();
    // The old catalogue knows 23 of the songs; the new one will know all 33.
    fs::create_directories(dir + "/aside");
    std::vector<std::string> aside;
    for (const auto& e : fs::directory_iterator(audio)) {
        if (e.path().extension() == ".mp3" && aside.size() < 10)
            aside.push_back(e.path().filename().string());
    }
    for (const std::string& name : aside) fs::rename(audio + "/" + name, dir + "/aside/" + name);
    ASSERT_EQ(Run("rebuild " + Quote(audio)).ExitCode, 0);
    for (const std::string& name : aside) fs::rename(dir + "/aside/" + name, audio + "/" + name);
    const std::string oldDump = Db(audio, ".dump\n");
    ASSERT_EQ(SqlSingleNumber(Db(audio, "select count(*) from songTable;"), -1), 23);

    // Killed after so many progress lines (one a tenth of the files), or once
    // every file is read (play lists and the replacement still to come).
    int sawOld = 0, sawNew = 0;
    for (const int killAfterLines : {0, 1, 5, 10, 11}) {
        SCOPED_TRACE("killed after progress line " + std::to_string(killAfterLines));
        TVezizProcess rebuild({"rebuild", audio});
        ASSERT_TRUE(rebuild.Started());
        std::string line;
        // Only lines starting with "rebuild: " count toward the kill point. If standard error ends
        // first, the loop stops and the already finished child is killed.
        for (int n = 0; n < killAfterLines && rebuild.ReadLine(line);) {
            if (line.rfind("rebuild: ", 0) == 0) ++n;
        }
        rebuild.Kill();
        rebuild.Wait();

        // Whenever the kill lands, MyDb must pass SQLite's integrity check.
        EXPECT_EQ(Db(audio, "pragma integrity_check;\n"), "ok\n");
        const std::string now = Db(audio, ".dump\n");
        // The dump is either byte for byte the old catalogue or a complete new one: 33 distinct
        // files and both play lists with their 11 entries. A mix of the two counts as a failure.
        if (now == oldDump) {
            ++sawOld;
        } else {
            ++sawNew;
            EXPECT_EQ(Db(audio, "select count(*), count(distinct cFileName) from songTable;\n"), "33|33\n");
            EXPECT_EQ(Db(audio, "select count(*) from playlistTable;\n"), "2\n");
            EXPECT_EQ(Db(audio, "select count(*) from playsongTable;\n"), "11\n");
        }
        // The next run that writes cleans up what the killed one left.
        TRun refresh = Run("refresh " + Quote(audio));
        EXPECT_EQ(refresh.ExitCode, 0) << refresh.Err;
        EXPECT_FALSE(HasRebuildFile(audio));
        // Back to the old catalogue for the next point.
        fs::remove(audio + "/MyDb");
        TEmbeddedSqlEngine engine;
        std::string output, error;
        ASSERT_TRUE(engine.Run(audio + "/MyDb", oldDump, output, error)) << error;
        engine.CloseDatabase();
    }
    // Killed at once the old catalogue must still be there.
    EXPECT_GT(sawOld, 0);
    (void)sawNew;
}

TEST_F(Veziz, TwoRefreshesOnOnePlayerNeitherDuplicateNorLoseRows) {
    const std::string audio = Demo();
    ASSERT_EQ(Run("rebuild " + Quote(audio)).ExitCode, 0);
    // New songs for both to find.
    int added = 0;
    // Twelve copies of existing songs under new names give both refreshes work to do: 33 + 12 = 45
    // rows are expected at the end.
    for (const auto& e : fs::directory_iterator(audio)) {
        if (e.path().extension() != ".mp3" || added >= 12) continue;
        fs::copy_file(e.path(), audio + "/copy " + std::to_string(added++) + ".mp3");
    }
    // Both refreshes start before either is waited on, so they can run against the same MyDb at
    // the same time.
    TVezizProcess first({"refresh", audio});
    TVezizProcess second({"refresh", audio});
    ASSERT_TRUE(first.Started() && second.Started());
    // Both standard errors are read to their end before any Wait, so neither child can block
    // writing to a full pipe.
    const std::string firstErr = first.RestOfErr(), secondErr = second.RestOfErr();
    const int firstExit = first.Wait(), secondExit = second.Wait();
    // Each got done after the other, or said the player is in use.
    for (const auto& [code, err] : {std::pair{firstExit, firstErr}, std::pair{secondExit, secondErr}}) {
        if (code != 0) {
            EXPECT_EQ(code, 1) << err;
            EXPECT_NE(err.find("in use by another program"), std::string::npos) << err;
        }
    }
    // At least one refresh must succeed. Rows must not be duplicated (45 rows, 45 distinct names),
    // and the 11 play list entries must survive.
    EXPECT_TRUE(firstExit == 0 || secondExit == 0) << firstErr << secondErr;
    EXPECT_EQ(Db(audio, "select count(*), count(distinct cFileName) from songTable;\n"), "45|45\n");
    EXPECT_EQ(Db(audio, "select count(*) from playsongTable;\n"), "11\n");
    EXPECT_EQ(Db(audio, "pragma integrity_check;\n"), "ok\n");
}

// A tagger that rewrites a title in place keeps the file's size: the refresh
// sees the new modification time and reads the file again.
TEST_F(Veziz, ARefreshSeesATitleRewrittenInPlace) {
    const std::string audio = Demo();
    ASSERT_EQ(Run("rebuild " + Quote(audio)).ExitCode, 0);
    std::string song;
    for (const auto& e : fs::directory_iterator(audio))
        if (e.path().extension() == ".mp3" && song.empty()) song = e.path().string();
    ASSERT_FALSE(song.empty());
    const auto size = fs::file_size(song);
    const auto time = fs::last_write_time(song);
    {
        // The ID3v1 title: 30 bytes after "TAG" in the last 128.
        std::fstream file(song, std::ios::in | std::ios::out | std::ios::binary);
        // The tag is the last 128 bytes and starts with "TAG", so the 30-byte title begins at
        // offset −128 + 3 = −125 from the end.
        file.seekg(-128, std::ios::end);
        char tag[3] = {};
        file.read(tag, 3);
        ASSERT_EQ(std::string(tag, 3), "TAG");
        file.seekp(-125, std::ios::end);
        const std::string title = "Retitled in place";
        // "Retitled in place" is 17 bytes and is padded with 13 NULs to fill the 30-byte field
        // exactly.
        file.write((title + std::string(30 - title.size(), '\0')).data(), 30);
    }
    // Sets the modification time 2 seconds past the one recorded before the edit, so the time is
    // the only thing that tells the refresh the file changed.
    fs::last_write_time(song, time + std::chrono::seconds(2));
    ASSERT_EQ(fs::file_size(song), size);
    const TRun refreshed = Run("refresh " + Quote(audio));
    EXPECT_EQ(refreshed.ExitCode, 0) << refreshed.Err;
    const std::string name = fs::path(song).filename().string();
    EXPECT_EQ(Db(audio, "select cSongTitle from songTable where cFileName = '" + name + "';\n"),
              "Retitled in place\n");
}

// The sqlite3 program set up is killed part-way or is no sqlite3 at all: every
// command that writes fails with exit code 1, prints no figure it could not
// read, and MyDb keeps its songs and play lists.
TEST_F(Veziz, AShellThatDiesOrIsNoSqliteFailsAndKeepsMyDb) {
    // The support scripts stand in for the sqlite3 program. The DYING_SQLITE3_* variables set up
    // their behaviour, and the Settings/SqlShell registry value points veziz at each script in
    // turn.
    const std::string audio = Demo();
    ASSERT_EQ(Run("rebuild " + Quote(audio)).ExitCode, 0);
    const std::string before = Db(audio, ".dump\n");
    const std::string support = std::string(VELMORA_FIXTURES_DIR) + "/../support/";
    setenv("DYING_SQLITE3_COUNTER", (dir + "/starts").c_str(), 1);
    setenv("DYING_SQLITE3_ANSWER", "8", 1);
    for (const char* shell : {"dying-sqlite3.sh", "not-sqlite3.sh"}) {
        WriteRegString("Settings", "SqlShell", support + shell);
        for (const char* command : {"rebuild", "refresh", "import-m3u"}) {
            std::string arguments = std::string(command) + " --engine shell " + Quote(audio);
            if (std::string(command) == "import-m3u") arguments += " " + Quote(audio + "/Road Trip.m3u");
            // The two reads before the work (the database check, or the old play
            // lists) run as they are; the program of the work dies.
            std::filesystem::remove(dir + "/starts");
            setenv("DYING_SQLITE3_START", "3", 1);
            TRun run = Run(arguments);
            EXPECT_EQ(run.ExitCode, 1) << shell << " " << command << "\n" << run.Out << run.Err;
            // The temporary folder's random name may itself hold "-1".
            const auto withoutFolder = [&](std::string text) {
                for (auto at = text.find(dir); at != std::string::npos; at = text.find(dir, at))
                    text.erase(at, dir.size());
                return text;
            };
            // A "-1" anywhere outside the folder path would be a figure printed for a count that
            // could not be read.
            EXPECT_EQ(withoutFolder(run.Out).find("-1"), std::string::npos) << run.Out;
            EXPECT_EQ(withoutFolder(run.Err).find("-1"), std::string::npos) << run.Err;
            EXPECT_EQ(Db(audio, ".dump\n"), before) << shell << " " << command;
        }
    }
    // The variables are set with setenv on this test process, so they are removed here to keep
    // them from reaching later tests.
    unsetenv("DYING_SQLITE3_COUNTER");
    unsetenv("DYING_SQLITE3_START");
    unsetenv("DYING_SQLITE3_ANSWER");
}

TEST_F(Veziz, ALockedDatabaseIsInUseNotDamaged) {
    const std::string audio = Demo();
    ASSERT_EQ(Run("rebuild " + Quote(audio)).ExitCode, 0);
    const std::string before = Db(audio, ".dump\n");
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((audio + "/MyDb").c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    for (const char* command : {"list", "rebuild"}) {
        TRun run = Run(std::string(command) + " " + Quote(audio));
        EXPECT_EQ(run.ExitCode, 1) << command << "\n" << run.Err;
        EXPECT_NE(run.Err.find("the player's database is in use by another program"), std::string::npos)
            << run.Err;
        // A locked database must be reported as in use, not as damaged, so the advice to rebuild
        // must not appear.
        EXPECT_EQ(run.Err.find("run: veziz rebuild"), std::string::npos) << run.Err;
    }
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_EQ(Db(audio, ".dump\n"), before);
}

TEST_F(Veziz, ListAndPlaylistsOnlyRead) {
    const std::string audio = Demo();
    ASSERT_EQ(Run("rebuild " + Quote(audio)).ExitCode, 0);
    // A song not yet catalogued, with an accent in its name.
    fs::copy_file(audio + "/1999.mp3", audio + "/\xC3\x89t\xC3\xA9.mp3");
    const std::string before = ReadAll(audio + "/MyDb");
    // Both the bytes and the modification time of MyDb must be unchanged, so even a write of
    // identical content would fail the test.
    const auto changed = fs::last_write_time(audio + "/MyDb");
    for (const char* command : {"list", "playlists", "list --json", "playlists --json"}) {
        TRun run = Run(std::string(command) + " " + Quote(audio));
        EXPECT_EQ(run.ExitCode, 0) << command << "\n" << run.Err;
    }
    EXPECT_EQ(Lines(Run("list " + Quote(audio)).Out), 34);  // header and the 33 catalogued songs
    EXPECT_EQ(ReadAll(audio + "/MyDb"), before);
    EXPECT_EQ(fs::last_write_time(audio + "/MyDb"), changed);
    EXPECT_TRUE(fs::exists(audio + "/\xC3\x89t\xC3\xA9.mp3"));
    EXPECT_FALSE(fs::exists(audio + "/Ete.mp3"));
}

// The player on a mount of its own (a small tmpfs, a read-only bind mount),
// made in a mount namespace private to this test process so nothing outside sees it.
class VezizOnMounts : public Veziz {
  protected:
    // Each test gets a new mount namespace. Marking "/" recursively private keeps the tmpfs and
    // bind mounts from spreading outside it. Without the needed privilege the test is skipped
    // instead of failed.
    void SetUp() override {
        Veziz::SetUp();
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            GTEST_SKIP() << "no private mount namespace here (needs root): " << strerror(errno);
    }
    // A player of five songs and one play list file on a fresh tmpfs, catalogued.
    std::string SmallPlayer(const std::string& mountPoint, const char* size) {
        // The tmpfs is size-limited so the full-disk cases can fill it. The demo player itself is
        // still made under dir/player, outside the mount.
        fs::create_directories(mountPoint);
        EXPECT_EQ(mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, (std::string("size=") + size).c_str()), 0)
            << strerror(errno);
        const std::string demo = Demo();
        const std::string audio = mountPoint + "/audio";
        fs::create_directories(audio);
        int copied = 0;
        for (const char* name : {"1999.mp3", "Blue Harbor - Quay.mp3", "Blue Harbor - Morning Tide.mp3",
                                 "It's Only Rain.mp3", "Night Drive.wma"}) {
            fs::copy_file(demo + "/" + name, audio + "/" + name);
            ++copied;
        }
        { std::ofstream(audio + "/Mix.m3u") << "1999.mp3\r\nNight Drive.wma\r\n"; }
        TRun rebuild = Run("rebuild " + Quote(audio));
        EXPECT_EQ(rebuild.ExitCode, 0) << rebuild.Err;
        // Work for a refresh and an import to do.
        fs::copy_file(demo + "/Pipe _ Dream.mp3", audio + "/Pipe _ Dream.mp3");
        { std::ofstream(audio + "/More.m3u") << "Pipe _ Dream.mp3\r\n"; }
        return audio;
    }
    void TearDown() override {
        // Each recorded mount is detached before the base TearDown removes the folder, so
        // remove_all does not have to go through a read-only or still-mounted filesystem.
        for (const std::string& m : mounts) umount2(m.c_str(), MNT_DETACH);
        Veziz::TearDown();
    }
    std::vector<std::string> mounts;
};

TEST_F(VezizOnMounts, AFullDiskOrAReadOnlyPlayerFailsTheWorkAndKeepsMyDb) {
    struct TCase {
        const char* Name;
        bool ReadOnly;
    };
    int n = 0;
    // Two conditions times three commands gives six runs, each on its own tmpfs mnt0…mnt5, so one
    // run's filled or read-only mount cannot affect the next.
    for (const TCase c : {TCase{"full disk", false}, TCase{"read-only player", true}}) {
        for (const std::string command : {"rebuild", "refresh", "import-m3u"}) {
            SCOPED_TRACE(std::string(c.Name) + ", " + command);
            const std::string mountPoint = dir + "/mnt" + std::to_string(n++);
            const std::string audio = SmallPlayer(mountPoint, "2m");
            mounts.push_back(mountPoint);
            const std::string before = Db(audio, ".dump\n");
            if (c.ReadOnly) {
                // A bind mount ignores MS_RDONLY when it is made, so the read-only mount takes a
                // bind of the mount point onto itself and then a separate read-only remount of
                // that bind.
                ASSERT_EQ(mount(mountPoint.c_str(), mountPoint.c_str(), nullptr, MS_BIND, nullptr), 0);
                ASSERT_EQ(
                    mount(nullptr, mountPoint.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0)
                    << strerror(errno);
            } else {
                // Every block taken.
                std::ofstream fill(mountPoint + "/fill", std::ios::binary);
                const std::string block(4096, 'x');
                // Writes 4096-byte blocks until the stream fails, which here means the 2m tmpfs
                // has no free space left.
                while (fill.write(block.data(), block.size())) {
                }
            }
            std::string arguments = command + " " + Quote(audio);
            if (command == "import-m3u") arguments += " " + Quote(audio + "/More.m3u");
            TRun run = Run(arguments);
            EXPECT_EQ(run.ExitCode, 1) << run.Out << run.Err;
            EXPECT_FALSE(run.Err.empty());
            // Neither success word may appear, so a failed run must not also report the work as
            // done.
            EXPECT_EQ(run.Out.find("rebuilt"), std::string::npos) << run.Out;
            EXPECT_EQ(run.Out.find("refreshed"), std::string::npos) << run.Out;
            EXPECT_EQ(Db(audio, ".dump\n"), before) << run.Err;
            EXPECT_FALSE(HasRebuildFile(audio));
        }
    }
}

// Deleting songs from a read-only or a full player fails with exit code 1 and
// keeps every file with its rows; on a player with room both go.
TEST_F(VezizOnMounts, DeletingSongsKeepsEachFileWithItsRows) {
    struct TCase {
        const char* Name;
        bool ReadOnly, Full;
    };
    int n = 0;
    // One case with room, where deletion must succeed, and two where nothing may change, each on a
    // fresh 2m tmpfs.
    for (const TCase c : {TCase{"room to spare", false, false}, TCase{"read-only player", true, false},
                          TCase{"full disk", false, true}}) {
        SCOPED_TRACE(c.Name);
        const std::string mountPoint = dir + "/del" + std::to_string(n++);
        const std::string audio = SmallPlayer(mountPoint, "2m");
        mounts.push_back(mountPoint);
        const std::string before = Db(audio, ".dump\n");
        if (c.ReadOnly) {
            ASSERT_EQ(mount(mountPoint.c_str(), mountPoint.c_str(), nullptr, MS_BIND, nullptr), 0);
            ASSERT_EQ(mount(nullptr, mountPoint.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr),
                      0)
                << strerror(errno);
        } else if (c.Full) {
            std::ofstream fill(mountPoint + "/fill", std::ios::binary);
            const std::string block(4096, 'x');
            while (fill.write(block.data(), block.size())) {
            }
        }
        TRun run = Run("delete " + Quote(audio) + " 1999.mp3 'Night Drive.wma'");
        const bool deleted = !c.ReadOnly && !c.Full;
        EXPECT_EQ(run.ExitCode, deleted ? 0 : 1) << run.Out << run.Err;
        for (const char* name : {"1999.mp3", "Night Drive.wma"}) {
            // A file and its songTable row go together: both are removed when deletion succeeds
            // and both stay when it fails. On failure, each path has to be named in standard
            // error.
            EXPECT_EQ(fs::exists(audio + "/" + name), !deleted) << name;
            EXPECT_EQ(
                Db(audio, std::string("select count(*) from songTable where cFileName = '") + name + "';"),
                deleted ? "0\n" : "1\n")
                << name;
            if (!deleted) {
                EXPECT_NE(run.Err.find(audio + "/" + name), std::string::npos) << run.Err;
            }
        }
        if (deleted) {
            EXPECT_EQ(run.Out, "deleted 1999.mp3\ndeleted Night Drive.wma\n");
            EXPECT_EQ(Db(audio, "select count(*) from playsongTable;"), "0\n");  // Mix held those two
        } else {
            EXPECT_EQ(Db(audio, ".dump\n"), before);
        }
        // The delete must leave no file whose name starts with ".velmora-deleting-", whichever way
        // it went.
        for (const auto& entry : fs::directory_iterator(audio))
            EXPECT_NE(entry.path().filename().string().rfind(".velmora-deleting-", 0), 0u) << entry.path();
    }
}

TEST_F(Veziz, DeleteNamesWhatIsNoSongAndExitsWithOne) {
    const std::string audio = Demo();
    ASSERT_EQ(Run("rebuild " + Quote(audio)).ExitCode, 0);
    // Three names: one song to delete, one that does not exist, and a 300-byte name that shows how
    // long text is shortened in messages.
    TRun run = Run("delete " + Quote(audio) + " 1999.mp3 no-such-song.mp3 " + Quote(std::string(300, 'x')));
    // One name that is not a song makes the run exit 1, but 1999.mp3 is still deleted, leaving 33
    // − 1 = 32 rows.
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(run.Out, "deleted 1999.mp3\n");
    EXPECT_NE(run.Err.find("no song no-such-song.mp3"), std::string::npos) << run.Err;
    // A long text is shortened in the message.
    EXPECT_NE(run.Err.find(std::string(200, 'x') + "... (300 bytes)"), std::string::npos) << run.Err;
    EXPECT_FALSE(fs::exists(audio + "/1999.mp3"));
    EXPECT_EQ(Db(audio, "select count(*) from songTable;"), "32\n");
    // delete with a folder and no song names is a usage error, exit code 2.
    EXPECT_EQ(Run("delete " + Quote(audio)).ExitCode, 2);
}

TEST_F(Veziz, AMyDbThatIsALinkIsNeverWrittenThrough) {
    const std::string audio = Demo();
    ASSERT_EQ(Run("rebuild " + Quote(audio)).ExitCode, 0);
    // The link leads to a catalogue outside the audio directory.
    const std::string outside = dir + "/elsewhere";
    fs::create_directory(outside);
    // MyDb becomes a symbolic link to the real database in another folder. Removing a song gives
    // refresh something it would write.
    fs::rename(audio + "/MyDb", outside + "/MyDb");
    fs::create_symlink(outside + "/MyDb", audio + "/MyDb");
    fs::remove(audio + "/Cafe Society - Senorita.mp3");
    for (const char* command : {"refresh", "list", "playlists"}) {
        SCOPED_TRACE(command);
        TRun run = Run(std::string(command) + " " + Quote(audio));
        EXPECT_EQ(run.ExitCode, 1) << run.Err;
        EXPECT_NE(run.Err.find(audio + "/MyDb is a symbolic link"), std::string::npos) << run.Err;
        // The catalogue behind the link keeps all 33 rows, so nothing was written through the
        // link, not even by the refresh.
        EXPECT_EQ(SqlSingleNumber(Db(outside, "select count(*) from songTable;"), -1), 33);
    }
}

TEST_F(Veziz, APlayListThatIsAFifoIsNamedAndSkipped) {
    const std::string audio = Demo();
    ASSERT_EQ(Run("rebuild " + Quote(audio)).ExitCode, 0);
    const std::string fifo = dir + "/list.m3u";
    // A FIFO with no writer would block an ordinary open for reading, so the run has to notice the
    // file type and still return.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    TRun run = Run("import-m3u " + Quote(audio) + " " + Quote(fifo));
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_NE(run.Err.find("skipped " + fifo + ": not a regular file"), std::string::npos) << run.Err;
}

// Every command listed by --help has a help of its own, asked for in any of
// the usual ways; none of them runs the command.
TEST_F(Veziz, VersionAndTheHelpOfEveryCommand) {
    // --version wins even when --help comes first.
    for (const char* arguments : {"--version", "--help --version"}) {
        TRun version = Run(arguments);
        EXPECT_EQ(version.ExitCode, 0) << arguments;
        EXPECT_EQ(version.Out, std::string("veziz ") + VELMORA_VERSION + "\n") << arguments;
    }
    const std::string help = Run("--help").Out;
    const size_t listStart = help.find("commands:\n");
    ASSERT_NE(listStart, std::string::npos) << help;
    std::vector<std::string> commands;
    // Skips "commands:\n", which is 10 bytes, and reads the command list that follows.
    std::istringstream list(help.substr(listStart + 10));
    // Command lines start with two spaces and a name. The loop stops at the first line of 2 bytes
    // or fewer, or one whose third byte is a space. "  list AUDIO_DIR [--json]" yields "list".
    for (std::string line; std::getline(list, line) && line.size() > 2 && line[2] != ' ';)
        commands.push_back(line.substr(2, line.find(' ', 2) - 2));
    ASSERT_GE(commands.size(), 8u) << help;
    for (const std::string& command : commands) {
        if (command == "help") continue;
        // Four ways to ask: --help, -h, help COMMAND, and --help placed after a folder argument.
        // Each must print the command's usage and exit 0 without running it.
        for (const std::string& arguments : {command + " --help", command + " -h", "help " + command,
                                             command + " " + Quote(dir) + " --help"}) {
            TRun run = Run(arguments);
            EXPECT_EQ(run.ExitCode, 0) << arguments << "\n" << run.Err;
            EXPECT_EQ(run.Out.find("usage: veziz " + command + " "), 0u) << arguments << "\n" << run.Out;
            EXPECT_NE(run.Out.find("exit codes:"), std::string::npos) << arguments;
        }
    }
    // After "--" a "--help" is an argument like any other.
    TRun afterDashes = Run("list -- --help");
    EXPECT_EQ(afterDashes.ExitCode, 3) << afterDashes.Err;
    EXPECT_NE(afterDashes.Err.find("no such folder: --help"), std::string::npos) << afterDashes.Err;
    struct Case {
        const char* arguments;
        const char* message;
    } wrong[] = {{"help frobnicate", "unknown command \"frobnicate\""},
                 {"--colour list", "unknown command \"--colour\""}};
    for (const Case& c : wrong) {
        TRun run = Run(c.arguments);
        EXPECT_EQ(run.ExitCode, 2) << c.arguments;
        EXPECT_NE(run.Err.find(c.message), std::string::npos) << c.arguments << "\n" << run.Err;
    }
}

TEST_F(Veziz, HelpDocumentsTheExitCodes) {
    TRun help = Run("--help");
    EXPECT_EQ(help.ExitCode, 0);
    // The exit codes 3 and 4 that ClearErrorsAndDistinctExitCodes checks must also be described in
    // the top-level help.
    for (const char* text : {"rebuild AUDIO_DIR", "list AUDIO_DIR [--json]", "--engine embedded|shell",
                             "3  AUDIO_DIR is missing or not a folder", "4  no usable database MyDb"})
        EXPECT_NE(help.Out.find(text), std::string::npos) << text;
}

}  // namespace
}  // namespace velmora
