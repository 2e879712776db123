// veziz copy end to end: the real program on real folders and a real database.
#include <gtest/gtest.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "FatNames.h"
#include "convert/ConvertSettings.h"
#include "core/DemoPlayer.h"
#include "db/SqlEngine.h"
#include "db/SqlOutput.h"
#include "tests/cli/VezizTest.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// Hands the base fixture its name; dir, Run, Db, Quote and EmptyPlayer used below come from
// TVezizTest or its header.
class VezizCopy : public TVezizTest {
  protected:
    VezizCopy() : TVezizTest("velmora-copy") {}
    // Undoes every mount the test made before the base teardown runs, so no mount outlives the
    // test that made it.
    void TearDown() override {
        // The tmpfs mounts are detached lazily, so they come off even if something still holds a
        // file open on them.
        for (const std::string& m : mounts) umount2(m.c_str(), MNT_DETACH);
        // A plain unmount of a FUSE mount can fail without rights, so fusermount -u -z does a lazy
        // user unmount instead, and its errors are silenced.
        for (const std::string& m : fuseMounts)
            if (umount2(m.c_str(), 0) != 0)
                std::system(("fusermount -u -z " + Quote(m) + " 2>/dev/null").c_str());
        TVezizTest::TearDown();
    }
    // Writes a silent MP3 with the given tags and play time, making its folders first. The ASSERT
    // returns from this helper only, not from the calling test.
    void Song(const std::string& path, const std::string& title, int track, int seconds = 2) {
        fs::create_directories(fs::path(path).parent_path());
        TDemoMp3 mp3;
        mp3.Title = title;
        mp3.Artist = "Artist";
        mp3.Track = track;
        mp3.Seconds = seconds;
        ASSERT_TRUE(WriteSilentMp3(path, mp3));
    }
    // tmpfs mount points for TearDown to detach.
    std::vector<std::string> mounts;
    // FUSE mount points for TearDown to unmount.
    std::vector<std::string> fuseMounts;
};

TEST_F(VezizCopy, CopiesFoldersAsADropDoesAndCountsWhatItDid) {
    const std::string audio = EmptyPlayer(dir + "/player");
    const std::string music = dir + "/Music";
    Song(music + "/Album/CD1/01 Intro.mp3", "Intro", 1);
    Song(music + "/Album/CD1/02 Song.mp3", "Song", 2);
    // Its title and play time differ from Album/CD1's intro, so it counts as another song, yet its
    // file name collides on the player and must be renamed "01 Intro (2).mp3".
    Song(music + "/Other/CD1/01 Intro.mp3", "Other Intro", 1, 3);
    { std::ofstream(music + "/Album/notes.txt") << "notes"; }
    // With --no-convert this FLAC is passed over as a format the player does not play.
    fs::copy_file(std::string(VELMORA_FIXTURES_DIR) + "/copy/tone.flac",
                  music + "/Album/CD1/03 Hidden Track.flac");

    // Without conversion for this run, whatever the settings say.
    TRun copy = Run("copy " + Quote(audio) + " " + Quote(music) + " --no-convert");
    ASSERT_EQ(copy.ExitCode, 0) << copy.Err;
    // The summary on stdout gives counts, each rename, and what was passed over grouped by file
    // type.
    EXPECT_EQ(copy.Out,
              "Copied 3 songs, 1 renamed: 01 Intro.mp3 -> 01 Intro (2).mp3; passed over: 1 FLAC file: not a "
              "format the player plays, 1 TXT file: not a song\n");
    // Progress and per-file notes go to stderr, not stdout.
    EXPECT_NE(copy.Err.find("copy: 3 of 3 songs, "), std::string::npos) << copy.Err;
    EXPECT_NE(copy.Err.find("veziz copy: passed over " + music +
                            "/Album/CD1/03 Hidden Track.flac: not a format "
                            "the player plays\n"),
              std::string::npos)
        << copy.Err;
    // Each album folder and its subfolder give one play list, joined with " - ".
    EXPECT_EQ(Db(audio, "select cPlaylistName from playlistTable order by iPlaylistId;"),
              "Album - CD1\nOther - CD1\n");
    // Only the three MP3s become songs; the FLAC and the text file get no rows.
    EXPECT_EQ(SqlSingleNumber(Db(audio, "select count(*) from songTable;"), -1), 3);

    // Again, onto a play list of its own: nothing is copied, the songs are listed.
    TRun again =
        Run("copy " + Quote(audio) + " " + Quote(music + "/Album") + " --playlist 'Road Trip' --no-convert");
    ASSERT_EQ(again.ExitCode, 0) << again.Err;
    // Only the text before the first ';' is compared, so what follows it is not pinned down.
    EXPECT_EQ(again.Out.substr(0, again.Out.find(';')), "Copied 0 songs, 2 already on the player");
    // The new list holds the two songs already on the player, in their folder order.
    EXPECT_EQ(Db(audio,
                 "select s.cFileName from playlistTable p join playsongTable e using (iPlaylistId) join "
                 "songTable s using (iSongId) where p.cPlaylistName = 'Road Trip' order by e.iOrderNr;"),
              "01 Intro.mp3\n02 Song.mp3\n");
    // Still 3, so listing the songs again added no duplicate rows.
    EXPECT_EQ(SqlSingleNumber(Db(audio, "select count(*) from songTable;"), -1), 3);
}

// A play list of songs on this computer: the songs the player lacks are
// copied, the list keeps the file's order, and a song found nowhere is named.
TEST_F(VezizCopy, APlayListOfSongsOnThisComputerBringsThemAlong) {
    const std::string audio = EmptyPlayer(dir + "/player");
    const std::string music = dir + "/Music";
    Song(music + "/b.mp3", "B", 1);
    Song(music + "/Album/a.mp3", "A", 2);
    {
        // CRLF line ends, a relative entry, an absolute entry, a missing file and a repeated
        // entry, all in one list.
        std::ofstream(music + "/Mix.m3u") << "#EXTM3U\r\nb.mp3\r\n"
                                          << music << "/Album/a.mp3\r\nGone.mp3\r\nb.mp3\r\n";
    }

    TRun copy = Run("copy " + Quote(audio) + " " + Quote(music + "/Mix.m3u"));
    ASSERT_EQ(copy.ExitCode, 0) << copy.Err;
    // b.mp3 is copied once though listed twice, and Gone.mp3 is not copied at all.
    EXPECT_EQ(copy.Out, "Copied 2 songs\n");
    // The missing song is named on stderr while the run still exits 0.
    EXPECT_NE(copy.Err.find("veziz copy: a play list names a song not on the player: Gone.mp3\n"),
              std::string::npos)
        << copy.Err;
    // The list is named after the file without its extension, keeps the repeat and drops the
    // missing song.
    EXPECT_EQ(Db(audio,
                 "select s.cFileName from playlistTable p join playsongTable e using (iPlaylistId) join "
                 "songTable s using (iSongId) where p.cPlaylistName = 'Mix' order by e.iOrderNr;"),
              "b.mp3\na.mp3\nb.mp3\n");
}

// Each case is a bad command line or a path that does not exist. Usage errors exit 2, a missing
// player folder 3, and a missing source 1.
TEST_F(VezizCopy, CommandLineErrorsAndMissingPathsCopyNothing) {
    const std::string audio = EmptyPlayer(dir + "/player");
    Song(dir + "/a.mp3", "A", 1);
    const struct {
        std::string Arguments;
        int ExitCode;
        std::string Message;
    } cases[] = {
        {"copy " + Quote(audio), 2, "veziz copy: wrong number of arguments"},
        {"copy " + Quote(audio) + " " + Quote(dir + "/a.mp3") + " --playlist", 2, "--playlist needs"},
        {"copy " + Quote(dir + "/nowhere") + " " + Quote(dir + "/a.mp3"), 3, "no such folder"},
        {"copy " + Quote(audio) + " " + Quote(dir + "/a.mp3") + " " + Quote(dir + "/b.mp3"), 1,
         "no such file or folder: " + dir + "/b.mp3; nothing was copied"},
        {"copy " + Quote(audio) + " " + Quote(dir + "/a.mp3") + " --bitrate 100", 2,
         "veziz copy: --bitrate needs one of 128, 192, 256, 320 (kbit/s), not \"100\""},
        {"copy " + Quote(audio) + " " + Quote(dir + "/a.mp3") + " --bitrate=fast", 2, "not \"fast\""},
        {"copy " + Quote(audio) + " " + Quote(dir + "/a.mp3") + " --bitrate", 2, "--bitrate needs one of"},
        {"copy " + Quote(audio) + " " + Quote(dir + "/a.mp3") + " --jobs 0", 2,
         "veziz copy: --jobs needs a number of songs converted side by side, 1 to 256, not \"0\""},
        {"copy " + Quote(audio) + " " + Quote(dir + "/a.mp3") + " --jobs=-2", 2, "not \"-2\""},
        {"copy " + Quote(audio) + " " + Quote(dir + "/a.mp3") + " --convertt", 2,
         "unknown option --convertt"},
    };
    for (const auto& c : cases) {
        // Labels any failure with the arguments of its case.
        SCOPED_TRACE(c.Arguments);
        TRun run = Run(c.Arguments);
        EXPECT_EQ(run.ExitCode, c.ExitCode) << run.Err;
        EXPECT_NE(run.Err.find(c.Message), std::string::npos) << run.Err;
        // Checked for every case, including the one whose first source exists: one bad path stops
        // the whole copy.
        EXPECT_FALSE(fs::exists(audio + "/a.mp3"));
    }
}

TEST_F(VezizCopy, ConvertsWhatThePlayerCannotPlayAsTheOptionsSayOverTheStoredSettings) {
    const std::string audio = EmptyPlayer(dir + "/player");
    const std::string music = dir + "/Music", convert = std::string(VELMORA_FIXTURES_DIR) + "/convert/";
    fs::create_directories(music + "/Album");
    fs::copy_file(convert + "tagged_cover.flac", music + "/Album/01 Flac.flac");
    fs::copy_file(convert + "vorbis.ogg", music + "/Album/02 Ogg.ogg");
    fs::copy_file(convert + "damaged_cut.flac", dir + "/damaged.flac");
    // The stored settings pass such songs over.
    WriteConvertSettings({false, 320, 0});

    // Uses the stored settings {false, 320, 0}, so both songs are passed over.
    TRun stored = Run("copy " + Quote(audio) + " " + Quote(music));
    ASSERT_EQ(stored.ExitCode, 0) << stored.Err;
    EXPECT_EQ(stored.Out,
              "Copied 0 songs; passed over: 1 FLAC file: not a format the player plays, 1 OGG file: not a "
              "format the player plays\n");

    // The options override the stored ones. Both songs are converted one at a time at 128 kbit/s,
    // which the database keeps as 128000.
    TRun converted = Run("copy " + Quote(audio) + " " + Quote(music) + " --convert --bitrate 128 --jobs 1");
    ASSERT_EQ(converted.ExitCode, 0) << converted.Err;
    EXPECT_EQ(converted.Out, "Copied 2 songs (2 converted to MP3)\n");
    EXPECT_NE(converted.Err.find("copy: Converting 2 of 2 songs: "), std::string::npos) << converted.Err;
    // Title and track number come from the source files' tags.
    EXPECT_EQ(
        Db(audio, "select cFileName, cSongTitle, iTrackNr, iBitRate from songTable order by cFileName;"),
        "01 Flac.mp3|Flac Tone|3|128000\n02 Ogg.mp3|Kino|5|128000\n");
    // A folder with no subfolder gives a play list named after the folder alone.
    EXPECT_EQ(Db(audio,
                 "select p.cPlaylistName, s.cFileName from playlistTable p join playsongTable e using "
                 "(iPlaylistId) join songTable s using (iSongId) order by e.iOrderNr;"),
              "Album|01 Flac.mp3\nAlbum|02 Ogg.mp3\n");

    // Known again by tags and play time, whatever the bit rate asked for now.
    TRun again = Run("copy " + Quote(audio) + " " + Quote(music) + " --bitrate=320 --convert");
    ASSERT_EQ(again.ExitCode, 0) << again.Err;
    // Nothing is converted again even though 320 differs from the 128 used before.
    EXPECT_EQ(again.Out, "Copied 0 songs, 2 already on the player\n");

    // A damaged source is named, nothing of it is left, and the exit code says so.
    TRun damaged = Run("copy " + Quote(audio) + " " + Quote(dir + "/damaged.flac") + " --convert");
    // The run completes, yet a skipped source makes the exit code 1.
    EXPECT_EQ(damaged.ExitCode, 1);
    EXPECT_NE(damaged.Err.find("veziz copy: skipped " + dir +
                               "/damaged.flac: cannot be converted to MP3: damaged: "),
              std::string::npos)
        << damaged.Err;
    EXPECT_EQ(damaged.Out, "Copied 0 songs\n");
    // Lists the player folder to prove no partial MP3 of the damaged file is left beside the two
    // songs and MyDb.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(audio)) names.push_back(e.path().filename().string());
    // Sorted because directory order is unspecified.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"01 Flac.mp3", "02 Ogg.mp3", "MyDb"}));
}

TEST_F(VezizCopy, APlayerTooSmallIsRefusedWithTheSizes) {
    // A private mount namespace keeps the tmpfs below out of the host's mounts. Without root
    // either call fails and the test is skipped.
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        GTEST_SKIP() << "no private mount namespace here (needs root): " << std::strerror(errno);
    const std::string root = dir + "/small";
    fs::create_directories(root);
    // A 1 MB tmpfs stands in for the player's storage.
    ASSERT_EQ(mount("tmpfs", root.c_str(), "tmpfs", 0, "size=1m"), 0) << std::strerror(errno);
    // Recorded only after the mount succeeded, so TearDown detaches only what exists.
    mounts.push_back(root);
    const std::string audio = EmptyPlayer(root);
    // Three 25-second songs, which the message below says need 1.2 MB, more than the 1 MB mounted.
    for (int i = 1; i <= 3; ++i) Song(dir + "/Big/" + std::to_string(i) + ".mp3", "Big", i, 25);
    TRun copy = Run("copy " + Quote(audio) + " " + Quote(dir + "/Big"));
    EXPECT_EQ(copy.ExitCode, 1);
    // The space check reports the sizes and refuses before any file is written.
    EXPECT_NE(copy.Err.find("was not finished: not enough space on the player: needs 1.2 MB, "),
              std::string::npos)
        << copy.Err;
    EXPECT_EQ(copy.Out, "Copied 0 songs\n");
    // Refused up front, so not even the first song reaches the player.
    EXPECT_FALSE(fs::exists(audio + "/1.mp3"));
}

// A real FAT32 file system, as players format theirs: an image made by
// mkfs.vfat with 4 KB clusters, mounted through FUSE by fusefat, which refuses
// the names FAT refuses.
TEST_F(VezizCopy, OntoARealFatFileSystemEveryNameFatRefusesIsCopiedUnderASafeName) {
    // Skipped when either tool is missing or /dev/fuse cannot be read and written.
    if (std::system("command -v mkfs.vfat >/dev/null 2>&1 && command -v fusefat >/dev/null 2>&1") != 0 ||
        access("/dev/fuse", R_OK | W_OK) != 0)
        GTEST_SKIP() << "no mkfs.vfat, fusefat or usable /dev/fuse here (packages dosfstools, fusefat)";
    const std::string image = dir + "/player.img", root = dir + "/fat";
    fs::create_directories(root);
    // A 64 MB image formatted FAT32 with 8 sectors per cluster, 8 × 512 bytes giving the 4 KB
    // clusters.
    ASSERT_EQ(std::system(("truncate -s 64M " + Quote(image) + " && mkfs.vfat -F 32 -s 8 " + Quote(image) +
                           " >/dev/null 2>&1")
                              .c_str()),
              0);
    if (std::system(("fusefat -o rw+ " + Quote(image) + " " + Quote(root) + " >/dev/null 2>&1").c_str()) != 0)
        GTEST_SKIP() << "fusefat cannot mount here";
    // Recorded after a successful mount so TearDown unmounts it.
    fuseMounts.push_back(root);
    const std::string audio = EmptyPlayer(root);
    // Pairs of a given name and the safe name expected on the player. Added to them are a
    // device-name stem before a further dot and a name in non-Latin letters, expected as ASCII.
    std::vector<velmora::testing::TFatNameCase> names = velmora::testing::FatRefusedNames();
    names.insert(names.end(),
                 {{"lpt1.tar.mp3", "lpt1_.tar.mp3"}, {"\u041a\u0438\u043d\u043e.mp3", "Kino.mp3"}});
    // Distinct titles and track numbers keep any song from counting as a copy of another.
    for (size_t i = 0; i < names.size(); ++i)
        Song(dir + "/Refused/" + names[i].Given, "Song " + std::to_string(i), static_cast<int>(i + 1));
    // FAT itself refuses the name as it stands.
    EXPECT_NE(std::system(("cp " + Quote(dir + "/Refused/Pipe | Dream.mp3") + " " + Quote(audio + "/") +
                           " 2>/dev/null")
                              .c_str()),
              0);

    // The exit code must be 0: renaming is not an error.
    TRun copy = Run("copy " + Quote(audio) + " " + Quote(dir + "/Refused"));
    ASSERT_EQ(copy.ExitCode, 0) << copy.Out << copy.Err;
    // Each refused name must show up under its expected safe name.
    for (const auto& [given, safe] : names)
        EXPECT_TRUE(fs::exists(audio + "/" + safe)) << given << " -> " << safe;
    // One song row per file, so no two files were merged under one safe name.
    EXPECT_EQ(SqlSingleNumber(Db(audio, "select count(*) from songTable;"), -1),
              static_cast<int>(names.size()));
    // All songs sit directly in Refused, so there is a single play list named after it.
    EXPECT_EQ(Db(audio, "select cPlaylistName from playlistTable;"), "Refused\n");
    // Again: every song is found on the player by its bytes.
    TRun again = Run("copy " + Quote(audio) + " " + Quote(dir + "/Refused"));
    ASSERT_EQ(again.ExitCode, 0) << again.Err;
    // Every song is recognised on the second run despite its changed name.
    EXPECT_EQ(again.Out, "Copied 0 songs, " + std::to_string(names.size()) + " already on the player\n");
}

}  // namespace
}  // namespace velmora
