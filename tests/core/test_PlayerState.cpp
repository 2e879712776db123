// The per-player record of song file stamps, and what it is for: a tag edit
// that keeps the file's size is seen by a refresh and by the folder monitor.
#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "CatalogueTestSupport.h"
#include "audio/AudioFileCount.h"
#include "core/PlayerState.h"

namespace velmora::test {
namespace {

// Points XDG_STATE_HOME into a temporary folder for the life of the object.
class TStateHome {
  public:
    TStateHome() : saved_(std::getenv("XDG_STATE_HOME") ? std::getenv("XDG_STATE_HOME") : "") {
        setenv("XDG_STATE_HOME", dir_.Path().c_str(), 1);
    }
    ~TStateHome() {
        if (saved_.empty())
            unsetenv("XDG_STATE_HOME");
        else
            setenv("XDG_STATE_HOME", saved_.c_str(), 1);
    }
    std::string Folder() const { return dir_.Path() + "/velmora-veziz"; }

  private:
    TTempDir dir_;
    std::string saved_;
};

TEST(PlayerFileStamps, AreKeptPerPlayerAndAMissingOrDamagedRecordIsEmpty) {
    TStateHome home;
    TTempDir players;
    const std::string one = players.File("one"), two = players.File("two");
    EXPECT_EQ(PlayerStateFolder(), home.Folder());
    {
        TPlayerFileStamps stamps(one);
        EXPECT_FALSE(stamps.Find("a.mp3"));  // no record yet
        stamps.Set("a.mp3", {17312, 1000});
        stamps.Set("odd | name\r\n.mp3", {5, -7});
        ASSERT_TRUE(stamps.Save()) << stamps.Path();
        EXPECT_EQ(stamps.Path().rfind(home.Folder() + "/", 0), 0u);
    }
    TPlayerFileStamps again(one);
    ASSERT_TRUE(again.Find("a.mp3"));
    EXPECT_EQ(*again.Find("a.mp3"), (TFileStamp{17312, 1000}));
    EXPECT_EQ(*again.Find("odd | name\r\n.mp3"), (TFileStamp{5, -7}));
    EXPECT_FALSE(TPlayerFileStamps(two).Find("a.mp3"));  // another player
    // Nothing but the record itself is left in the folder (no temporary file).
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home.Folder()), {}), 1);

    const struct {
        const char* what;
        std::string text;
    } damaged[] = {
        {"empty", ""},
        {"another header", "something else\n"},
        {"a line cut short", "velmora-veziz player file stamps 1\nKEY\n17312 1000\n"},
        {"not a number", "velmora-veziz player file stamps 1\nKEY\nx 1000 612e6d7033\n"},
        {"not hex", "velmora-veziz player file stamps 1\nKEY\n1 1 zz\n"},
    };
    const std::string good = test::ReadFileBytes(again.Path());
    const std::string key =
        good.substr(good.find('\n') + 1, good.find('\n', good.find('\n') + 1) - good.find('\n') - 1);
    for (const auto& d : damaged) {
        std::string text = d.text;
        if (size_t at = text.find("KEY"); at != std::string::npos) text.replace(at, 3, key);
        WriteFileBytes(again.Path(), text);
        EXPECT_FALSE(TPlayerFileStamps(one).Find("a.mp3")) << d.what;
    }
    // A record that cannot be written is no failure of anything else.
    std::filesystem::remove_all(home.Folder());
    WriteFileBytes(home.Folder(), "a file where the folder should be");
    TPlayerFileStamps blocked(one);
    blocked.Set("a.mp3", {1, 1});
    EXPECT_FALSE(blocked.Save());
}

class RetitledSong : public ::testing::TestWithParam<TSqlEngineKind> {
  protected:
    RetitledSong() : player(GetParam()) {}
    TCatalogue& cat() { return *player.Catalogue; }
    std::string Title(const std::string& file) {
        return player.Query("select cSongTitle from songTable where cFileName = '" + file + "';");
    }
    std::string ShownTitle(TCatalogue& c, const std::string& file) {
        const std::optional<size_t> row = c.SongList.RowOfFileName(file);
        return row ? c.SongList.SubItem(*row, SubTitle) : "(not shown)";
    }
    // Rewrites the tag in place: the same size, a later modification time.
    void Retitle(const std::string& file, const std::string& title) {
        const std::string path = player.Song(file);
        const auto size = std::filesystem::file_size(path);
        const auto time = std::filesystem::last_write_time(path);
        WriteMp3(path, Mp3Tags(title));
        ASSERT_EQ(std::filesystem::file_size(path), size);
        std::filesystem::last_write_time(path, time + std::chrono::seconds(2));
    }
    TPlayer player;
};

TEST_P(RetitledSong, ARefreshShowsTheNewTitleOfAFileThatKeptItsSize) {
    WriteMp3(player.Song("a.mp3"), Mp3Tags("Old title"));
    WriteMp3(player.Song("b.mp3"), Mp3Tags("Other"));
    ASSERT_TRUE(cat().RebuildDatabase().Complete());
    Retitle("a.mp3", "New title");

    const int64_t before = AudioFileLoadCount();
    const TWorkOutcome outcome = cat().RefreshAll();
    EXPECT_TRUE(outcome.Complete()) << outcome.Cause;
    EXPECT_EQ(AudioFileLoadCount() - before, 1);  // only the retitled file is read
    EXPECT_EQ(Title("a.mp3"), "New title\n");
    EXPECT_EQ(ShownTitle(cat(), "a.mp3"), "New title");
    EXPECT_EQ(player.Count("songTable"), 2);

    // The next refresh, and a fresh window, read nothing: the record holds the new stamp.
    cat().RefreshAll();
    TPlainCatalogueHost services(player.AudioDir);
    TCatalogue fresh(services, GetParam());
    fresh.RefreshAll();
    EXPECT_EQ(AudioFileLoadCount() - before, 1);
    EXPECT_EQ(ShownTitle(fresh, "a.mp3"), "New title");

    // A fresh window after a retitle reads the file too.
    Retitle("b.mp3", "Other title");
    TCatalogue third(services, GetParam());
    third.RefreshAll();
    EXPECT_EQ(ShownTitle(third, "b.mp3"), "Other title");
    EXPECT_EQ(Title("b.mp3"), "Other title\n");
}

TEST_P(RetitledSong, OneMonitorTickShowsTheNewTitle) {
    WriteMp3(player.Song("a.mp3"), Mp3Tags("Old title"));
    ASSERT_TRUE(cat().RebuildDatabase().Complete());
    cat().PollAudioDirectory();  // the first listing is only recorded
    cat().PollAudioDirectory();
    Retitle("a.mp3", "New title");
    cat().PollAudioDirectory();
    EXPECT_EQ(ShownTitle(cat(), "a.mp3"), "New title");
    EXPECT_EQ(Title("a.mp3"), "New title\n");
}

// An idle folder costs one status call a tick: a folder whose time has not
// moved since the last listing is not listed again, so a tag edited in place
// (which moves no folder time) is seen at the sweep every
// kMonitorTicksPerSweep ticks; a new file moves the folder's time and is seen
// at once. (The tests above change the folder within seconds of the listing,
// where a coarse file system clock may not have moved: those ticks list.)
TEST_P(RetitledSong, AnIdleFolderIsListedAgainOnlyWhenItsTimeMovesOrAtTheSweep) {
    WriteMp3(player.Song("a.mp3"), Mp3Tags("Old title"));
    ASSERT_TRUE(cat().RebuildDatabase().Complete());
    int refreshes = 0;
    player.Services.OnStatus = [&](const std::string& s) { refreshes += s == kRefreshStatus; };
    // The folder's time an hour back, as on a player left alone for a while.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, player.AudioDir.c_str(), times, 0), 0);
    cat().PollAudioDirectory();  // the first listing is only recorded
    Retitle("a.mp3", "New title");
    ASSERT_EQ(::utimensat(AT_FDCWD, player.AudioDir.c_str(), times, 0), 0);
    for (int tick = 1; tick < kMonitorTicksPerSweep; ++tick) cat().PollAudioDirectory();
    EXPECT_EQ(refreshes, 0);
    EXPECT_EQ(ShownTitle(cat(), "a.mp3"), "Old title");
    cat().PollAudioDirectory();  // the sweep
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(ShownTitle(cat(), "a.mp3"), "New title");

    ASSERT_EQ(::utimensat(AT_FDCWD, player.AudioDir.c_str(), times, 0), 0);
    cat().PollAudioDirectory();
    WriteMp3(player.Song("b.mp3"), Mp3Tags("B"));
    cat().PollAudioDirectory();  // listed at once: b.mp3 is new and waits a tick
    cat().PollAudioDirectory();
    EXPECT_EQ(refreshes, 2);
    EXPECT_EQ(ShownTitle(cat(), "b.mp3"), "B");
}

TEST_P(RetitledSong, AMissingOrDamagedRecordMeansReadingTheFilesAgain) {
    WriteMp3(player.Song("a.mp3"), Mp3Tags("Title"));
    ASSERT_TRUE(cat().RebuildDatabase().Complete());
    const std::string record = TPlayerFileStamps(player.AudioDir).Path();
    ASSERT_TRUE(Exists(record));
    for (const std::string& damage : {std::string(), std::string("\x01\x02 not a record")}) {
        if (damage.empty())
            std::filesystem::remove(record);
        else
            WriteFileBytes(record, damage);
        TPlainCatalogueHost services(player.AudioDir);
        TCatalogue fresh(services, GetParam());
        const int64_t before = AudioFileLoadCount();
        const TWorkOutcome outcome = fresh.RefreshAll();
        EXPECT_TRUE(outcome.Complete()) << outcome.Cause;
        EXPECT_EQ(AudioFileLoadCount() - before, 1);
        EXPECT_EQ(player.Count("songTable"), 1);
        EXPECT_TRUE(TPlayerFileStamps(player.AudioDir).Find("a.mp3"));  // written again
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, RetitledSong,
                         ::testing::Values(TSqlEngineKind::Embedded, TSqlEngineKind::Shell),
                         [](const auto& engine) { return std::string(EngineName(engine.param)); });

}  // namespace
}  // namespace velmora::test
