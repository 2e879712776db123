// Play lists written out as M3U files, and read back by the import.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <utility>

#include "CatalogueTestSupport.h"
#include "core/M3uFile.h"
#include "text/TextCodec.h"

namespace velmora::test {
namespace {

namespace fs = std::filesystem;

// A play list as the tree shows it: its name and its entries in order.
using TListShown = std::pair<std::string, std::vector<std::string>>;

std::vector<TListShown> ListsShown(TCatalogue& catalogue) {
    catalogue.RefreshPlaylists();
    std::vector<TListShown> lists;
    for (size_t p = 0; p < catalogue.Playlists.TopLevelCount(); ++p) {
        const TPlaylistNode* node = catalogue.Playlists.TopLevel(p);
        TListShown list{node->Label(), {}};
        for (size_t c = 0; c < node->ChildCount(); ++c) list.second.push_back(node->Child(c)->Label());
        lists.push_back(std::move(list));
    }
    return lists;
}

// Stores a play list through the tree, as a drop in the window does.
void MakeList(TCatalogue& catalogue, const std::string& name, const std::vector<std::string>& entries) {
    TPlaylistNode* node = catalogue.Playlists.AddTopLevel(name, 0);
    for (const std::string& entry : entries) catalogue.Playlists.AddChild(node, entry);
    ASSERT_TRUE(catalogue.SavePlaylist(node).Done());
}

class M3uExport : public ::testing::TestWithParam<TSqlEngineKind> {
  protected:
    M3uExport() : player(GetParam()) {}
    void SetUp() override {
        // The catalogue strips accents from tags; "¡" stays, a Windows-1252 letter.
        WriteMp3(player.Song("Harbor.mp3"), Mp3Tags("¡Hola!", "Blue Harbor"));
        TDemoMp3 untitled = Mp3Tags("", "");
        untitled.Seconds = 3;
        WriteMp3(player.Song("Untitled.mp3"), untitled);
        ASSERT_TRUE(cat().RebuildDatabase().Complete());
    }
    TCatalogue& cat() { return *player.Catalogue; }
    TPlayer player;
    TTempDir outside;
};

// Each case exports the one list "Crème" into another folder, and the expected bytes show the
// rules. Beside the songs, the entries are bare file names. On the player's root they are paths
// from the root. Elsewhere they are absolute. The encoding picks the extension (.m3u or .m3u8) and
// the bytes of "¡": one byte \xA1 in Windows-1252, UTF-8 otherwise. Every line ends in CRLF, and
// the repeated Harbor.mp3 is written twice.
TEST_P(M3uExport, TheFileNamesEachEntryWithItsInfoAndAPathFromItsFolder) {
    MakeList(cat(), "Crème", {"Harbor.mp3", "Untitled.mp3", "Harbor.mp3"});
    struct TCase {
        const char* What;
        std::string Folder;
        TM3uEncoding Encoding;
        std::string FileName;
        std::string Bytes;
    } cases[] = {
        {"beside the songs, Windows-1252", player.AudioDir, TM3uEncoding::Windows1252, "Crème.m3u",
         "#EXTM3U\r\n#EXTINF:2,Blue Harbor - "
         "\xA1Hola!\r\nHarbor.mp3\r\n#EXTINF:3,Untitled.mp3\r\nUntitled.mp3\r\n"
         "#EXTINF:2,Blue Harbor - \xA1Hola!\r\nHarbor.mp3\r\n"},
        {"on the player's root, UTF-8", player.Root.Path(), TM3uEncoding::Utf8, "Crème.m3u8",
         "#EXTM3U\r\n#EXTINF:2,Blue Harbor - "
         "¡Hola!\r\n_system/media/audio/Harbor.mp3\r\n#EXTINF:3,Untitled.mp3\r\n"
         "_system/media/audio/Untitled.mp3\r\n#EXTINF:2,Blue Harbor - ¡Hola!\r\n"
         "_system/media/audio/Harbor.mp3\r\n"},
        {"elsewhere: absolute paths", outside.Path(), TM3uEncoding::Windows1252, "Crème.m3u",
         "#EXTM3U\r\n#EXTINF:2,Blue Harbor - \xA1Hola!\r\n" + player.Song("Harbor.mp3") +
             "\r\n#EXTINF:3,Untitled.mp3\r\n" + player.Song("Untitled.mp3") +
             "\r\n#EXTINF:2,Blue Harbor - \xA1Hola!\r\n" + player.Song("Harbor.mp3") + "\r\n"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        const TExportOutcome outcome = cat().ExportPlaylists(c.Folder, c.Encoding);
        ASSERT_TRUE(outcome.Complete()) << outcome.Cause;
        ASSERT_EQ(outcome.Written, std::vector<std::string>{c.Folder + "/" + c.FileName});
        EXPECT_EQ(ReadFileBytes(c.Folder + "/" + c.FileName), c.Bytes);
        // Nothing but the file is left in the folder: the temporary name is gone.
        size_t files = 0;
        // The rfind(".m3u", 0) == 0 test is a prefix test, so .m3u and .m3u8 files both count and
        // the songs beside them do not.
        for (const auto& e : fs::directory_iterator(c.Folder))
            if (e.is_regular_file() && e.path().extension().string().rfind(".m3u", 0) == 0) ++files;
        EXPECT_EQ(files, 1u);
        // Removed so no exported file stays in the player's folders or in the next case's count.
        fs::remove(c.Folder + "/" + c.FileName);
    }
    player.ExpectServicesIdle();
}

// "Mix" and "mix" differ only in case, and the second gets " (2)", so the export treats names as
// clashing regardless of case. The "/", ":" and "?" in "AC/DC: Best?" each become "_".
TEST_P(M3uExport, NamesNoFileCanHoldAndNamesUsedTwiceGetFilesOfTheirOwn) {
    MakeList(cat(), "Mix", {"Harbor.mp3"});
    MakeList(cat(), "mix", {"Untitled.mp3"});
    MakeList(cat(), "AC/DC: Best?", {"Harbor.mp3"});
    MakeList(cat(), "Empty", {});
    const TExportOutcome outcome = cat().ExportPlaylists(outside.Path(), TM3uEncoding::Windows1252);
    ASSERT_TRUE(outcome.Complete());
    const std::string o = outside.Path() + "/";
    // Written lists the files in the order the lists were made, one per list, the empty one
    // included.
    EXPECT_EQ(outcome.Written, (std::vector<std::string>{o + "Mix.m3u", o + "mix (2).m3u",
                                                         o + "AC_DC_ Best_.m3u", o + "Empty.m3u"}));
    // The name itself goes with the file when the file's name cannot show it.
    EXPECT_EQ(ReadFileBytes(o + "AC_DC_ Best_.m3u").substr(0, 33), "#EXTM3U\r\n#PLAYLIST:AC/DC: Best?\r\n");
    // "Empty" fits its file name as it stands, so only the header is written. The AC/DC file above
    // has 33 leading bytes: the 9-byte header plus the 24-byte #PLAYLIST line.
    EXPECT_EQ(ReadFileBytes(o + "Empty.m3u"), "#EXTM3U\r\n");
}

// Only the named lists are exported. "Three" names no list, so it goes to NotFound and the outcome
// is not Complete, even though Two.m3u8 was written and One was left alone.
TEST_P(M3uExport, OnlyTheListsNamedAndThoseNotFoundAreNamed) {
    MakeList(cat(), "One", {"Harbor.mp3"});
    MakeList(cat(), "Two", {"Untitled.mp3"});
    const TExportOutcome outcome =
        cat().ExportPlaylists(outside.Path(), TM3uEncoding::Utf8, {"Two", "Three"});
    EXPECT_EQ(outcome.Written, std::vector<std::string>{outside.Path() + "/Two.m3u8"});
    EXPECT_EQ(outcome.NotFound, std::vector<std::string>{"Three"});
    EXPECT_FALSE(outcome.Complete());
    EXPECT_FALSE(Exists(outside.Path() + "/One.m3u8"));
}

// M3uFileText builds the bytes without touching the disk. The Cyrillic folder name has no
// Windows-1252 form, so that encoding fails with a reason naming UTF-8. In UTF-8 the path is
// written whole, because "/elsewhere" is not above it, and 61 seconds shows as "#EXTINF:61".
TEST(M3uFileText, APathWindows1252CannotHoldFailsInWindows1252AndIsWrittenInUtf8) {
    const std::vector<TM3uSong> songs = {{"/media/Музыка/Song.mp3", 61, "Artist", "Title"}};
    std::string bytes, reason;
    EXPECT_FALSE(
        M3uFileText("List", "List.m3u", songs, "/elsewhere", TM3uEncoding::Windows1252, bytes, reason));
    EXPECT_NE(reason.find("UTF-8"), std::string::npos) << reason;
    ASSERT_TRUE(M3uFileText("List", "List.m3u8", songs, "/elsewhere", TM3uEncoding::Utf8, bytes, reason));
    EXPECT_EQ(bytes, "#EXTM3U\r\n#EXTINF:61,Artist - Title\r\n/media/Музыка/Song.mp3\r\n");
    // Beneath the folder the path is relative, and Windows-1252 can hold it.
    ASSERT_TRUE(
        M3uFileText("List", "List.m3u", songs, "/media/Музыка", TM3uEncoding::Windows1252, bytes, reason));
    // With the song's own folder as the target, only "Song.mp3" is written, which holds no letter
    // outside Windows-1252.
    EXPECT_EQ(bytes, "#EXTM3U\r\n#EXTINF:61,Artist - Title\r\nSong.mp3\r\n");
}

// A folder with mode 0555 accepts no new or replaced file. The export therefore fails for
// List.m3u, names it in Failed, and leaves the old bytes "old" in place.
TEST_P(M3uExport, AFileThatCannotBeReplacedIsNamedAndKept) {
#ifdef _WIN32
    GTEST_SKIP() << "a folder's mode does not keep files out of it on Windows";
#else
    // Root passes permission checks, so the read-only folder would not stop the write.
    if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
#endif
    MakeList(cat(), "List", {"Harbor.mp3"});
    WriteFileBytes(outside.Path() + "/List.m3u", "old");
    ASSERT_EQ(chmod(outside.Path().c_str(), 0555), 0);
    const TExportOutcome outcome = cat().ExportPlaylists(outside.Path(), TM3uEncoding::Windows1252);
    // The mode is restored before any ASSERT can end the test, so the temporary folder can still
    // be removed.
    chmod(outside.Path().c_str(), 0755);
    ASSERT_EQ(outcome.Failed.size(), 1u);
    EXPECT_EQ(outcome.Failed[0].Path, outside.Path() + "/List.m3u");
    EXPECT_EQ(ReadFileBytes(outside.Path() + "/List.m3u"), "old");
    // A folder that does not exist fails the whole export with a Cause naming that folder.
    EXPECT_EQ(cat().ExportPlaylists(outside.Path() + "/none", TM3uEncoding::Utf8).Cause,
              "no such folder: " + outside.Path() + "/none");
}

// The round trip: what an export writes, the import reads back as the same
// play lists into a catalogue of the same songs that has none.
class M3uRoundTrip : public ::testing::TestWithParam<TSqlEngineKind> {
  protected:
    // Two players on the same engine, each with its own root and database.
    M3uRoundTrip() : source(GetParam()), fresh(GetParam()) {}
    // Both players get the same song files; fresh has no play lists.
    void Catalogue(const std::vector<std::string>& playlistFiles) {
        // Only the top level of source's song folder is copied. The listed play list files are
        // skipped, so fresh gets the songs and none of the lists.
        for (const auto& e : fs::directory_iterator(source.AudioDir)) {
            const std::string name = e.path().filename().string();
            if (std::find(playlistFiles.begin(), playlistFiles.end(), name) == playlistFiles.end())
                fs::copy_file(e.path(), fresh.AudioDir + "/" + name);
        }
        ASSERT_TRUE(source.Catalogue->RebuildDatabase().Complete());
        ASSERT_TRUE(fresh.Catalogue->RebuildDatabase().Complete());
        // No play list row means nothing among the copied files was taken for a list.
        ASSERT_EQ(fresh.Count("playlistTable"), 0);
    }
    // Exports every list of source and imports the files into fresh.
    void ExpectRoundTrip(TM3uEncoding encoding) {
        // A new folder per call keeps the files of one encoding apart from the other's.
        TTempDir folder;
        const TExportOutcome exported = source.Catalogue->ExportPlaylists(folder.Path(), encoding);
        ASSERT_TRUE(exported.Complete()) << exported.Cause;
        for (const std::string& path : exported.Written) {
            // Each written file is imported on its own. An empty EntriesNotFound means every path
            // the export wrote led to a song in fresh.
            const TWorkOutcome imported = fresh.Catalogue->ImportPlaylist(path);
            ASSERT_TRUE(imported.Complete()) << path;
            EXPECT_TRUE(imported.EntriesNotFound.empty()) << path;
        }
        // ListsShown reloads both trees from their databases, so the comparison is between stored
        // play lists.
        EXPECT_EQ(ListsShown(*fresh.Catalogue), ListsShown(*source.Catalogue));
    }
    TPlayer source, fresh;
};

TEST_P(M3uRoundTrip, TheDemoPlayer) {
    std::string error;
    ASSERT_FALSE(MakeDemoPlayer(source.Root.Path(), error).empty()) << error;
    std::vector<std::string> playlistFiles;
    for (const auto& [name, content] : DemoPlaylistFiles()) playlistFiles.push_back(name);
    Catalogue(playlistFiles);
    const std::vector<TListShown> lists = ListsShown(*source.Catalogue);
    // One list per demo play list file, each with entries, so the round trip compares real
    // content.
    ASSERT_EQ(lists.size(), playlistFiles.size());
    for (const TListShown& list : lists) EXPECT_FALSE(list.second.empty()) << list.first;
    ExpectRoundTrip(TM3uEncoding::Windows1252);
    // Fresh's lists are cleared so the second comparison sees only what the UTF-8 export brought
    // in.
    fresh.Query("delete from playlistTable; delete from playsongTable;");
    ExpectRoundTrip(TM3uEncoding::Utf8);
}

TEST_P(M3uRoundTrip, RandomListsWithWindows1252NamesAndTexts) {
    // Titles and artists with Windows-1252 letters; file names have none (the
    // catalogue strips accents from them).
    const std::vector<std::string> songs = {"Alpha.mp3", "Beta.mp3", "Gamma.wma", "It's.mp3", "Song 5.mp3"};
    for (size_t i = 0; i < songs.size(); ++i) {
        const std::string title = "Tïtle «" + std::to_string(i) + "» €";
        if (songs[i].ends_with(".wma")) {
            TDemoWma wma;
            wma.Title = title;
            wma.Artist = "Åse Øre";
            WriteWma(source.Song(songs[i]), wma);
        } else {
            WriteMp3(source.Song(songs[i]), Mp3Tags(title, "Ümit Ñandú"));
        }
    }
    Catalogue({});
    // Names drawn from Windows-1252 letters, blanks, and the characters no file
    // name may hold; a small pool, so names repeat.
    const std::vector<std::string> pieces = {"Crème", "brûlée", " ", "€",  "Œuvre", "/", ":",
                                             "?",     "\"",     "|", "*",  "ß",     "'", ".",
                                             "Mix",   "<",      ">", "\\", "¿Qué?"};
    // A fixed seed gives std::mt19937 the same sequence on every run, so a failing round can be
    // repeated. pick(n) returns 0 to n-1.
    std::mt19937 random(20261216);
    auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Source's tree is cleared as well as its tables, so TopLevel(0) below is this round's
        // first list.
        source.Query("delete from playlistTable; delete from playsongTable;");
        source.Catalogue->Playlists.Clear();
        fresh.Query("delete from playlistTable; delete from playsongTable;");
        const size_t listCount = 1 + pick(5);
        for (size_t l = 0; l < listCount; ++l) {
            std::string name;
            const size_t parts = 1 + pick(3);
            for (size_t p = 0; p < parts; ++p) name += pieces[pick(pieces.size())];
            // About one later list in four takes the first list's name, so duplicate names, and
            // their " (2)" files, are exercised.
            if (l > 0 && pick(4) == 0) name = source.Catalogue->Playlists.TopLevel(0)->Label();
            std::vector<std::string> entries;
            // From 0 to 6 entries, so empty lists and repeated songs both occur.
            const size_t entryCount = pick(7);
            for (size_t e = 0; e < entryCount; ++e) entries.push_back(songs[pick(songs.size())]);
            MakeList(*source.Catalogue, name, entries);
        }
        // Even rounds export in Windows-1252, odd rounds in UTF-8.
        ExpectRoundTrip(round % 2 ? TM3uEncoding::Utf8 : TM3uEncoding::Windows1252);
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, M3uExport,
                         ::testing::Values(TSqlEngineKind::Embedded, TSqlEngineKind::Shell),
                         [](const auto& engine) { return std::string(EngineName(engine.param)); });
INSTANTIATE_TEST_SUITE_P(Engines, M3uRoundTrip,
                         ::testing::Values(TSqlEngineKind::Embedded, TSqlEngineKind::Shell),
                         [](const auto& engine) { return std::string(EngineName(engine.param)); });

}  // namespace
}  // namespace velmora::test
