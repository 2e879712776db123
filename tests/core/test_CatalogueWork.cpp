// Pieces of work on the player as a whole: what a rebuild keeps when it cannot
// finish, files that cannot be read, work started inside other work, and what
// the outcome of each reports. Both engines, real files, real MyDb.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "CatalogueTestSupport.h"
#include "core/WorkOutcome.h"
#include "platform/DurableFiles.h"

namespace velmora::test {
namespace {

// Plain services whose user asks to stop when the test says so.
class TCancellingServices : public TPlainCatalogueHost {
  public:
    using TPlainCatalogueHost::TPlainCatalogueHost;
    // An empty Cancel means the user never asks to stop, since an empty std::function converts to
    // false.
    bool CancelRequested() override { return Cancel && Cancel(); }
    std::function<bool()> Cancel;
};

// The whole database as text, read with the engine under no test here.
std::string Dump(const std::string& db) {
    return Query(db, ".dump");
}

bool HasRebuildFile(const std::string& dir) {
    // Looks only at the folder's own entries and tests the prefix with rfind at position 0, so a
    // leftover rebuild file counts whatever follows the prefix.
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.path().filename().string().rfind(RebuildFilePrefix, 0) == 0) return true;
    return false;
}

// No SetUp makes MyDb here. Tests that need one start with a rebuild, and the test of work without
// MyDb relies on MyDb being absent.
class CatalogueWork : public ::testing::TestWithParam<TSqlEngineKind> {
  protected:
    CatalogueWork() : player(GetParam()) {}
    TCatalogue& cat() { return *player.Catalogue; }
    void AddSongs(std::initializer_list<const char*> names) {
        // Each song is tagged "Title of " plus its file name, so no two songs share a title.
        for (const char* name : names) WriteMp3(player.Song(name), Mp3Tags(std::string("Title of ") + name));
    }
    TPlayer player;
};

// Runs a function when the song list is about to be emptied (a rebuild does
// that once it has listed the files, before it reads the first).
class TOnListReset : public TSongListObserver {
  public:
    explicit TOnListReset(std::function<void()> f) : f_(std::move(f)) {}
    void ModelAboutToBeReset() override { f_(); }

  private:
    std::function<void()> f_;
};

TEST_P(CatalogueWork, AFileThatVanishesDuringTheScanIsSkippedNamedAndTheOthersCatalogued) {
    // Runs as a rebuild and then as a refresh. Each pass starts from an emptied audio folder and a
    // new database, and uses a new catalogue so nothing listed in the earlier pass counts.
    for (const bool rebuild : {true, false}) {
        SCOPED_TRACE(rebuild ? "rebuild" : "refresh");
        std::filesystem::remove_all(player.AudioDir);
        std::filesystem::create_directories(player.AudioDir);
        player.CreateDatabase();
        AddSongs({"a.mp3", "b.mp3", "bad.mp3"});
        const std::string bad = player.Song("bad.mp3");
        TCatalogue fresh(player.Services, GetParam());
        // Removed once the scan has listed it, before any file is read.
        TOnListReset onReset([&] { std::filesystem::remove(bad); });
        fresh.SongList.AddObserver(&onReset);
        player.Services.OnStatus = [&](const std::string& s) {
            if (s.rfind(kAddingFileStatus, 0) == 0) std::filesystem::remove(bad);
        };
        const TWorkOutcome outcome = rebuild ? fresh.RebuildDatabase() : fresh.RefreshAll();
        // Both hooks are cleared before the checks, so they cannot fire during the next pass.
        player.Services.OnStatus = nullptr;
        fresh.SongList.RemoveObserver(&onReset);

        // The work is Done but not Complete: it finished, one file was skipped as gone, and the
        // other two were counted and written.
        EXPECT_TRUE(outcome.Done()) << outcome.Cause;
        EXPECT_FALSE(outcome.Complete());
        ASSERT_EQ(outcome.Skipped.size(), 1u);
        EXPECT_EQ(outcome.Skipped[0].Path, bad);
        EXPECT_EQ(outcome.Skipped[0].Reason, "the file is gone");
        EXPECT_EQ(player.Query("select cFileName from songTable order by cFileName;"), "a.mp3\nb.mp3\n");
        EXPECT_EQ(outcome.Songs, 2);
        EXPECT_EQ(outcome.SongsWritten, 2);
        player.ExpectServicesIdle();
    }
}

// Six kinds of work are each started from inside a rebuild and from inside a refresh, at the first
// point where the outer work lets pending events run. That makes twelve runs.
TEST_P(CatalogueWork, WorkStartedWhileOtherWorkRunsIsRefusedAndDoublesNothing) {
    AddSongs({"a.mp3", "b.mp3"});
    WriteFileBytes(player.Song("Mix.m3u"), "a.mp3\r\n");
    // This rebuild catalogues the two songs and the Mix.m3u list with its one entry: the counts
    // every run below must end with.
    ASSERT_TRUE(cat().RebuildDatabase().Complete());
    // new.mp3 sits outside the audio folder, so only a drop could bring it onto the player.
    const std::string dropped = player.Root.File("new.mp3");
    WriteMp3(dropped, Mp3Tags("New"));

    struct TCase {
        const char* Name;
        std::function<TWorkOutcome()> Nested;
    };
    const TCase cases[] = {
        {"a second rebuild", [&] { return cat().RebuildDatabase(); }},
        {"a refresh", [&] { return cat().RefreshAll(); }},
        {"a drop", [&] { return cat().ImportDroppedPaths({dropped}); }},
        {"a deletion", [&] { return cat().DeleteSongs({0}); }},
        {"an import", [&] { return cat().ImportPlaylist(player.Song("Mix.m3u")); }},
        {"a play list save", [&] { return cat().SavePlaylist(cat().Playlists.TopLevel(0)); }},
    };
    const std::function<TWorkOutcome()> outer[] = {[&] { return cat().RebuildDatabase(); },
                                                   [&] { return cat().RefreshAll(); }};
    for (const auto& start : outer) {
        for (const TCase& c : cases) {
            SCOPED_TRACE(c.Name);
            std::vector<TWorkOutcome> nested;
            player.Services.OnProcessPendingEvents = [&] {
                // The hook fires many times during one run, and the empty check starts the nested
                // work only on the first call.
                if (nested.empty()) nested.push_back(c.Nested());
            };
            const TWorkOutcome outcome = start();
            player.Services.OnProcessPendingEvents = nullptr;
            EXPECT_TRUE(outcome.Complete()) << outcome.Cause;
            ASSERT_EQ(nested.size(), 1u);
            // Every nested work must be refused with the "under way" text and change nothing: two
            // songs, one list with one entry, a.mp3 still on disk and two rows shown.
            EXPECT_EQ(nested[0].State, TWorkOutcome::TState::Refused);
            EXPECT_EQ(nested[0].Cause, kWorkUnderWayText);
            EXPECT_EQ(player.Count("songTable"), 2);
            EXPECT_EQ(player.Count("playlistTable"), 1);
            EXPECT_EQ(player.Count("playsongTable"), 1);
            EXPECT_TRUE(Exists(player.Song("a.mp3")));
            EXPECT_EQ(cat().SongList.RowCount(), 2u);
        }
    }
    // After all twelve runs, no work is still marked as under way.
    EXPECT_FALSE(cat().WorkUnderWay());
    player.ExpectServicesIdle();
}

TEST_P(CatalogueWork, WorkOtherThanARebuildNeverMakesMyDb) {
    // A folder without MyDb may be no player at all: only a rebuild, which the
    // user asks for, makes one there.
    AddSongs({"a.mp3"});
    WriteFileBytes(player.Song("Mix.m3u"), "a.mp3\r\n");
    const std::string dropped = player.Root.File("new.mp3");
    WriteMp3(dropped, Mp3Tags("New"));
    // This list exists only in the window. After RefreshPlaylists below it is gone, yet no MyDb
    // has been made.
    TPlaylistNode* node = cat().Playlists.AddTopLevel("Made here", 0);
    struct TCase {
        const char* Name;
        std::function<TWorkOutcome()> Work;
    };
    const TCase cases[] = {
        {"a refresh", [&] { return cat().RefreshAll(); }},
        {"a drop", [&] { return cat().ImportDroppedPaths({dropped}); }},
        {"a deletion", [&] { return cat().DeleteSongs({0}); }},
        {"an import", [&] { return cat().ImportPlaylist(player.Song("Mix.m3u")); }},
        {"a play list save", [&] { return cat().SavePlaylist(node); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each kind of work fails with the no-database text, makes no MyDb, copies nothing and
        // deletes nothing.
        const TWorkOutcome outcome = c.Work();
        EXPECT_EQ(outcome.State, TWorkOutcome::TState::Failed);
        EXPECT_EQ(outcome.Cause, kNoDatabaseText);
        EXPECT_FALSE(Exists(player.Db()));
        EXPECT_FALSE(Exists(player.Song("new.mp3")));
        EXPECT_TRUE(Exists(player.Song("a.mp3")));
    }
    cat().RefreshPlaylists();
    EXPECT_FALSE(Exists(player.Db()));
    EXPECT_EQ(cat().Playlists.TopLevelCount(), 0u);
    player.ExpectServicesIdle();

    // Only the rebuild makes MyDb. It catalogues the one song in the audio folder, because new.mp3
    // was never copied in.
    EXPECT_TRUE(cat().RebuildDatabase().Complete());
    EXPECT_EQ(player.Count("songTable"), 1);
}

TEST_P(CatalogueWork, ARebuildThatDoesNotFinishLeavesMyDbAsItWas) {
    AddSongs({"a.mp3", "b.mp3", "c.mp3"});
    ASSERT_TRUE(cat().RebuildDatabase().Complete());
    // Dropping b and a on the tree makes a play list, and that list must still be there after each
    // cancelled rebuild.
    ASSERT_TRUE(cat().DropSongsOnTree(nullptr, {"b.mp3", "a.mp3"}).Done());
    AddSongs({"d.mp3"});

    struct TCase {
        const char* Name;
        size_t CancelAfter;  // files read before the user stops it
    };
    // The rebuild is cancelled after 0, 2 or 4 files have been read. Four is every file, so even a
    // rebuild stopped with all files read must leave MyDb untouched.
    for (const TCase& c : {TCase{"cancelled at once", 0}, TCase{"cancelled half-way", 2},
                           TCase{"cancelled after the last file", 4}}) {
        SCOPED_TRACE(c.Name);
        // Each case gets its own services and catalogue, so its cancel hook and its count of files
        // read belong to that case alone.
        TCancellingServices services(player.AudioDir);
        size_t read = 0;
        bool armed = false;
        services.OnProgress = [&](size_t done, size_t) { read = done; };
        // Progress reports the number of files done, and the user asks to stop once that number
        // reaches the case's figure. For example, with CancelAfter set to 2 the rebuild stops
        // after the second file.
        services.Cancel = [&] { return armed && read >= c.CancelAfter; };
        TCatalogue catalogue(services, GetParam());
        // The refresh runs unarmed, so it is never cancelled. It catalogues d.mp3 in the first
        // case and finds nothing new in the later ones.
        catalogue.RefreshAll();
        ASSERT_EQ(catalogue.SongList.RowCount(), 4u);
        const std::string before = Dump(player.Db());
        // The counter is reset and the cancel armed only now, so counting starts with the rebuild.
        read = 0;
        armed = true;
        const TWorkOutcome outcome = catalogue.RebuildDatabase();
        EXPECT_EQ(outcome.State, TWorkOutcome::TState::Cancelled);
        EXPECT_EQ(outcome.Cause, kWorkCancelledText);
        // The refresh above catalogued d.mp3; nothing since.
        EXPECT_EQ(outcome.Songs, 4);
        // No rebuild file is left in the audio folder and the dump is unchanged, so nothing the
        // rebuild wrote was kept.
        EXPECT_FALSE(HasRebuildFile(player.AudioDir));
        EXPECT_EQ(Dump(player.Db()), before);
        // The window still shows what MyDb holds.
        EXPECT_EQ(catalogue.SongList.RowCount(), 4u);
        EXPECT_EQ(catalogue.Playlists.TopLevelCount(), 1u);
    }
}

TEST_P(CatalogueWork, AnSqlRunThatFailsFailsTheWork) {
    AddSongs({"a.mp3"});
    ASSERT_TRUE(cat().RebuildDatabase().Complete());
    // Not a database any more: every run fails, and the work says so.
    WriteFileBytes(player.Db(), std::string(4096, 'x'));
    // Each of the three works must fail: not be refused as if only blocked, give a cause, and
    // report -1 where the song count could not be read.
    for (const auto& work :
         {std::function<TWorkOutcome()>([&] { return cat().RefreshAll(); }),
          std::function<TWorkOutcome()>([&] { return cat().DeleteSongs({0}); }),
          std::function<TWorkOutcome()>([&] { return cat().ImportDroppedPaths({player.Song("a.mp3")}); })}) {
        const TWorkOutcome outcome = work();
        EXPECT_FALSE(outcome.Done());
        EXPECT_NE(outcome.State, TWorkOutcome::TState::Refused);
        EXPECT_FALSE(outcome.Cause.empty());
        EXPECT_EQ(outcome.Songs, -1);
    }
    player.ExpectServicesIdle();
}

TEST_P(CatalogueWork, APlayerThatVanishedFailsTheWorkAndCountsNothing) {
    AddSongs({"a.mp3"});
    ASSERT_TRUE(cat().RebuildDatabase().Complete());
    // The folder the window still names is gone (the player unplugged).
    player.Services.AudioDir = player.Root.File("unplugged/_system/media/audio");
    // The disk usage text is set here so the test can see that the failed work leaves it alone.
    player.Services.ShowDiskUsage("as before");
    for (const auto& work : {std::function<TWorkOutcome()>([&] { return cat().RefreshAll(); }),
                             std::function<TWorkOutcome()>([&] { return cat().RebuildDatabase(); })}) {
        const TWorkOutcome outcome = work();
        EXPECT_EQ(outcome.State, TWorkOutcome::TState::Failed);
        EXPECT_FALSE(outcome.Cause.empty());
        EXPECT_EQ(outcome.Songs, -1);
        EXPECT_EQ(outcome.Playlists, -1);
    }
    // The failed work neither created the missing folder nor changed the disk usage shown.
    EXPECT_FALSE(Exists(player.Root.File("unplugged")));
    EXPECT_EQ(player.Services.DiskUsage, "as before");
    player.ExpectServicesIdle();
}

TEST_P(CatalogueWork, AnotherProgramWorkingOnThePlayerMakesTheWorkInUse) {
    AddSongs({"a.mp3"});
    ASSERT_TRUE(cat().RebuildDatabase().Complete());
    const std::string before = Dump(player.Db());
    // A second lock on the audio folder acts as another program. While it is held, both a refresh
    // and a rebuild must be refused as in use, and MyDb must stay as it was.
    platform::TDirectoryLock otherProgram;
    ASSERT_TRUE(otherProgram.Acquire(player.AudioDir, 0));
    AddSongs({"b.mp3"});
    const TWorkOutcome refresh = cat().RefreshAll();
    EXPECT_EQ(refresh.State, TWorkOutcome::TState::Refused);
    EXPECT_EQ(refresh.Cause, kDatabaseInUseText);
    const TWorkOutcome rebuild = cat().RebuildDatabase();
    EXPECT_EQ(rebuild.Cause, kDatabaseInUseText);
    EXPECT_EQ(Dump(player.Db()), before);
    otherProgram.Release();
    // Once the lock is released, a refresh completes and picks up b.mp3, which was added while the
    // folder was locked.
    EXPECT_TRUE(cat().RefreshAll().Complete());
    EXPECT_EQ(player.Count("songTable"), 2);
}

TEST_P(CatalogueWork, ReadingTheCatalogueWritesNothing) {
    AddSongs({"a.mp3"});
    ASSERT_TRUE(cat().RebuildDatabase().Complete());
    // A file not yet catalogued and one whose name still has its accent.
    AddSongs({"b.mp3"});
    WriteMp3(player.Song("Caf\u00e9.mp3"), Mp3Tags("Caf\u00e9"));
    // The file's bytes are compared, not a dump, so even a rewrite with the same content would
    // show up.
    const std::string before = ReadFileBytes(player.Db());
    TPlainCatalogueHost services(player.AudioDir);
    TCatalogue reader(services, GetParam());
    // A second catalogue only loads the song list and the play lists from MyDb. It shows the one
    // catalogued song just as the first catalogue does, and it neither adds b.mp3 nor renames
    // Café.mp3.
    ASSERT_TRUE(reader.LoadSongListFromDatabase());
    reader.RefreshPlaylists();
    ASSERT_EQ(reader.SongList.RowCount(), 1u);
    EXPECT_EQ(reader.SongList.Row(0).SubItems, cat().SongList.Row(0).SubItems);
    EXPECT_EQ(ReadFileBytes(player.Db()), before);
    EXPECT_TRUE(Exists(player.Song("Caf\u00e9.mp3")));
}

// The sqlite3 program dies part-way through the work (killed, as by the
// out-of-memory killer), or is no sqlite3 at all and prints nothing: the work
// fails and says why, MyDb stays as it was (every play list kept), and no
// count it could not read appears as a figure.
TEST(CatalogueShellFailure, AShellThatDiesOrIsNoSqliteFailsTheWorkAndKeepsMyDb) {
    // Each case names the work, whether the program dies or is not sqlite3 at all, and two values
    // handed to that program through the environment.
    enum class TWork { Rebuild, Refresh, Import };
    struct TCase {
        const char* Name;
        TWork Work;
        bool Dying;          // else the program that is no sqlite3
        const char* Start;   // the start of the program that dies (the earlier ones are reads)
        const char* Answer;  // the answer of the work's program it dies at
    };
    const TCase cases[] = {
        {"rebuild killed part-way", TWork::Rebuild, true, "3", "6"},
        {"rebuild whose old play lists cannot be read", TWork::Rebuild, true, "1", "1"},
        {"refresh killed part-way", TWork::Refresh, true, "1", "5"},
        {"import killed part-way", TWork::Import, true, "1", "6"},
        {"rebuild by no sqlite3", TWork::Rebuild, false, "", ""},
        {"refresh by no sqlite3", TWork::Refresh, false, "", ""},
        {"import by no sqlite3", TWork::Import, false, "", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case gets its own player, so one case's failure cannot change MyDb for the next.
        TPlayer player;
        for (const char* name : {"a.mp3", "b.mp3", "c.mp3", "d.mp3"})
            WriteMp3(player.Song(name), Mp3Tags(std::string("Title of ") + name));
        WriteFileBytes(player.Song("Mix.m3u"), "a.mp3\r\nb.mp3\r\nc.mp3\r\n");
        // MyDb is built from four songs and Mix.m3u, and a second list is dropped on the tree.
        // Three more songs and a longer Mix.m3u then give each kind of work something to write.
        ASSERT_TRUE(player.Catalogue->RebuildDatabase().Complete());
        ASSERT_TRUE(player.Catalogue->DropSongsOnTree(nullptr, {"d.mp3", "a.mp3"}).Done());
        for (const char* name : {"e.mp3", "f.mp3", "g.mp3"})
            WriteMp3(player.Song(name), Mp3Tags(std::string("Title of ") + name));
        WriteFileBytes(player.Song("Mix.m3u"), "g.mp3\r\nf.mp3\r\ne.mp3\r\nd.mp3\r\nc.mp3\r\n");
        const std::string before = Dump(player.Db());

        TTempDir scratch;
        const std::string counter = scratch.File("starts");
        // The values go into this process's environment, which the program started by the shell
        // engine inherits. They are removed again before the checks.
        setenv("DYING_SQLITE3_COUNTER", counter.c_str(), 1);
        setenv("DYING_SQLITE3_START", c.Start, 1);
        setenv("DYING_SQLITE3_ANSWER", c.Answer, 1);
        const std::string support = std::string(VELMORA_FIXTURES_DIR) + "/../support/";
        // The catalogue runs its SQL through the chosen script instead of a real sqlite3.
        TCatalogue catalogue(
            player.Services,
            std::make_unique<TShellSqlEngine>(support + (c.Dying ? "dying-sqlite3.sh" : "not-sqlite3.sh")));
        TWorkOutcome outcome;
        switch (c.Work) {
            case TWork::Rebuild:
                outcome = catalogue.RebuildDatabase();
                break;
            case TWork::Refresh:
                outcome = catalogue.RefreshAll();
                break;
            case TWork::Import:
                outcome = catalogue.ImportPlaylist(player.Song("Mix.m3u"));
                break;
        }
        unsetenv("DYING_SQLITE3_COUNTER");
        unsetenv("DYING_SQLITE3_START");
        unsetenv("DYING_SQLITE3_ANSWER");
        EXPECT_EQ(outcome.State, TWorkOutcome::TState::Failed);
        EXPECT_FALSE(outcome.Cause.empty());
        if (c.Dying) {
            // A killed program must show in the cause as killed by signal 9, and the counter file
            // must show that its start number was reached.
            EXPECT_NE(outcome.Cause.find("killed by signal 9"), std::string::npos) << outcome.Cause;
            // The start that died was reached (the reads after the failure start others).
            EXPECT_GE(std::stoi(ReadFileBytes(counter)), std::stoi(c.Start));
        }
        // Whatever the work and wherever it failed, MyDb reads back as before and no rebuild file
        // is left.
        EXPECT_EQ(Dump(player.Db()), before);
        EXPECT_FALSE(HasRebuildFile(player.AudioDir));
        player.ExpectServicesIdle();
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, CatalogueWork,
                         ::testing::Values(TSqlEngineKind::Embedded, TSqlEngineKind::Shell),
                         [](const auto& engine) { return std::string(EngineName(engine.param)); });

}  // namespace
}  // namespace velmora::test
