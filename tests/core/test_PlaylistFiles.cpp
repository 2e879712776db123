// Play lists imported from M3U files on the player: every edit goes into the
// file too, so the rebuild that imports the files again keeps it. And M3U
// files from this computer dropped on the window: their songs come along.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <utility>

#include "CatalogueTestSupport.h"
#include "core/CopyToPlayer.h"

namespace velmora::test {
namespace {

namespace fs = std::filesystem;

using TListShown = std::pair<std::string, std::vector<std::string>>;

// Windows-1252, CR LF, extended, with an entry of a song the player lacks.
const std::string kPartyMix =
    "#EXTM3U\r\n#EXTINF:2,Caf\xE9 - Alpha\r\nC:\\Music\\Alpha.mp3\r\n#EXTINF:5,Gone - Missing\r\n"
    "Missing.mp3\r\n#EXTINF:2,Caf\xE9 - Beta\r\nBeta.mp3\r\n";
// Line feeds alone, no "#" line at all.
const std::string kChill = "Gamma.mp3\nDelta.mp3\n";

// Fixture run once per SQL engine kind; each test begins with a player holding four songs and two
// M3U files, which a rebuild has already imported as play lists.
class PlaylistFiles : public ::testing::TestWithParam<TSqlEngineKind> {
  public:
    // The engine comes from the test parameter, so every test here runs against each engine given
    // at the instantiation at the end of the file.
    PlaylistFiles() : player(GetParam()) {}
    void SetUp() override {
        // All four songs share the same second tag; the entries the edits below add to an extended
        // file take their EXTINF text from these tags.
        for (const char* title : {"Alpha", "Beta", "Gamma", "Delta"})
            WriteMp3(player.Song(std::string(title) + ".mp3"), Mp3Tags(title, "¡Ensemble!"));
        // The files are written before the rebuild so that it imports them: Party Mix is extended,
        // uses CR LF, has an absolute Windows path and an entry of a song the player lacks.
        WriteFileBytes(player.Song("Party Mix.m3u"), kPartyMix);
        WriteFileBytes(player.Song("Chill.m3u"), kChill);
        // An ASSERT in SetUp stops the test before its body runs, so no test works on a half-built
        // player.
        ASSERT_TRUE(cat().RebuildDatabase().Done());
        // Baseline: the Missing entry is not shown, and the absolute path C:\Music\Alpha.mp3 is
        // shown as Alpha.mp3, found on the player by its file name.
        ASSERT_EQ(Shown(), Expected({"Alpha.mp3", "Beta.mp3"}, {"Gamma.mp3", "Delta.mp3"}));
    }
    TCatalogue& cat() { return *player.Catalogue; }
    // The play lists the tree shows, sorted by name (the rebuild imports in directory order).
    std::vector<TListShown> Shown() {
        std::vector<TListShown> lists;
        // Each top-level node is one play list; its children are the entries, read by label.
        for (size_t p = 0; p < cat().Playlists.TopLevelCount(); ++p) {
            const TPlaylistNode* node = cat().Playlists.TopLevel(p);
            TListShown list{node->Label(), {}};
            for (size_t c = 0; c < node->ChildCount(); ++c) list.second.push_back(node->Child(c)->Label());
            lists.push_back(std::move(list));
        }
        // Pairs compare by name first, then by entries, so the tree's own order cannot affect a
        // comparison with Expected.
        std::sort(lists.begin(), lists.end());
        return lists;
    }
    static std::vector<TListShown> Expected(std::vector<std::string> party, std::vector<std::string> chill,
                                            const std::string& partyName = "Party Mix") {
        // Sorted the same way as Shown; with any partyName starting after "Chill", Chill stays at
        // index 0.
        std::vector<TListShown> lists = {{"Chill", std::move(chill)}, {partyName, std::move(party)}};
        std::sort(lists.begin(), lists.end());
        return lists;
    }
    TPlaylistNode* List(const std::string& name) {
        // Returns the first top-level node whose label matches exactly.
        for (size_t p = 0; p < cat().Playlists.TopLevelCount(); ++p)
            if (cat().Playlists.TopLevel(p)->Label() == name) return cat().Playlists.TopLevel(p);
        // A non-fatal failure: the test goes on and the caller gets nullptr.
        ADD_FAILURE() << "no play list " << name;
        return nullptr;
    }
    // k counts shown entries only; in Party Mix, 0 is Alpha and 1 is Beta, because the Missing
    // entry has no node.
    TPlaylistNode* Entry(const std::string& list, size_t k) { return List(list)->Child(k); }
    std::vector<std::string> Entries(const TPlaylistNode* node) {
        std::vector<std::string> labels;
        // A null node gives an empty vector, because the loop condition checks the node first.
        for (size_t c = 0; node && c < node->ChildCount(); ++c) labels.push_back(node->Child(c)->Label());
        return labels;
    }
    TPlayer player;
};

// Each case edits, checks the tree and both files byte for byte, then rebuilds from the files; the
// rebuild must show the same lists, so the edit reached the file.
TEST_P(PlaylistFiles, ARebuildAfterEachKindOfEditKeepsTheEdit) {
    struct TCase {
        const char* What;
        std::function<void(PlaylistFiles&)> Edit;
        std::vector<TListShown> After;
        // The expected bytes are read from the party list's file under its name after the edit, so
        // for a rename this is the content of "Summer Mix.m3u".
        std::string PartyFile;  // "Party Mix.m3u" (or its new name) afterwards
        std::string ChillFile;
    } cases[] = {
        {"rename",
         [](PlaylistFiles& t) {
             std::string name = "Summer Mix";
             // A commit is only made after the rename was begun; the expected file content is
             // kPartyMix unchanged, so the rename moves the file without touching its bytes.
             ASSERT_TRUE(t.cat().BeginPlaylistRename(t.List("Party Mix")));
             t.cat().CommitPlaylistRename(t.List("Party Mix"), name);
         },
         Expected({"Alpha.mp3", "Beta.mp3"}, {"Gamma.mp3", "Delta.mp3"}, "Summer Mix"), kPartyMix, kChill},
        {"songs added at the end",
         [](PlaylistFiles& t) { t.cat().DropSongsOnTree(t.List("Party Mix"), {"Gamma.mp3"}); },
         Expected({"Alpha.mp3", "Beta.mp3", "Gamma.mp3"}, {"Gamma.mp3", "Delta.mp3"}),
         kPartyMix + "#EXTINF:2,\xA1"
                     "Ensemble! - Gamma\r\nGamma.mp3\r\n",
         kChill},
        {"songs added above an entry",
         [](PlaylistFiles& t) { t.cat().DropSongsOnTree(t.Entry("Party Mix", 1), {"Delta.mp3"}); },
         Expected({"Alpha.mp3", "Delta.mp3", "Beta.mp3"}, {"Gamma.mp3", "Delta.mp3"}),
         "#EXTM3U\r\n#EXTINF:2,Caf\xE9 - Alpha\r\nC:\\Music\\Alpha.mp3\r\n#EXTINF:5,Gone - Missing\r\n"
         "Missing.mp3\r\n#EXTINF:2,\xA1"
         "Ensemble! - Delta\r\nDelta.mp3\r\n#EXTINF:2,Caf\xE9 - Beta\r\nBeta.mp3\r\n",
         kChill},
        {"moved inside a list",
         [](PlaylistFiles& t) {
             // Beta dropped onto Alpha: Beta is shown above Alpha, and in the file the hidden
             // Missing entry comes first, then Beta, then Alpha with its original path line.
             t.cat().DropPlaylistNode(TDropTarget::PlaylistTree, t.Entry("Party Mix", 1),
                                      t.Entry("Party Mix", 0));
         },
         Expected({"Beta.mp3", "Alpha.mp3"}, {"Gamma.mp3", "Delta.mp3"}),
         "#EXTM3U\r\n#EXTINF:5,Gone - Missing\r\nMissing.mp3\r\n#EXTINF:2,Caf\xE9 - Beta\r\nBeta.mp3\r\n"
         "#EXTINF:2,Caf\xE9 - Alpha\r\nC:\\Music\\Alpha.mp3\r\n",
         kChill},
        {"moved to another list",
         [](PlaylistFiles& t) {
             // Gamma leaves plain Chill and is appended to extended Party Mix; each file keeps its
             // own form, so Chill becomes "Delta.mp3\n" with LF only, and Gamma gets an EXTINF
             // line in Party Mix.
             t.cat().DropPlaylistNode(TDropTarget::PlaylistTree, t.Entry("Chill", 0), t.List("Party Mix"));
         },
         Expected({"Alpha.mp3", "Beta.mp3", "Gamma.mp3"}, {"Delta.mp3"}),
         kPartyMix + "#EXTINF:2,\xA1"
                     "Ensemble! - Gamma\r\nGamma.mp3\r\n",
         "Delta.mp3\n"},
        {"removed", [](PlaylistFiles& t) { t.cat().DeletePlaylistNode(t.Entry("Party Mix", 0)); },
         Expected({"Beta.mp3"}, {"Gamma.mp3", "Delta.mp3"}),
         "#EXTM3U\r\n#EXTINF:5,Gone - Missing\r\nMissing.mp3\r\n#EXTINF:2,Caf\xE9 - Beta\r\nBeta.mp3\r\n",
         kChill},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        // Each case starts from the original files.
        WriteFileBytes(player.Song("Party Mix.m3u"), kPartyMix);
        WriteFileBytes(player.Song("Chill.m3u"), kChill);
        // The rename case leaves "Summer Mix.m3u" behind; without this it would be imported as a
        // third list in the next case.
        std::remove(player.Song("Summer Mix.m3u").c_str());
        // No play list carried over from the case before.
        std::remove(player.Db().c_str());
        // The database file was removed just before, so this rebuild builds the lists from the two
        // files alone.
        ASSERT_TRUE(cat().RebuildDatabase().Done());
        c.Edit(*this);
        // An empty notice means no message was shown for the edit.
        EXPECT_EQ(player.Services.Notice, "");
        EXPECT_EQ(Shown(), c.After);
        // After is sorted and "Chill" sorts first, so index 1 is the party list under its current
        // name, e.g. "Summer Mix" + ".m3u" in the rename case.
        const std::string partyName = c.After[1].first + ".m3u";
        EXPECT_EQ(ReadFileBytes(player.Song(partyName)), c.PartyFile);
        EXPECT_EQ(ReadFileBytes(player.Song("Chill.m3u")), c.ChillFile);
        // The file is replaced whole: no temporary file is left beside it.
        size_t files = 0;
        for (const auto& e : std::filesystem::directory_iterator(player.AudioDir))
            files += e.path().filename().string().rfind(".", 0) != 0;
        // 4 + 2 + 1 = 7; a stray temporary file, or the old and new file both kept after a rename,
        // would make it 8.
        EXPECT_EQ(files, 4u + 2u + 1u);  // songs, play list files, MyDb
        ASSERT_TRUE(cat().RebuildDatabase().Done());
        EXPECT_EQ(Shown(), c.After);
        player.ExpectServicesIdle();
    }
}

TEST_P(PlaylistFiles, AnEditTheFileCannotTakeIsRefusedAndChangesNothing) {
    // Snapshot of every play list entry row, compared after each case to show the refused edits
    // stored nothing.
    const std::string myDbBefore = player.Query("select * from playsongTable order by iPlaysongId;");
    struct TCase {
        const char* What;
        // When Break returns false the case is skipped at the loop's first step.
        std::function<bool()> Break;  // false: cannot be done here
        std::function<void()> Undo;
    } cases[] = {
        {"the file cannot be read",
         [&] {
             std::remove(player.Song("Party Mix.m3u").c_str());
             // A FIFO takes the file's place, so it can no longer be read as a regular file.
             return mkfifo(player.Song("Party Mix.m3u").c_str(), 0600) == 0;
         },
         [&] {
             std::remove(player.Song("Party Mix.m3u").c_str());
             WriteFileBytes(player.Song("Party Mix.m3u"), kPartyMix);
         }},
        {"the folder is read-only",
         [&] { return geteuid() != 0 && chmod(player.AudioDir.c_str(), 0555) == 0; },
         [&] { chmod(player.AudioDir.c_str(), 0755); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        if (!c.Break()) continue;
        // Cleared so the prefix check below sees only this case's notice.
        player.Services.Notice.clear();
        const TWorkOutcome moved =
            cat().DropPlaylistNode(TDropTarget::PlaylistTree, Entry("Chill", 0), List("Party Mix"));
        EXPECT_FALSE(moved.Done());
        // rfind(text, 0) == 0 means the notice begins with that text; anything may follow it.
        EXPECT_EQ(player.Services.Notice.rfind(kPlaylistFileNotWrittenText, 0), 0u) << player.Services.Notice;
        std::string name = "Other";
        cat().CommitPlaylistRename(List("Party Mix"), name);
        // The refused rename hands back the stored name in place of the typed one.
        EXPECT_EQ(name, "Party Mix");
        // Undo comes before the checks, so both files can be read and compared again.
        c.Undo();
        // The tree shows what MyDb holds, and neither MyDb nor the other file changed.
        EXPECT_EQ(Shown(), Expected({"Alpha.mp3", "Beta.mp3"}, {"Gamma.mp3", "Delta.mp3"}));
        EXPECT_EQ(player.Query("select * from playsongTable order by iPlaysongId;"), myDbBefore);
        EXPECT_EQ(ReadFileBytes(player.Song("Chill.m3u")), kChill);
        EXPECT_EQ(ReadFileBytes(player.Song("Party Mix.m3u")), kPartyMix);
        player.ExpectServicesIdle();
    }
}

// The file is written first; when MyDb then refuses the change, the file goes
// back as it was, so a rebuild never brings back an edit the window dropped.
TEST_P(PlaylistFiles, AFileWrittenForAnEditMyDbRefusedGoesBack) {
    const struct {
        const char* What;
        // Each trigger aborts any statement of the kind it names, so MyDb refuses the edit after
        // its file was written.
        const char* Trigger;  // makes MyDb refuse the edit's statements
        std::function<void(PlaylistFiles&)> Edit;
    } cases[] = {
        {"songs added", "BEFORE INSERT ON playsongTable",
         [](PlaylistFiles& t) {
             EXPECT_FALSE(t.cat().DropSongsOnTree(t.List("Party Mix"), {"Gamma.mp3"}).Done());
         }},
        {"an entry moved between two files", "BEFORE INSERT ON playsongTable",
         [](PlaylistFiles& t) {
             EXPECT_FALSE(
                 t.cat()
                     .DropPlaylistNode(TDropTarget::PlaylistTree, t.Entry("Chill", 0), t.List("Party Mix"))
                     .Done());
         }},
        {"a rename", "BEFORE UPDATE ON playlistTable",
         [](PlaylistFiles& t) {
             std::string name = "Summer Mix";
             EXPECT_FALSE(t.cat().CommitPlaylistRename(t.List("Party Mix"), name).Done());
             EXPECT_EQ(name, "Party Mix");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        // The trigger exists only during the edit; it is dropped before the rebuild, which must be
        // able to write.
        player.Query(std::string("CREATE TRIGGER refuse ") + c.Trigger +
                     " BEGIN SELECT RAISE(ABORT, 'refused'); END;");
        c.Edit(*this);
        player.Query("DROP TRIGGER refuse;");
        EXPECT_EQ(ReadFileBytes(player.Song("Party Mix.m3u")), kPartyMix);
        EXPECT_EQ(ReadFileBytes(player.Song("Chill.m3u")), kChill);
        // The refused rename must not leave a file under its new name.
        EXPECT_FALSE(fs::exists(player.Song("Summer Mix.m3u")));
        // A rebuild from the files shows the original lists, which proves each file was put back.
        ASSERT_TRUE(cat().RebuildDatabase().Done());
        EXPECT_EQ(Shown(), Expected({"Alpha.mp3", "Beta.mp3"}, {"Gamma.mp3", "Delta.mp3"}));
    }
    player.ExpectServicesIdle();
}

TEST_P(PlaylistFiles, ANameTheFileCannotTakeIsRefused) {
    struct TCase {
        std::string Name;
        std::string Notice;
    } cases[] = {
        {"chill", std::string(kPlaylistFileNameTakenText) + "Chill.m3u."},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::string name = c.Name;
        cat().CommitPlaylistRename(List("Party Mix"), name);
        EXPECT_EQ(name, "Party Mix");
        EXPECT_EQ(player.Services.Notice, c.Notice);
        EXPECT_EQ(ReadFileBytes(player.Song("Party Mix.m3u")), kPartyMix);
        // Neither list's name nor its file name changed in MyDb.
        EXPECT_EQ(player.Query("select cPlaylistName, cFileName from playlistTable order by cFileName;"),
                  "Chill|Chill.m3u\nParty Mix|Party Mix.m3u\n");
    }
    // A name no file name can hold: the file keeps its name and gets a "#PLAYLIST:" line.
    std::string slash = "AC/DC";
    cat().CommitPlaylistRename(List("Party Mix"), slash);
    EXPECT_EQ(slash, "AC/DC");
    // substr(9) drops "#EXTM3U\r\n" (7 characters plus CR LF), so the "#PLAYLIST:" line goes right
    // below the header and the rest stays as it was.
    EXPECT_EQ(ReadFileBytes(player.Song("Party Mix.m3u")),
              "#EXTM3U\r\n#PLAYLIST:AC/DC\r\n" + kPartyMix.substr(9));
    ASSERT_TRUE(cat().RebuildDatabase().Done());
    // The rebuild takes the list's name from the "#PLAYLIST:" line, not from the file name.
    EXPECT_EQ(Shown(), Expected({"Alpha.mp3", "Beta.mp3"}, {"Gamma.mp3", "Delta.mp3"}, "AC/DC"));
    WriteFileBytes(player.Song("Party Mix.m3u"), kPartyMix);
    // A fresh MyDb, so the next rebuild shows "Party Mix" again, read from the restored file.
    std::remove(player.Db().c_str());
    ASSERT_TRUE(cat().RebuildDatabase().Done());
    // Only the letter case: the same file takes it.
    std::string name = "PARTY mix";
    cat().CommitPlaylistRename(List("Party Mix"), name);
    // The file name already matches apart from letter case, so the rename is taken as typed.
    EXPECT_EQ(name, "PARTY mix");
    ASSERT_TRUE(cat().RebuildDatabase().Done());
    EXPECT_EQ(Shown(), Expected({"Alpha.mp3", "Beta.mp3"}, {"Gamma.mp3", "Delta.mp3"}, "PARTY mix"));
}

TEST_P(PlaylistFiles, AFileThatNamesItsListKeepsItsNameAndTakesTheNewOne) {
    // The file's own "#PLAYLIST:" line names the list, so it is imported as "AC/DC?" even though
    // the file is called Party Mix.m3u.
    WriteFileBytes(player.Song("Party Mix.m3u"), "#EXTM3U\r\n#PLAYLIST:AC/DC?\r\nAlpha.mp3\r\n");
    ASSERT_TRUE(cat().RebuildDatabase().Done());
    std::string name = "Back: In Black";
    cat().CommitPlaylistRename(List("AC/DC?"), name);
    EXPECT_EQ(name, "Back: In Black");
    // Only the "#PLAYLIST:" line changes; the file keeps its name and its entries.
    EXPECT_EQ(ReadFileBytes(player.Song("Party Mix.m3u")),
              "#EXTM3U\r\n#PLAYLIST:Back: In Black\r\nAlpha.mp3\r\n");
    ASSERT_TRUE(cat().RebuildDatabase().Done());
    EXPECT_EQ(Shown(), Expected({"Alpha.mp3"}, {"Gamma.mp3", "Delta.mp3"}, "Back: In Black"));
}

// An M3U file on this computer that lists songs on it: the songs the player
// lacks are copied under the copy's rules (names FAT takes, a taken name
// numbered, the same bytes not copied again), the play list keeps the file's
// order, entries of songs on the player are found by name as before, and an
// entry found nowhere is named.
TEST_P(PlaylistFiles, AComputersPlayListBringsItsSongsAndKeepsItsOrder) {
    TTempDir pc;
    const std::string music = pc.Path() + "/My Music";
    fs::create_directories(music + "/Album");
    // A song in a subfolder, a name with a character FAT does not take, an Alpha.mp3 with other
    // tags than the player's, and a byte-for-byte copy of the player's Beta.
    WriteMp3(music + "/Album/Epsilon.mp3", Mp3Tags("Epsilon"));
    WriteMp3(music + "/Zeta?.mp3", Mp3Tags("Zeta"));
    WriteMp3(music + "/Alpha.mp3", Mp3Tags("Another Alpha"));
    fs::copy_file(player.Song("Beta.mp3"), music + "/Beta.mp3");
    std::string url = "file://" + music + "/Alpha.mp3";
    // The file URL has its space written as %20.
    url.replace(url.find(' '), 1, "%20");
    const std::string road = music + "/Road.m3u";
    // The entries mix a relative name, an absolute path, bare names of songs on the player, a
    // missing song, a file URL, a Windows path and a backslash relative path naming Epsilon a
    // second time.
    WriteFileBytes(road, "#EXTM3U\r\n#EXTINF:2,Zeta\r\nZeta?.mp3\r\n" + music +
                             "/Album/Epsilon.mp3\r\nGamma.mp3\r\nBeta.mp3\r\nGone.mp3\r\n" + url +
                             "\r\nD:\\Music\\Delta.mp3\r\nAlbum\\Epsilon.mp3\r\n");

    const TWorkOutcome outcome = cat().ImportDroppedPaths({road});
    EXPECT_TRUE(outcome.Complete()) << outcome.Cause;
    // 3 copied: Zeta, Epsilon and the second Alpha; Epsilon is copied once though listed twice. 1
    // already there: Beta, whose bytes match.
    EXPECT_EQ(outcome.SongsCopied, 3);
    EXPECT_EQ(outcome.SongsAlreadyThere, 1);
    EXPECT_EQ(outcome.EntriesNotFound, std::vector<std::string>{"Gone.mp3"});
    EXPECT_EQ(CopyResultText(outcome),
              "Copied 3 songs, 1 already on the player, 2 renamed: Zeta?.mp3 -> Zeta_.mp3, "
              "Alpha.mp3 -> Alpha (2).mp3");
    // The list keeps the file's order, with each entry under the name it has on the player.
    const std::vector<std::string> roadEntries = {"Zeta_.mp3",     "Epsilon.mp3", "Gamma.mp3",  "Beta.mp3",
                                                  "Alpha (2).mp3", "Delta.mp3",   "Epsilon.mp3"};
    ASSERT_NE(List("Road"), nullptr);
    EXPECT_EQ(Entries(List("Road")), roadEntries);
    EXPECT_EQ(ReadFileBytes(player.Song("Alpha (2).mp3")), ReadFileBytes(music + "/Alpha.mp3"));
    // The player's own Alpha.mp3 keeps its title; the copied one went to "Alpha (2).mp3".
    EXPECT_EQ(player.Query("select cSongTitle from songTable where cFileName = 'Alpha.mp3';"), "Alpha\n");

    // The same drop again copies nothing and gives the same play list its entries again.
    WriteFileBytes(road, "Beta.mp3\r\n" + music + "/Album/Epsilon.mp3\r\n");
    // Beta and Epsilon are now both on the player with the same bytes, so 2 are already there and
    // none is copied.
    const TWorkOutcome again = cat().ImportDroppedPaths({road});
    EXPECT_TRUE(again.Complete()) << again.Cause;
    EXPECT_EQ(again.SongsCopied, 0);
    EXPECT_EQ(again.SongsAlreadyThere, 2);
    EXPECT_EQ(Entries(List("Road")), (std::vector<std::string>{"Beta.mp3", "Epsilon.mp3"}));
    // Party Mix, Chill and Road: the second drop reused Road and made no new list.
    EXPECT_EQ(player.Count("playlistTable"), 3);
    // A rebuild keeps it: its file is not on the player.
    ASSERT_TRUE(cat().RebuildDatabase().Done());
    EXPECT_EQ(Entries(List("Road")), (std::vector<std::string>{"Beta.mp3", "Epsilon.mp3"}));
    player.ExpectServicesIdle();
}

// A play list file that lists only songs on the player is imported as before.
TEST_P(PlaylistFiles, AComputersPlayListOfSongsOnThePlayerIsImportedAsBefore) {
    TTempDir pc;
    const std::string list = pc.Path() + "/Old.m3u";
    // A list of songs all on the player or nowhere: the Windows path resolves by its file name,
    // and Gone.mp3 is reported.
    WriteFileBytes(list, "C:\\Player\\Gamma.mp3\r\nAlpha.mp3\r\nGone.mp3\r\n");
    const TWorkOutcome outcome = cat().ImportDroppedPaths({list});
    EXPECT_TRUE(outcome.Complete()) << outcome.Cause;
    EXPECT_EQ(outcome.SongsCopied, 0);
    EXPECT_EQ(outcome.EntriesNotFound, std::vector<std::string>{"Gone.mp3"});
    // The list takes the file name without ".m3u" as its name.
    EXPECT_EQ(Entries(List("Old")), (std::vector<std::string>{"Gamma.mp3", "Alpha.mp3"}));
}

// Every test runs under both engines; the third argument names each instance after its engine.
INSTANTIATE_TEST_SUITE_P(Engines, PlaylistFiles,
                         ::testing::Values(TSqlEngineKind::Embedded, TSqlEngineKind::Shell),
                         [](const auto& engine) { return std::string(EngineName(engine.param)); });

}  // namespace
}  // namespace velmora::test
