// M3U play list files imported into the database.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "CatalogueTestSupport.h"
#include "db/TableHelpers.h"
#include "platform/Files.h"

namespace velmora::test {
namespace {

// Each test starts from a database of six song rows that hold only a file name, with no song files
// on disk. Song.MP3 and Song.mp3 differ only in case.
class M3uImport : public ::testing::TestWithParam<TSqlEngineKind> {
  protected:
    M3uImport() : player(GetParam()) {}
    void SetUp() override {
        player.CreateDatabase();
        for (const char* name : {"Song.MP3", "Song.wma", "Song.mp3", "One.mp3", "Two.mp3", "It's.mp3"}) {
            TSongInfoRec rec;
            rec.cFileName = name;
            ASSERT_TRUE(cat().InsertSongRow(rec));
        }
        // Ends in "/" so a test can append a play list file name.
        elsewhere = outside.Path() + "/";
    }
    TCatalogue& cat() { return *player.Catalogue; }
    // Returns one list's song file names, joined by commas in iOrderNr order. The list's file name
    // goes into the SQL as it stands, so the caller doubles any quote, as "Sam''s.m3u" below does.
    std::string Entries(const std::string& playlistFile) {
        return player.Query(
            "select group_concat(cFileName, ',') from (select s.cFileName from playsongTable e join "
            "playlistTable "
            "p using (iPlaylistId) join songTable s using (iSongId) where p.cFileName = '" +
            playlistFile + "' order by iOrderNr);");
    }
    TPlayer player;
    TTempDir outside;
    std::string elsewhere;
};

// Each entry is matched by its last path part. This holds for a Windows path and for "../x/…"
// alike, and case stays distinct (Song.MP3 is not Song.mp3). The row takes its name from the file
// name without ".m3u", stores only the file name, and gets iDirId 4.
TEST_P(M3uImport, AFirstImportMakesAPlayListNamedAfterTheFile) {
    WriteFileBytes(elsewhere + "Party Mix.m3u",
                   "#EXTM3U\r\nC:\\Music\\Artist\\Song.MP3\r\n../x/Song.wma\r\nSong.mp3\r\nNot There.mp3\r\n"
                   "Song.mp3\r\n");
    cat().ImportPlaylist(elsewhere + "Party Mix.m3u");
    EXPECT_EQ(player.Query("select * from playlistTable;"), "1|Party Mix|Party Mix.m3u|4\n");
    // Entries in file order, a song named twice entered twice, a missing song dropped.
    EXPECT_EQ(Entries("Party Mix.m3u"), "Song.MP3,Song.wma,Song.mp3,Song.mp3\n");
    // Five lines gave four entries, and both the ids and the order numbers run 1 to 4 with no gap
    // where the missing song was dropped.
    EXPECT_EQ(player.Query("select iPlaysongId, iOrderNr from playsongTable order by iOrderNr;"),
              "1|1\n2|2\n3|3\n4|4\n");
    EXPECT_EQ(cat().Playlists.TopLevelCount(), 0u);  // the tree is not touched
    player.ExpectServicesIdle();
}

// Road Trip has five lines, two of them missing, so 3 entries are written. Entries counts every
// entry in MyDb: Other's 3 plus these 3 gives 6. The second import replaces rather than adds, so
// the counts stay 3 and 6, not 3 and 9.
TEST_P(M3uImport, TheOutcomeCountsTheEntriesOfThatPlayListAlone) {
    WriteFileBytes(elsewhere + "Other.m3u", "One.mp3\r\nTwo.mp3\r\nIt's.mp3\r\n");
    ASSERT_TRUE(cat().ImportPlaylist(elsewhere + "Other.m3u").Complete());
    WriteFileBytes(elsewhere + "Road Trip.m3u",
                   "One.mp3\r\nGone Song.mp3\r\nTwo.mp3\r\nSong.mp3\r\nLost.wma\r\n");
    struct TCase {
        const char* Name;
        int64_t Written;
        int64_t InMyDb;
    } cases[] = {
        {"a first import", 3, 6},
        {"imported again, its entries replaced", 3, 6},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TWorkOutcome outcome = cat().ImportPlaylist(elsewhere + "Road Trip.m3u");
        EXPECT_TRUE(outcome.Complete());
        EXPECT_EQ(outcome.EntriesWritten, c.Written);
        EXPECT_EQ(outcome.EntriesNotFound, (std::vector<std::string>{"Gone Song.mp3", "Lost.wma"}));
        EXPECT_EQ(outcome.Entries, c.InMyDb);  // every entry MyDb holds
        EXPECT_EQ(outcome.PlaylistsWritten, 1);
    }
    EXPECT_EQ(Entries("Road Trip.m3u"), "One.mp3,Two.mp3,Song.mp3\n");
}

TEST_P(M3uImport, ImportingAgainKeepsIdAndNameAndReplacesTheEntries) {
    WriteFileBytes(elsewhere + "Mix.m3u", "One.mp3\r\nTwo.mp3\r\n");
    cat().ImportPlaylist(elsewhere + "Mix.m3u");
    player.Query("update playlistTable set cPlaylistName = 'Renamed';");
    WriteFileBytes(elsewhere + "Mix.m3u", "Two.mp3\r\n");
    cat().ImportPlaylist(elsewhere + "Mix.m3u");
    // The row is found again by its file name, so the id 1 and the new name are kept while the
    // entries change.
    EXPECT_EQ(player.Query("select * from playlistTable;"), "1|Renamed|Mix.m3u|4\n");
    EXPECT_EQ(Entries("Mix.m3u"), "Two.mp3\n");
    // The old entries go before the next id is taken, so ids start over when no other list has entries.
    EXPECT_EQ(player.Query("select iPlaysongId from playsongTable;"), "1\n");
}

// LF-only lines split the same way as CRLF; the "#EXTM3U" line adds no entry.
TEST_P(M3uImport, UnixLineEndsImportEveryEntry) {
    WriteFileBytes(elsewhere + "unix.m3u", "#EXTM3U\nOne.mp3\nTwo.mp3\n../d/Song.wma\nIt's.mp3\n");
    cat().ImportPlaylist(elsewhere + "unix.m3u");
    EXPECT_EQ(Entries("unix.m3u"), "One.mp3,Two.mp3,Song.wma,It's.mp3\n");
}

TEST_P(M3uImport, FileNamesWithApostrophesAndEmptyOrUnreadableFiles) {
    WriteFileBytes(elsewhere + "Sam's.m3u", "It's.mp3\r\n");
    cat().ImportPlaylist(elsewhere + "Sam's.m3u");
    // The quote stays in the stored name, so values reach MyDb as data.
    EXPECT_EQ(player.Query("select cPlaylistName, cFileName from playlistTable;"), "Sam's|Sam's.m3u\n");
    EXPECT_EQ(Entries("Sam''s.m3u"), "It's.mp3\n");

    // Entries naming no catalogued song: an empty play list, still stored.
    WriteFileBytes(elsewhere + "none.m3u", "nothing.mp3\r\n");
    cat().ImportPlaylist(elsewhere + "none.m3u");
    EXPECT_EQ(player.Query("select cPlaylistName from playlistTable where cFileName = 'none.m3u';"),
              "none\n");

    // A file that cannot be read changes nothing and is named: no play list is
    // made for it, and an existing play list keeps its entries.
    struct TCase {
        const char* Name;
        std::string Path;
    };
    // A folder whose name ends in .m3u, for the case of a path that is not a file.
    std::filesystem::create_directory(elsewhere + "folder.m3u");
    const TCase unreadable[] = {{"missing, no play list yet", elsewhere + "missing.m3u"},
                                {"a folder, not a file", elsewhere + "folder.m3u"}};
    for (const TCase& c : unreadable) {
        SCOPED_TRACE(c.Name);
        const TWorkOutcome outcome = cat().ImportPlaylist(c.Path);
        // Done rather than failed: a file that cannot be read is skipped and named, not an error
        // of the work.
        EXPECT_TRUE(outcome.Done());
        ASSERT_EQ(outcome.Skipped.size(), 1u);
        EXPECT_EQ(outcome.Skipped[0].Path, c.Path);
        EXPECT_FALSE(outcome.Skipped[0].Reason.empty());
    }
    EXPECT_EQ(player.Query("select count(*) from playlistTable where cFileName in ('missing.m3u', "
                           "'folder.m3u');"),
              "0\n");
    // The file is gone after a good import. Its entries stay, and gone.Entries is 1: Sam's one
    // entry plus none's zero.
    std::filesystem::remove(elsewhere + "Sam's.m3u");
    const TWorkOutcome gone = cat().ImportPlaylist(elsewhere + "Sam's.m3u");
    EXPECT_EQ(gone.Skipped.size(), 1u);
    EXPECT_EQ(Entries("Sam''s.m3u"), "It's.mp3\n");
    EXPECT_EQ(gone.Entries, 1);
    player.ExpectServicesIdle();
}

// Mix is imported first, so each case can show that a refused file leaves the existing list's two
// entries as they were.
TEST_P(M3uImport, OnlyARegularFileOfAtMostSixteenMegabytesIsImported) {
    WriteFileBytes(elsewhere + "Mix.m3u", "One.mp3\r\nTwo.mp3\r\n");
    ASSERT_TRUE(cat().ImportPlaylist(elsewhere + "Mix.m3u").Complete());
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
        const char* reason;
    } cases[] = {
        // A FIFO with no writer would hang the import; /dev/zero would grow memory without end.
        {"fifo", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, "not a regular file"},
        {"device", [](const std::string& p) { ASSERT_EQ(symlink("/dev/zero", p.c_str()), 0); },
         "not a regular file"},
        {"large",
         [](const std::string& p) {
             WriteFileBytes(p, "One.mp3\r\n");
             // truncate extends the file with zero bytes to one byte past the limit, so only its
             // size makes it refused.
             ASSERT_EQ(truncate(p.c_str(), platform::MaxTextFileBytes + 1), 0);
         },
         "larger than 16 MB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case left a FIFO or link at this path, and mkfifo and symlink both fail on
        // a path that exists.
        std::filesystem::remove(elsewhere + "Mix.m3u");
        c.make(elsewhere + "Mix.m3u");
        const TWorkOutcome outcome = cat().ImportPlaylist(elsewhere + "Mix.m3u");
        ASSERT_EQ(outcome.Skipped.size(), 1u);
        EXPECT_EQ(outcome.Skipped[0].Path, elsewhere + "Mix.m3u");
        EXPECT_EQ(outcome.Skipped[0].Reason, c.reason);
        EXPECT_EQ(Entries("Mix.m3u"), "One.mp3,Two.mp3\n");
    }
}

// Of the five files, A and E import, and C is read because its 10 << 20 = 10485760-byte line stays
// under the limit; that line names no song and is dropped. B is a FIFO and D is over the limit, so
// both are skipped.
TEST_P(M3uImport, ARebuildNamesTheFilesItCannotImportAndImportsTheOthers) {
    for (const char* name : {"One.mp3", "Two.mp3"}) WriteMp3(player.Song(name), Mp3Tags(name));
    WriteFileBytes(player.Song("A.m3u"), "One.mp3\r\n");
    ASSERT_EQ(mkfifo(player.Song("B.m3u").c_str(), 0600), 0);
    // One line of 10 MB, then an entry.
    WriteFileBytes(player.Song("C.m3u"), std::string(10 << 20, 'x') + "\r\nTwo.mp3\r\n");
    WriteFileBytes(player.Song("D.m3u"), "Two.mp3\r\nOne.mp3\r\n");
    ASSERT_EQ(truncate(player.Song("D.m3u").c_str(), platform::MaxTextFileBytes + 1), 0);
    WriteFileBytes(player.Song("E.m3u"), "Two.mp3\r\n");
    const TWorkOutcome outcome = cat().RebuildDatabase();
    EXPECT_TRUE(outcome.Done()) << outcome.Cause;
    EXPECT_EQ(player.Query("select cFileName from playlistTable order by cFileName;"),
              "A.m3u\nC.m3u\nE.m3u\n");
    EXPECT_EQ(Entries("A.m3u"), "One.mp3\n");
    EXPECT_EQ(Entries("C.m3u"), "Two.mp3\n");
    EXPECT_EQ(Entries("E.m3u"), "Two.mp3\n");
    std::vector<std::string> skipped;
    // Sorted so the check does not depend on the order the rebuild reached the files.
    for (const TFileProblem& p : outcome.Skipped) skipped.push_back(FileNamePart(p.Path) + ": " + p.Reason);
    std::sort(skipped.begin(), skipped.end());
    // The FIFO is never opened, so it cannot hang the rebuild; it is named.
    EXPECT_EQ(skipped,
              (std::vector<std::string>{std::string("B.m3u: ") + kNotRegularFileText,
                                        "D.m3u: larger than 16 MB; its play list is kept as it was"}));
    player.ExpectServicesIdle();
}

// The play list an M3U file made stays as it was (id, name, entries) when a
// rebuild cannot read the file, instead of being dropped for an import that
// never comes.
TEST_P(M3uImport, ARebuildKeepsThePlayListOfAnM3uFileItCannotRead) {
    // The list is first made by the rebuild importing Mix.m3u, then renamed, and its row is
    // captured before the file is spoiled.
    for (const char* name : {"One.mp3", "Two.mp3"}) WriteMp3(player.Song(name), Mp3Tags(name));
    WriteFileBytes(player.Song("Mix.m3u"), "Two.mp3\r\nOne.mp3\r\n");
    ASSERT_TRUE(cat().RebuildDatabase().Complete());
    std::string renamed = "Renamed Mix";
    ASSERT_TRUE(cat().CommitPlaylistRename(cat().Playlists.TopLevel(0), renamed).Done());
    const std::string before =
        player.Query("select iPlaylistId, cPlaylistName, cFileName, iDirId from playlistTable;");
    // The rename went into the file's name, which the rebuild imports again.
    const std::string file = player.Song("Renamed Mix.m3u");
    // Unreadable now: larger than the importer reads.
    WriteFileBytes(file, "One.mp3\r\n");
    ASSERT_EQ(truncate(file.c_str(), platform::MaxTextFileBytes + 1), 0);
    // The rebuild skips the oversized file. It keeps the old row and entries rather than dropping
    // them.
    const TWorkOutcome outcome = cat().RebuildDatabase();
    EXPECT_TRUE(outcome.Done()) << outcome.Cause;
    ASSERT_EQ(outcome.Skipped.size(), 1u);
    EXPECT_EQ(outcome.Skipped[0].Path, file);
    EXPECT_EQ(player.Query("select iPlaylistId, cPlaylistName, cFileName, iDirId from playlistTable;"),
              before);
    EXPECT_NE(before.find("|Renamed Mix|Renamed Mix.m3u|4"), std::string::npos) << before;
    EXPECT_EQ(Entries("Renamed Mix.m3u"), "Two.mp3,One.mp3\n");
}

TEST_P(M3uImport, WithoutADatabaseNothingIsImported) {
    // A folder where the database file should be, so opening the database fails.
    std::filesystem::remove(player.Db());
    std::filesystem::create_directory(player.Db());
    WriteFileBytes(elsewhere + "Mix.m3u", "One.mp3\r\n");
    const TWorkOutcome outcome = cat().ImportPlaylist(elsewhere + "Mix.m3u");
    EXPECT_FALSE(outcome.Complete());
    EXPECT_FALSE(outcome.Cause.empty());
    EXPECT_EQ(outcome.PlaylistsWritten, 0);
    EXPECT_EQ(outcome.EntriesWritten, 0);
    // Nothing was made in place of the database, and the lists in memory are unchanged.
    EXPECT_TRUE(std::filesystem::is_directory(player.Db()));
    // Still an empty folder: the failed import created nothing inside it.
    EXPECT_TRUE(std::filesystem::is_empty(player.Db()));
    EXPECT_EQ(cat().Playlists.TopLevelCount(), 0u);
    player.ExpectServicesIdle();
}

// Every test of the fixture runs once per engine, and the engine's name is added to the test name.
INSTANTIATE_TEST_SUITE_P(Engines, M3uImport,
                         ::testing::Values(TSqlEngineKind::Embedded, TSqlEngineKind::Shell),
                         [](const auto& engine) { return std::string(EngineName(engine.param)); });

}  // namespace
}  // namespace velmora::test
