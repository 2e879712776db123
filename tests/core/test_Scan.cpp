// Rebuild, refresh, adding one file, the directory monitor and the disk usage.
#include <gmock/gmock.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <stdexcept>

#include "CatalogueTestSupport.h"
#include "FileAccessGuard.h"
#include "audio/AudioFileCount.h"
#include "db/SqlEngine.h"
#include "db/TableHelpers.h"

namespace velmora::test {
namespace {

class Scan : public ::testing::TestWithParam<TSqlEngineKind> {
  protected:
    Scan() : player(GetParam()) {}
    TCatalogue& cat() { return *player.Catalogue; }
    void AddSongs(std::initializer_list<const char*> names) {
        for (const char* name : names) WriteMp3(player.Song(name), Mp3Tags(std::string("Title of ") + name));
    }
    // A catalogued a.mp3 and a monitor that has listed the folder once; the
    // refreshes the monitor starts after that count in refreshes.
    void StartMonitor() {
        player.CreateDatabase();
        AddSongs({"a.mp3"});
        cat().RefreshAll();
        player.Services.OnStatus = [this](const std::string& s) { refreshes += s == kRefreshStatus; };
        cat().PollAudioDirectory();
    }
    TPlayer player;
    int refreshes = 0;
};

TEST_P(Scan, RebuildCataloguesEverySongThenImportsThePlayListFiles) {
    AddSongs({"a.mp3", "b.mp3"});
    TDemoWma wma;
    wma.Title = "W";
    WriteWma(player.Song("w.wma"), wma);
    WriteFileBytes(player.Song("broken.wma"), "not an ASF file at all");
    WriteFileBytes(player.Song("Mix.m3u"), "b.mp3\r\nw.wma\r\n");
    std::filesystem::create_directory(player.Song("sub"));
    WriteMp3(player.Song("sub/deep.mp3"), Mp3Tags("Deep"));

    std::vector<std::string> statuses;
    player.Services.OnStatus = [&](const std::string& s) { statuses.push_back(s); };
    std::vector<size_t> progress;
    player.Services.OnProgress = [&](size_t done, size_t total) {
        progress.push_back(done);
        EXPECT_EQ(total, 4u);
    };
    const TWorkOutcome outcome = cat().RebuildDatabase();

    EXPECT_EQ(player.Query("select cFileName from songTable order by iSongId;"), "a.mp3\nb.mp3\nw.wma\n");
    // The damaged WMA file is passed over and named; the work itself is done.
    EXPECT_TRUE(outcome.Done()) << outcome.Cause;
    ASSERT_EQ(outcome.Skipped.size(), 1u);
    EXPECT_EQ(outcome.Skipped[0].Path, player.Song("broken.wma"));
    EXPECT_EQ(outcome.Songs, 3);
    EXPECT_EQ(outcome.SongsWritten, 3);
    EXPECT_EQ(outcome.Playlists, 1);
    EXPECT_EQ(outcome.Entries, 2);
    EXPECT_EQ(player.Query("select * from dirTable;"),
              "1|C:|-559030611\n2|_system|1\n3|media|2\n4|audio|3\n");
    std::vector<std::string> names = player.ListNames();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.mp3", "b.mp3", "w.wma"}));
    EXPECT_EQ(progress, (std::vector<size_t>{1, 2, 3, 4}));
    // The play list is stored, but the tree shows it only at the next play list refresh.
    EXPECT_EQ(player.Query("select iPlaylistId, cPlaylistName, cFileName, iDirId from playlistTable;"),
              "1|Mix|Mix.m3u|4\n");
    EXPECT_EQ(
        player.Query("select iOrderNr, cFileName from playsongTable join songTable using (iSongId) order by "
                     "iOrderNr;"),
        "1|b.mp3\n2|w.wma\n");
    // The tree shows the play list right after the rebuild.
    ASSERT_EQ(cat().Playlists.TopLevelCount(), 1u);
    EXPECT_EQ(cat().Playlists.TopLevel(0)->ChildCount(), 2u);
    EXPECT_EQ(statuses.front(), "Rebuilding Velmora Database.");
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), "Adding file:a.mp3"), 0);
    player.ExpectServicesIdle();
}

TEST_P(Scan, ARebuildNumbersSongsAndPlayListsInNameOrderWhateverTheListingOrder) {
    // Written last name first: a listing in creation order would be reversed.
    AddSongs({"h.mp3", "g.mp3", "f.mp3", "E.mp3", "d.mp3", "c.mp3", "b.mp3", "a.mp3"});
    for (const char* list : {"Z.m3u", "y.m3u", "X.m3u"}) WriteFileBytes(player.Song(list), "a.mp3\r\n");
    ASSERT_TRUE(cat().RebuildDatabase().Done());
    EXPECT_EQ(
        player.Query("select group_concat(cFileName, ' ') from (select cFileName from songTable order by "
                     "iSongId);"),
        "E.mp3 a.mp3 b.mp3 c.mp3 d.mp3 f.mp3 g.mp3 h.mp3\n");
    EXPECT_EQ(
        player.Query("select group_concat(cFileName, ' ') from (select cFileName from playlistTable order "
                     "by iPlaylistId);"),
        "X.m3u Z.m3u y.m3u\n");
}

TEST_P(Scan, ARebuildCarriesThePlayListsOfTheOldCatalogueOver) {
    AddSongs({"a.mp3", "b.mp3", "c.mp3"});
    WriteFileBytes(player.Song("Mix.m3u"), "b.mp3\r\n");
    WriteFileBytes(player.Song("Gone.m3u"), "a.mp3\r\n");
    ASSERT_TRUE(cat().RebuildDatabase().Complete());
    // Made in the program, in an order of its own, with a name holding "|".
    ASSERT_TRUE(cat().DropSongsOnTree(nullptr, {"c.mp3", "a.mp3", "b.mp3"}).Done());
    TPlaylistNode* made = cat().Playlists.TopLevel(cat().Playlists.TopLevelCount() - 1);
    std::string name = "Mine | yours";
    cat().CommitPlaylistRename(made, name);
    const std::string madeId = std::to_string(made->Data());

    // The M3U file changed, one play list's file and one song are gone.
    WriteFileBytes(player.Song("Mix.m3u"), "c.mp3\r\nb.mp3\r\n");
    std::filesystem::remove(player.Song("Gone.m3u"));
    std::filesystem::remove(player.Song("a.mp3"));
    const TWorkOutcome outcome = cat().RebuildDatabase();
    EXPECT_TRUE(outcome.Complete()) << outcome.Cause;

    // Entries by file name in their order; the ids of lists made in the program stay.
    EXPECT_EQ(player.Query("select cPlaylistName, cFileName from playlistTable order by cPlaylistName;"),
              "Gone|Gone.m3u\nMine | yours|\nMix|Mix.m3u\n");
    auto entries = [&](const std::string& where) {
        return player.Query(
            "select s.cFileName from playlistTable p join playsongTable e using (iPlaylistId) "
            "join songTable s using (iSongId) where " +
            where + " order by e.iOrderNr;");
    };
    EXPECT_EQ(entries("p.iPlaylistId = " + madeId), "c.mp3\nb.mp3\n");
    EXPECT_EQ(entries("p.cFileName = 'Mix.m3u'"), "c.mp3\nb.mp3\n");  // read from its file again
    EXPECT_EQ(entries("p.cFileName = 'Gone.m3u'"), "");               // its only song is gone
    EXPECT_EQ(outcome.Playlists, 3);
    EXPECT_EQ(outcome.Entries, 4);
    EXPECT_EQ(cat().Playlists.TopLevelCount(), 3u);
}

TEST_P(Scan, ARebuildOverADamagedDatabaseStartsAfresh) {
    AddSongs({"a.mp3"});
    WriteFileBytes(player.Db(), std::string(4096, 'x'));
    const TWorkOutcome outcome = cat().RebuildDatabase();
    EXPECT_TRUE(outcome.Complete()) << outcome.Cause;
    EXPECT_EQ(player.Count("songTable"), 1);
    EXPECT_EQ(player.Count("playlistTable"), 0);
}

TEST_P(Scan, ARefreshAfterARebuildReadsNoTagAgain) {
    AddSongs({"a.mp3", "b.mp3", "c.mp3"});
    TDemoWma wma;
    WriteWma(player.Song("w.wma"), wma);
    const int64_t before = AudioFileLoadCount();
    cat().RebuildDatabase();
    EXPECT_EQ(AudioFileLoadCount() - before, 4);

    const int64_t afterRebuild = AudioFileLoadCount();
    cat().RefreshAll();
    EXPECT_EQ(AudioFileLoadCount(), afterRebuild);
    EXPECT_EQ(player.Count("songTable"), 4);
    EXPECT_EQ(cat().SongList.RowCount(), 4u);

    // A new file: only it is read.
    AddSongs({"d.mp3"});
    cat().RefreshAll();
    EXPECT_EQ(AudioFileLoadCount() - afterRebuild, 1);
    EXPECT_EQ(player.Count("songTable"), 5);
    player.ExpectServicesIdle();
}

TEST_P(Scan, ARefreshRemovesWhatIsGoneAndShowsWhatIsCataloguedButNotListed) {
    AddSongs({"a.mp3", "b.mp3", "c.mp3"});
    cat().RebuildDatabase();
    std::filesystem::remove(player.Song("b.mp3"));
    cat().RefreshAll();
    EXPECT_EQ(player.SortedListNames(), (std::vector<std::string>{"a.mp3", "c.mp3"}));
    EXPECT_EQ(player.Query("select cFileName from songTable order by cFileName;"), "a.mp3\nc.mp3\n");

    // A fresh window over the same database: every song shown from its row, no
    // file read, no second row.
    TPlainCatalogueHost services(player.AudioDir);
    TCatalogue fresh(services, GetParam());
    const int64_t before = AudioFileLoadCount();
    fresh.RefreshAll();
    EXPECT_EQ(AudioFileLoadCount() - before, 0);
    EXPECT_EQ(fresh.SongList.RowCount(), 2u);
    EXPECT_EQ(player.Count("songTable"), 2);
}

TEST_P(Scan, ANameStoredTwiceGetsNoFurtherRow) {
    AddSongs({"a.mp3", "b.mp3"});
    cat().RebuildDatabase();
    player.Query(
        "insert into songTable select (select max(iSongId) + 1 from songTable), cSongTitle, iArtistId, "
        "iAlbumId, iTrackNr, iTrackLength, iNrPlayed, cFileName, iDirId, iYear, iGenreId, iBitRate, "
        "iSampleRate, iFileSize, iMediaType from songTable where cFileName = 'a.mp3';");
    ASSERT_EQ(player.Count("songTable"), 3);

    // Shown already, not yet shown (a fresh window), and added on its own as a drop does.
    cat().RefreshAll();
    cat().RefreshAll();
    TPlainCatalogueHost services(player.AudioDir);
    TCatalogue fresh(services, GetParam());
    fresh.RefreshAll();
    fresh.AddSongFile(player.Song("a.mp3"));
    EXPECT_EQ(player.Count("songTable"), 3);
    EXPECT_EQ(cat().SongList.CountFileName("a.mp3"), 1u);
    EXPECT_EQ(fresh.SongList.CountFileName("a.mp3"), 1u);
}

TEST_P(Scan, AFileRenamedForItsAccentsKeepsItsRow) {
    player.CreateDatabase();
    WriteMp3(player.Song("\u00c7a Va.mp3"), Mp3Tags("\u00c7a Va"));
    cat().RefreshAll();
    EXPECT_TRUE(Exists(player.Song("Ca Va.mp3")));
    EXPECT_EQ(player.ListNames(), std::vector<std::string>{"Ca Va.mp3"});
    EXPECT_EQ(player.Query("select cFileName, cSongTitle from songTable;"), "Ca Va.mp3|Ca Va\n");
    cat().RefreshAll();
    EXPECT_EQ(player.Count("songTable"), 1);
    EXPECT_EQ(cat().SongList.RowCount(), 1u);
}

TEST_P(Scan, AFileRenamedOnlyInLetterCaseLosesItsOldRowAtTheNextRefresh) {
    AddSongs({"Song.mp3", "other.mp3"});
    cat().RebuildDatabase();
    cat().DropSongsOnTree(nullptr, {"other.mp3"});
    std::filesystem::rename(player.Song("Song.mp3"), player.Song("SONG.MP3"));
    cat().RefreshAll();
    EXPECT_EQ(player.SortedListNames(), (std::vector<std::string>{"SONG.MP3", "other.mp3"}));
    EXPECT_EQ(player.Query("select cFileName from songTable order by cFileName;"), "SONG.MP3\nother.mp3\n");
    EXPECT_EQ(player.Count("playsongTable"), 1);
    // A fresh start shows the same.
    TPlainCatalogueHost services(player.AudioDir);
    TCatalogue fresh(services, GetParam());
    fresh.RefreshAll();
    EXPECT_EQ(fresh.SongList.RowCount(), 2u);
    EXPECT_EQ(fresh.SongList.CountFileName("Song.mp3"), 0u);
}

TEST_P(Scan, ANewSongOfAnArtistMyDbHoldsInWindows1252GetsThatArtistsRow) {
    // MyDb as a player holds it: the artist's name in Windows-1252 bytes, with a
    // song of hers, written by Debian's sqlite3 shell.
    player.CreateDatabase();
    WriteMp3(player.Song("Hyper.mp3"), Mp3Tags("Hyper", "Bj\u00f8rk"));
    std::string output, errors;
    TShellSqlEngine shell("/usr/bin/sqlite3");
    ASSERT_TRUE(shell.Run(player.Db(),
                          "insert into artistTable values(5, cast(X'426AF8726B' as text));\n"
                          "insert into songTable values(1, 'Hyper', 5, 1, 1, 2, 0, 'Hyper.mp3', 4, 2001, 1, "
                          "64000, 44100, 0, 1);\n",
                          output, errors))
        << errors;
    WriteMp3(player.Song("Joga.mp3"), Mp3Tags("Joga", "Bj\u00f8rk"));
    cat().RefreshAll();
    EXPECT_EQ(player.Query("select cFileName, iArtistId from songTable order by cFileName;"),
              "Hyper.mp3|5\nJoga.mp3|5\n");
    EXPECT_EQ(player.Query("select iArtistId, hex(cArtistName) from artistTable;"), "5|426AF8726B\n");
    EXPECT_EQ(cat().SongList.SubItem(*cat().SongList.RowOfFileName("Joga.mp3"), SubArtist), "Bj\u00f8rk");
    // Titles go in the same way.
    EXPECT_EQ(player.Query("select hex(cSongTitle) from songTable where cFileName = 'Joga.mp3';"),
              "4A6F6761\n");
}

TEST_P(Scan, ASongNamedInAnotherScriptGetsItsLatinNameNeverReplacingAnother) {
    // "Ω" is no letter of Windows-1252, nor does stripping accents remove it:
    // MyDb would hold "?mega.mp3", a name the player could never find.
    const std::string name = "\u03a9mega.mp3";
    for (const std::string what : {"drop", "refresh", "rebuild"}) {
        SCOPED_TRACE(what);
        TPlayer fresh(GetParam());
        fresh.CreateDatabase();
        TTempDir elsewhere;
        const std::string source = what == "drop" ? elsewhere.Path() + "/" + name : fresh.Song(name);
        WriteMp3(source, Mp3Tags("Omega"));
        TCatalogue& catalogue = *fresh.Catalogue;
        const TWorkOutcome outcome = what == "drop"      ? catalogue.ImportDroppedPaths({source})
                                     : what == "refresh" ? catalogue.RefreshAll()
                                                         : catalogue.RebuildDatabase();
        EXPECT_TRUE(outcome.Complete()) << outcome.Cause;
        ASSERT_EQ(outcome.RenamedSongs.size(), 1u);
        EXPECT_EQ(outcome.RenamedSongs[0].Source, source);
        EXPECT_EQ(outcome.RenamedSongs[0].PlayerName, "Omega.mp3");
        EXPECT_EQ(fresh.Query("select cFileName, cSongTitle from songTable;"), "Omega.mp3|Omega\n");
        EXPECT_EQ(catalogue.SongList.CountFileName("Omega.mp3"), 1u);
        EXPECT_TRUE(Exists(fresh.Song("Omega.mp3")));
        EXPECT_FALSE(Exists(fresh.Song(name)));
    }
    // A rebuild whose Latin name is taken by another song numbers it.
    TPlayer clash(GetParam());
    clash.CreateDatabase();
    WriteMp3(clash.Song("Kino.mp3"), Mp3Tags("Latin"));
    WriteMp3(clash.Song("\u041a\u0438\u043d\u043e.mp3"), Mp3Tags("Cyrillic"));
    const TWorkOutcome rebuilt = clash.Catalogue->RebuildDatabase();
    EXPECT_TRUE(rebuilt.Complete()) << rebuilt.Cause;
    EXPECT_EQ(clash.Query("select cFileName, cSongTitle from songTable order by cSongTitle;"),
              "Kino (2).mp3|Cyrillic\nKino.mp3|Latin\n");
}

// A script's line ends turn CR LF into LF: a file name holding CR LF would be
// stored as another name, and every refresh would add one more row for it.
TEST_P(Scan, ASongWhoseNameHoldsCrLfIsNamedAndNeverGetsARow) {
    const std::string name = "two\r\nlines.mp3";
    WriteMp3(player.Song(name), Mp3Tags("Two lines"));
    WriteMp3(player.Song("ok.mp3"), Mp3Tags("Ok"));
    ASSERT_TRUE(cat().RebuildDatabase().Done());
    for (int refresh = 0; refresh < 3; ++refresh) {
        const TWorkOutcome outcome = refresh == 0 ? cat().RebuildDatabase() : cat().RefreshAll();
        ASSERT_EQ(outcome.Skipped.size(), 1u) << refresh;
        EXPECT_EQ(FileNamePart(outcome.Skipped[0].Path), name);
        EXPECT_EQ(outcome.Skipped[0].Reason, kNameOutsideCodePage);
        EXPECT_EQ(player.Count("songTable"), 1) << refresh;
        EXPECT_EQ(cat().SongList.CountFileName(name), 0u);
    }
    EXPECT_TRUE(Exists(player.Song(name)));
}

// Names that look like songs or play lists but are no regular files are named
// in the outcome, never passed over without a word.
TEST_P(Scan, AFifoAFolderOrADanglingLinkNamedLikeASongOrPlayListIsNamed) {
    WriteMp3(player.Song("ok.mp3"), Mp3Tags("Ok"));
    ASSERT_EQ(mkfifo(player.Song("fifo.mp3").c_str(), 0600), 0);
    std::filesystem::create_directory(player.Song("folder.m3u"));
    std::filesystem::create_symlink(player.Song("nowhere"), player.Song("gone.wma"));
    auto named = [&](const TWorkOutcome& outcome) {
        std::vector<std::string> names;
        for (const TFileProblem& problem : outcome.Skipped) {
            EXPECT_EQ(problem.Reason, kNotRegularFileText) << problem.Path;
            names.push_back(FileNamePart(problem.Path));
        }
        std::sort(names.begin(), names.end());
        return names;
    };
    const TWorkOutcome rebuild = cat().RebuildDatabase();
    EXPECT_TRUE(rebuild.Done()) << rebuild.Cause;
    EXPECT_EQ(named(rebuild), (std::vector<std::string>{"fifo.mp3", "folder.m3u", "gone.wma"}));
    const TWorkOutcome refresh = cat().RefreshAll();
    EXPECT_TRUE(refresh.Done()) << refresh.Cause;
    EXPECT_EQ(named(refresh), (std::vector<std::string>{"fifo.mp3", "gone.wma"}));
    EXPECT_EQ(player.Query("select cFileName from songTable;"), "ok.mp3\n");
}

TEST_P(Scan, AFreshStartShowsFromMyDbTheRowsAFullReadShows) {
    namespace fs = std::filesystem;
    // Every audio fixture made by real tools (ID3v1, ID3v2.2/2.3/2.4, UTF-16,
    // VBR, MPEG-2, WMA), and songs written here with blanks, "|", quotes,
    // accents, line ends, no tag at all, and no frame.
    for (const auto& entry : fs::directory_iterator(VELMORA_FIXTURES_DIR "/audio")) {
        const std::string ext = entry.path().extension().string();
        if (ext == ".mp3" || ext == ".wma") fs::copy_file(entry.path(), player.Song(entry.path().filename()));
    }
    WriteMp3(player.Song("bar.mp3"), Mp3Tags("A|B\r\nC", "It's", "  Spaced  ", 255, "1999", 200));
    WriteMp3(player.Song("accents.mp3"), Mp3Tags("Cr\u00e8me", "Zo\u00eb", "\u00c9t\u00e9"));
    // Texts MyDb holds only in part ("?" for what Windows-1252 lacks), a "?" of
    // the tag's own, and Windows-1252's own characters beyond Latin-1.
    TDemoWma beyond;
    beyond.Title = "\u4e2d\u6587 \u03a9";
    beyond.Artist = "\u00d8ystein \u2013 \u201cLive\u201d";
    WriteWma(player.Song("beyond.wma"), beyond);
    WriteMp3(player.Song("question.mp3"), Mp3Tags("Who Are You?"));
    TDemoMp3 untagged;
    untagged.WithTag = false;
    untagged.BitRateKbps = 320;
    untagged.SampleRate = 48000;
    WriteMp3(player.Song("untagged.mp3"), untagged);
    WriteFileBytes(player.Song("noframe.mp3"), std::string(3000, 'x'));
    TDemoWma wma;
    wma.Title = "W|1";
    wma.Artist = "\u00c4rtist";
    wma.Track = "7/12";
    wma.Year = "2020";
    wma.Genre = "Jazz";
    WriteWma(player.Song("w.wma"), wma);

    cat().RebuildDatabase();  // every file read
    auto rows = [](const TSongListModel& list) {
        std::vector<std::vector<std::string>> all;
        for (size_t r = 0; r < list.RowCount(); ++r) all.push_back(list.Row(r).SubItems);
        std::sort(all.begin(), all.end());
        return all;
    };
    const auto fullRead = rows(cat().SongList);
    ASSERT_GE(fullRead.size(), 20u);

    TPlainCatalogueHost services(player.AudioDir);
    TCatalogue fresh(services, GetParam());
    const int64_t before = AudioFileLoadCount();
    fresh.RefreshAll();
    // Only two files are read: MyDb holds bar.mp3's title's CR LF as LF, and the
    // "?" in question.mp3's title may stand for a character MyDb could not hold,
    // so those rows cannot give the titles back exactly. The titles of
    // beyond.wma and the fixture's "Ōsaka Night" (ffmpeg_id3v23_utf16_and_id3v1.mp3)
    // are stored in Latin letters, as they are read.
    EXPECT_EQ(AudioFileLoadCount() - before, 2);
    EXPECT_EQ(rows(fresh.SongList), fullRead);
    EXPECT_EQ(player.Query("select iBitRate, iSampleRate from songTable where cFileName = 'noframe.mp3';"),
              "0|0\n");
}

TEST_P(Scan, ARowMyDbCannotGiveBackWholeIsReadFromTheFile) {
    AddSongs({"a.mp3", "b.mp3"});
    cat().RebuildDatabase();
    // The artist row of b.mp3 is gone: its name cannot be shown from MyDb.
    player.Query(
        "delete from artistTable; insert into artistTable values(1, 'Artist');"
        "update songTable set iArtistId = 9 where cFileName = 'b.mp3';");
    TPlainCatalogueHost services(player.AudioDir);
    TCatalogue fresh(services, GetParam());
    const int64_t before = AudioFileLoadCount();
    fresh.RefreshAll();
    EXPECT_EQ(AudioFileLoadCount() - before, 1);
    EXPECT_EQ(fresh.SongList.SubItem(*fresh.SongList.RowOfFileName("b.mp3"), SubArtist), "Artist");
}

TEST_P(Scan, ARefreshReadsAgainAFileWhoseSizeIsNotTheStoredOne) {
    AddSongs({"a.mp3", "b.mp3"});
    cat().RebuildDatabase();
    cat().DropSongsOnTree(nullptr, {"b.mp3", "a.mp3"});
    const std::string id = player.Query("select iSongId from songTable where cFileName = 'a.mp3';");
    // Rewritten in place with other tags and another length (a copy finishing,
    // or a tag editor): the size differs from iFileSize.
    TDemoMp3 longer = Mp3Tags("New Title", "New Artist");
    longer.Seconds = 5;
    WriteMp3(player.Song("a.mp3"), longer);
    const int64_t before = AudioFileLoadCount();
    cat().RefreshAll();
    EXPECT_EQ(AudioFileLoadCount() - before, 1);
    EXPECT_EQ(
        player.Query("select iSongId, cSongTitle, iTrackLength, iFileSize from songTable where cFileName = "
                     "'a.mp3';"),
        id.substr(0, id.size() - 1) + "|New Title|5|" + std::to_string(FileSizeByName(player.Song("a.mp3"))) +
            "\n");
    EXPECT_EQ(player.Count("songTable"), 2);
    EXPECT_EQ(
        player.Query("select group_concat(cFileName) from (select s.cFileName from playsongTable e join "
                     "songTable s using (iSongId) order by e.iOrderNr);"),
        "b.mp3,a.mp3\n");
    const size_t row = *cat().SongList.RowOfFileName("a.mp3");
    EXPECT_EQ(cat().SongList.SubItem(row, SubTitle), "New Title");
    EXPECT_EQ(cat().SongList.SubItem(row, SubArtist), "New Artist");
    EXPECT_EQ(cat().SongList.RowCount(), 2u);
    // Nothing changed since: nothing read.
    cat().RefreshAll();
    EXPECT_EQ(AudioFileLoadCount() - before, 1);
    player.ExpectServicesIdle();
}

TEST_P(Scan, AddingNestsItsStatusAndBusyLevelInsideTheRefresh) {
    player.CreateDatabase();
    AddSongs({"a.mp3"});
    std::vector<std::string> stackAtAdd;
    int busyAtAdd = 0, workAtAdd = 0;
    player.Services.OnStatus = [&](const std::string& s) {
        if (s.rfind("Adding file:", 0) == 0) {
            stackAtAdd = player.Services.StatusStack;
            busyAtAdd = player.Services.BusyCount;
            workAtAdd = player.Services.WorkCount;
        }
    };
    cat().RefreshAll();
    EXPECT_EQ(stackAtAdd, (std::vector<std::string>{"Updating MP3 player.", "Adding file:a.mp3"}));
    EXPECT_EQ(busyAtAdd, 2);
    EXPECT_EQ(workAtAdd, 1);
    player.ExpectServicesIdle();
}

TEST_P(Scan, GuardsRestoreEverythingWhenAnOperationEndsWithAnError) {
    player.CreateDatabase();
    AddSongs({"a.mp3", "b.mp3"});
    int calls = 0;
    player.Services.OnProcessPendingEvents = [&] {
        if (++calls == 6) throw std::runtime_error("stop");
    };
    EXPECT_THROW(cat().RefreshAll(), std::runtime_error);
    player.ExpectServicesIdle();
    calls = 0;
    EXPECT_THROW(cat().RebuildDatabase(), std::runtime_error);
    player.ExpectServicesIdle();
}

TEST_P(Scan, WithoutAnAudioDirectoryARefreshEmptiesTheListAndKeepsTheDiskUsage) {
    AddSongs({"a.mp3"});
    cat().RebuildDatabase();
    player.Services.ShowDiskUsage("Disk usage");
    player.Services.AudioDir.clear();
    cat().RefreshAll();
    EXPECT_EQ(cat().SongList.RowCount(), 0u);
    EXPECT_EQ(player.Services.DiskUsage, "Disk usage");
    player.ExpectServicesIdle();
}

TEST_P(Scan, TheMonitorRefreshesOnlyWhenTheListingChanged) {
    player.CreateDatabase();
    player.Services.OnStatus = [&](const std::string& s) { refreshes += s == "Updating MP3 player."; };

    cat().PollAudioDirectory();  // no song files: nothing recorded
    EXPECT_EQ(cat().LastListing, "");
    AddSongs({"a.mp3"});
    cat().PollAudioDirectory();  // the first listing is only recorded
    EXPECT_EQ(cat().LastListing, player.Song("a.mp3") + "\r\n");
    EXPECT_EQ(refreshes, 0);
    cat().PollAudioDirectory();
    EXPECT_EQ(refreshes, 0);

    AddSongs({"b.mp3"});
    player.Services.WorkCount = 1;  // work under way: the tick does nothing
    cat().PollAudioDirectory();
    EXPECT_EQ(refreshes, 0);
    player.Services.WorkCount = 0;
    cat().PollAudioDirectory();  // b.mp3 is new: it waits a tick
    EXPECT_EQ(refreshes, 0);
    cat().PollAudioDirectory();
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(cat().SongList.RowCount(), 2u);
    cat().PollAudioDirectory();
    EXPECT_EQ(refreshes, 1);

    std::filesystem::remove(player.Song("a.mp3"));
    cat().PollAudioDirectory();
    EXPECT_EQ(refreshes, 2);
    EXPECT_EQ(player.ListNames(), std::vector<std::string>{"b.mp3"});

    player.Services.AudioDir = player.Song("missing");
    cat().PollAudioDirectory();
    EXPECT_EQ(refreshes, 2);
}

TEST_P(Scan, AFolderThatCannotBeListedWholeStopsTheWorkAndNothingIsRemoved) {
    struct Case {
        const char* name;
        std::function<TWorkOutcome(TCatalogue&)> work;
    } cases[] = {
        {"refresh", [](TCatalogue& c) { return c.RefreshAll(); }},
        {"rebuild", [](TCatalogue& c) { return c.RebuildDatabase(); }},
        {"deletion", [](TCatalogue& c) { return c.DeleteSongs({}); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TPlayer fresh(GetParam());
        for (const char* name : {"a.mp3", "b.mp3"}) WriteMp3(fresh.Song(name), Mp3Tags(name));
        WriteWma(fresh.Song("c.wma"), TDemoWma());
        WriteFileBytes(fresh.Song("Mix.m3u"), "a.mp3\r\nb.mp3\r\nc.wma\r\n");
        fresh.Catalogue->RebuildDatabase();
        fresh.Catalogue->RefreshPlaylists();
        ASSERT_EQ(fresh.Count("playsongTable"), 3);
        const std::string before = fresh.Query("select * from songTable order by iSongId;");
        // The folder can still be passed through (MyDb opens) but no longer listed,
        // as when reading it fails part-way.
        ASSERT_EQ(chmod(fresh.AudioDir.c_str(), 0311), 0);
        TWorkOutcome outcome;
        {
            velmora::testing::FileAccessGuard unprivileged;
            outcome = c.work(*fresh.Catalogue);
        }
        ASSERT_EQ(chmod(fresh.AudioDir.c_str(), 0755), 0);
        EXPECT_EQ(outcome.State, TWorkOutcome::TState::Failed);
        // The player lock (taken on the folder) or the listing fails first,
        // depending on the work; either way the folder is named.
        EXPECT_THAT(outcome.Cause, ::testing::HasSubstr(fresh.AudioDir));
        EXPECT_EQ(fresh.Query("select * from songTable order by iSongId;"), before);
        EXPECT_EQ(fresh.Count("playsongTable"), 3);
        EXPECT_EQ(fresh.SortedListNames(), (std::vector<std::string>{"a.mp3", "b.mp3", "c.wma"}));
        fresh.ExpectServicesIdle();
    }
}

TEST_P(Scan, TheMonitorCataloguesANewFileOnlyOnceItsSizeStaysTheSame) {
    StartMonitor();
    // A file manager copies b.mp3 in pieces, one per tick.
    const std::string whole = SilentMp3Bytes(Mp3Tags("B"));
    const size_t piece = whole.size() / 3;
    for (size_t written = piece; written < whole.size(); written += piece) {
        WriteFileBytes(player.Song("b.mp3"), whole.substr(0, written));
        cat().PollAudioDirectory();
        EXPECT_EQ(refreshes, 0) << written;
    }
    WriteFileBytes(player.Song("b.mp3"), whole);
    cat().PollAudioDirectory();
    EXPECT_EQ(refreshes, 0);
    cat().PollAudioDirectory();  // the same size as a tick ago
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(player.Query("select cSongTitle, iFileSize from songTable where cFileName = 'b.mp3';"),
              "B|" + std::to_string(whole.size()) + "\n");
}

TEST_P(Scan, TheMonitorTakesNoFailedListingForAChange) {
    StartMonitor();
    ASSERT_EQ(chmod(player.AudioDir.c_str(), 0311), 0);
    {
        velmora::testing::FileAccessGuard unprivileged;
        cat().PollAudioDirectory();
    }
    ASSERT_EQ(chmod(player.AudioDir.c_str(), 0755), 0);
    cat().PollAudioDirectory();
    EXPECT_EQ(refreshes, 0);
    EXPECT_EQ(player.ListNames(), (std::vector<std::string>{"a.mp3"}));
}

TEST_P(Scan, TheRefreshShowsTheDiskUsage) {
    player.CreateDatabase();
    cat().RefreshAll();
    EXPECT_THAT(player.Services.DiskUsage,
                ::testing::MatchesRegex("Player [0-9]+% Full\\. [0-9]+ Megs Remaining"));
}

INSTANTIATE_TEST_SUITE_P(Engines, Scan, ::testing::Values(TSqlEngineKind::Embedded, TSqlEngineKind::Shell),
                         [](const auto& engine) { return std::string(EngineName(engine.param)); });

// Counts the runs of the embedded engine.
class TCountingEngine : public TEmbeddedSqlEngine {
  public:
    explicit TCountingEngine(int& runs) : runs_(runs) {}
    bool Run(const std::string& db, const std::string& script, std::string& output,
             std::string& error) override {
        ++runs_;
        return TEmbeddedSqlEngine::Run(db, script, output, error);
    }
    // Queries read row by row and rows written with bound values are runs too.
    bool RunRows(const std::string& db, const std::string& script, const TRowSink& onRow,
                 std::string& error) override {
        ++runs_;
        return TEmbeddedSqlEngine::RunRows(db, script, onRow, error);
    }
    TBoundRun RunBound(const std::string& db, const TSqlStatement& statement, std::string& error) override {
        ++runs_;
        return TEmbeddedSqlEngine::RunBound(db, statement, error);
    }

  private:
    int& runs_;
};

TEST(RefreshCost, NothingChangedCostsAFewQueriesWhateverTheNumberOfSongs) {
    TTempDir root;
    const std::string audioDir = root.Path();
    for (int i = 0; i < 40; ++i) WriteMp3(audioDir + "/s" + std::to_string(i) + ".mp3", Mp3Tags("S"));
    WriteFileBytes(audioDir + "/list.m3u", "s1.mp3\r\ns2.mp3\r\ns3.mp3\r\n");
    TPlainCatalogueHost services(audioDir);
    int runs = 0;
    TCatalogue cat(services, std::make_unique<TCountingEngine>(runs));
    cat.RebuildDatabase();
    const int64_t reads = AudioFileLoadCount();
    runs = 0;
    cat.RefreshAll();
    // The stored songs (1), the purge's clean-up (1: every row names a listed file,
    // so none is compared with the listing), the counts (1), the play lists (1 + 1
    // per play list).
    EXPECT_EQ(runs, 5);
    EXPECT_EQ(AudioFileLoadCount(), reads);
    EXPECT_EQ(cat.SongList.RowCount(), 40u);
    ASSERT_EQ(cat.Playlists.TopLevelCount(), 1u);
    EXPECT_EQ(cat.Playlists.TopLevel(0)->ChildCount(), 3u);
}

TEST(RebuildCost, TheNameTablesAndTheLargestSongIdAreReadOncePerRebuild) {
    TTempDir root;
    const std::string audioDir = root.Path();
    const char* artists[] = {"Blue Harbor", "blue harbor", "Red Sky", "\xc3\x89t\xc3\xa9"};
    for (int i = 0; i < 40; ++i)
        WriteMp3(audioDir + "/s" + std::to_string(i) + ".mp3",
                 Mp3Tags("S" + std::to_string(i), artists[i % 4], "Album " + std::to_string(i % 3)));
    TPlainCatalogueHost services(audioDir);
    int runs = 0;
    TCatalogue cat(services, std::make_unique<TCountingEngine>(runs));
    cat.RebuildDatabase();
    // One insert per song; per name table one read, one max() and one insert per
    // new name; the new database and the play list refresh a few more. Each
    // lookup asked MyDb once or three times before.
    EXPECT_LE(runs, 40 + 25);
    EXPECT_EQ(QueryNumber(audioDir + "/MyDb", "select count(*) from artistTable;"), 3);
    EXPECT_EQ(QueryNumber(audioDir + "/MyDb", "select count(*) from albumTable;"), 3);
    EXPECT_EQ(
        test::Query(audioDir + "/MyDb",
                    "select group_concat(iSongId) from (select iSongId from songTable order by iSongId);"),
        "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31,32,33,34,35,36,"
        "37,38,39,40\n");
    EXPECT_EQ(test::Query(audioDir + "/MyDb", "select count(distinct iArtistId) from songTable;"), "3\n");
}

TEST(DiskUsageText, RoundsHalvesToEvenAndTakesFailedQueriesAsMinusOne) {
    struct Case {
        int64_t free, total;
        const char* expected;
    } cases[] = {
        {32000000, 128000000, "Player 75% Full. 32 Megs Remaining"},
        {375000, 1000000, "Player 62% Full. 0 Megs Remaining"},     // 62.5 %
        {365000, 1000000, "Player 64% Full. 0 Megs Remaining"},     // 63.5 %
        {2500000, 100000000, "Player 98% Full. 2 Megs Remaining"},  // 2.5 megs
        {3500000, 100000000, "Player 96% Full. 4 Megs Remaining"},  // 96.5 %, 3.5 megs
        {-1, -1, "Player 0% Full. 0 Megs Remaining"},
        {0, 5000000000000LL, "Player 100% Full. 0 Megs Remaining"},
    };
    for (const auto& c : cases) {
        auto text = DiskUsageText(c.free, c.total);
        ASSERT_TRUE(text) << c.expected;
        EXPECT_EQ(*text, c.expected);
    }
    EXPECT_FALSE(DiskUsageText(100, 0));
}

}  // namespace
}  // namespace velmora::test
