// Songs and folders put on the player: names FAT takes, names in every script,
// clashes, album folders, files the player cannot play, space, a full player
// and a cancel. Real folders, real files, a real database.
#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include "CatalogueTestSupport.h"
#include "FatNames.h"
#include "convert/ConvertPool.h"
#include "core/CopyToPlayer.h"
#include "core/PlayerNames.h"

namespace velmora::test {
namespace {

namespace fs = std::filesystem;

std::string Fixture(const std::string& name) {
    // Songs for the copy tests come from the fixtures folder's "copy" subfolder.
    return std::string(VELMORA_FIXTURES_DIR) + "/copy/" + name;
}

// Songs in the formats the player cannot play (scripts/make-convert-fixtures.sh).
std::string ConvertFixture(const std::string& name) {
    return std::string(VELMORA_FIXTURES_DIR) + "/convert/" + name;
}

// Settings of a copy that converts, as the stored ones would say.
TConvertSettings Converting(int32_t kbps = kDefaultMp3BitRate, unsigned workers = 0) {
    // The settings of a converting copy: conversion on, the MP3 rate in kbps, and the worker
    // count, in that order.
    return {true, kbps, workers};
}

// Every name in the audio directory but MyDb, sorted.
std::vector<std::string> FilesOn(const std::string& audioDir) {
    // Lists only the audio folder's own entries. Sorting is by byte value, so upper case comes
    // first: "Song.mp3" sorts before "song (2).MP3".
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(audioDir))
        if (e.path().filename() != "MyDb") names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The labels of a play list's entries, in order.
std::vector<std::string> Entries(const TPlaylistNode* node) {
    std::vector<std::string> labels;
    for (size_t i = 0; i < node->ChildCount(); ++i) labels.push_back(node->Child(i)->Label());
    return labels;
}

const TPlaylistNode* ListNamed(TCatalogue& catalogue, const std::string& label) {
    // Returns the first top-level list with that label, or nullptr when no list has it.
    for (size_t i = 0; i < catalogue.Playlists.TopLevelCount(); ++i)
        if (catalogue.Playlists.TopLevel(i)->Label() == label) return catalogue.Playlists.TopLevel(i);
    return nullptr;
}

TEST(PlayerNames, EveryNameFatRefusesIsMadeSafe) {
    const std::string clef = "\xF0\x9D\x84\x9E";  // U+1D11E: two UTF-16 units
    std::string clefs, clefsCut;
    // 130 clefs take 260 UTF-16 units. With ".mp3" added, the safe name must be at most 255 units,
    // and 125 clefs (250 units, 254 with the extension) is the most that fits without splitting a
    // clef, since 126 would need 256.
    for (int i = 0; i < 130; ++i) clefs += clef;
    for (int i = 0; i < 125; ++i) clefsCut += clef;
    // The shared list of names FAT refuses, followed by cases for this player's own rules.
    std::vector<velmora::testing::TFatNameCase> cases = velmora::testing::FatRefusedNames();
    // Control characters become "_", and trailing dots and blanks are dropped. A device name gets
    // "_" after the part before its first dot, in any letter case, but COM10 and CONSOLE are not
    // devices. 300 a's are cut to 251, so the name with ".mp3" is 255 long.
    cases.insert(cases.end(),
                 {
                     {"tab\there\x01.mp3", "tab_here_.mp3"},
                     {"ends in a dot.", "ends in a dot"},
                     {"ends in blanks.mp3  ", "ends in blanks.mp3"},
                     {"prn.wma", "prn_.wma"},
                     {"Aux.tar.mp3", "Aux_.tar.mp3"},
                     {"NUL", "NUL_"},
                     {"COM1.mp3", "COM1_.mp3"},
                     {"lpt9.mp3", "lpt9_.mp3"},
                     {"COM10.mp3", "COM10.mp3"},      // not a device
                     {"CONSOLE.mp3", "CONSOLE.mp3"},  // not a device
                     {std::string(300, 'a') + ".mp3", std::string(251, 'a') + ".mp3"},
                     {clefs + ".mp3", clefsCut + ".mp3"},  // cut between characters, never inside one
                     {"Fine Name.mp3", "Fine Name.mp3"},
                 });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Given);
        const std::string safe = FatSafeName(c.Given);
        EXPECT_EQ(safe, c.Safe);
        EXPECT_FALSE(FatRefusesName(safe));
        // A given name counts as refused exactly when making it safe changed it, and every safe
        // name passes.
        EXPECT_EQ(FatRefusesName(c.Given), c.Given != c.Safe);
    }
    // NumberedName puts " (n)" before the extension.
    EXPECT_EQ(NumberedName("01 Intro.mp3", 2), "01 Intro (2).mp3");
    // 251 b's with " (12)" and ".mp3" would be 260 long, so five b's are dropped: 246 + 5 + 4 =
    // 255, the limit.
    const std::string longest = NumberedName(std::string(251, 'b') + ".mp3", 12);
    EXPECT_EQ(longest, std::string(246, 'b') + " (12).mp3");
    EXPECT_FALSE(FatRefusesName(longest));
}

TEST(PlayerNames, OtherScriptsAreSpelledInLatinAfterTheAccentTable) {
    const struct {
        std::string Source, Tags, Player;
    } cases[] = {
        {"\u041A\u0438\u043D\u043E - \u0413\u0440\u0443\u043F\u043F\u0430 \u043A\u0440\u043E\u0432\u0438.mp3",
         "", "Kino - Gruppa krovi.mp3"},
        {"\u039C\u03BF\u03C5\u03C3\u03B9\u03BA\u03AE.mp3", "", "Mousike.mp3"},
        {"\u6771\u4EAC.mp3", "", "dong jing.mp3"},
        // The accent table first: the player strips "\u00df" to "B", as it always has.
        {"Stra\u00dfe Caf\u00e9.mp3", "", "StraBe Cafe.mp3"},
        // Windows-1252 has these: they stay.
        {"\u0152uvre \u20ac.mp3", "", "\u0152uvre \u20ac.mp3"},
        // Nothing left before the extension: the tags name it, else "Song".
        {"\U0001F3B5.mp3", "The Band - The Tune", "The Band - The Tune.mp3"},
        {"\U0001F3B5\U0001F3B5.wma", "", "Song.wma"},
        {"???.mp3", "", "Song.mp3"},
        {"???.mp3", "\u041A\u0438\u043D\u043E", "Kino.mp3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Source);
        EXPECT_EQ(PlayerSongName(c.Source, c.Tags), c.Player);
    }
}

class CopyToPlayer : public TDropTest {
  protected:
    // Writes a tagged MP3 with the given title, track number and length, making its folders first.
    // The length in seconds sets the file's size.
    void Mp3(const std::string& path, const std::string& title, int track = 1, int seconds = 2) {
        fs::create_directories(fs::path(path).parent_path());
        TDemoMp3 mp3 = Mp3Tags(title, "Artist", "Album", track);
        mp3.Seconds = seconds;
        WriteMp3(path, mp3);
    }
};

TEST_F(CopyToPlayer, ClashingNamesKeepBothSongsAndTheSameBytesAreNotCopiedAgain) {
    // The player already holds "01 Intro.mp3" and "Song.mp3", which the refresh catalogues.
    Mp3(player.Song("01 Intro.mp3"), "Intro A");
    Mp3(player.Song("Song.mp3"), "Song A");
    cat().RefreshAll();
    const std::string onPlayer = ReadFileBytes(player.Song("01 Intro.mp3"));
    Mp3(Src("Album B/01 Intro.mp3"), "Intro B");  // other bytes
    fs::create_directories(Src("Same"));
    fs::copy_file(player.Song("01 Intro.mp3"), Src("Same/01 Intro.mp3"));  // the same bytes
    Mp3(Src("song.MP3"), "Song B");                                        // FAT ignores letter case

    // Three clashes. Other bytes under an existing name get a number. The same bytes are matched
    // and not copied again. "song.MP3" clashes with "Song.mp3" because FAT ignores letter case,
    // and its new name keeps its own case.
    const TWorkOutcome outcome = cat().ImportDroppedPaths({Src("Album B"), Src("Same"), Src("song.MP3")});
    EXPECT_TRUE(outcome.Complete()) << outcome.Cause;
    EXPECT_EQ(outcome.SongsCopied, 2);
    EXPECT_EQ(outcome.SongsAlreadyThere, 1);
    ASSERT_EQ(outcome.RenamedSongs.size(), 2u);
    EXPECT_EQ(outcome.RenamedSongs[0].PlayerName, "01 Intro (2).mp3");
    EXPECT_EQ(outcome.RenamedSongs[1].PlayerName, "song (2).MP3");
    EXPECT_EQ(CopyResultText(outcome),
              "Copied 2 songs, 1 already on the player, 2 renamed: 01 Intro.mp3 -> 01 Intro (2).mp3, "
              "song.MP3 -> song (2).MP3");
    EXPECT_EQ(FilesOn(player.AudioDir),
              (std::vector<std::string>{"01 Intro (2).mp3", "01 Intro.mp3", "Song.mp3", "song (2).MP3"}));
    // The song already on the player keeps its bytes, and the new song went in under the numbered
    // name.
    EXPECT_EQ(ReadFileBytes(player.Song("01 Intro.mp3")), onPlayer);
    EXPECT_EQ(ReadFileBytes(player.Song("01 Intro (2).mp3")), ReadFileBytes(Src("Album B/01 Intro.mp3")));
    EXPECT_EQ(player.Query("select cFileName, cSongTitle from songTable order by cFileName;"),
              "01 Intro (2).mp3|Intro B\n01 Intro.mp3|Intro A\nSong.mp3|Song A\nsong (2).MP3|Song B\n");
    // Each dropped folder becomes a list. "Same" points at the file that was already on the
    // player.
    ASSERT_NE(ListNamed(cat(), "Album B"), nullptr);
    EXPECT_EQ(Entries(ListNamed(cat(), "Album B")), std::vector<std::string>{"01 Intro (2).mp3"});
    ASSERT_NE(ListNamed(cat(), "Same"), nullptr);
    EXPECT_EQ(Entries(ListNamed(cat(), "Same")), std::vector<std::string>{"01 Intro.mp3"});

    // The same drop again copies nothing.
    const TWorkOutcome again = cat().ImportDroppedPaths({Src("Album B"), Src("song.MP3")});
    // On the second drop the numbered copies are matched by their bytes, so nothing is copied and
    // there are still four files.
    EXPECT_EQ(again.SongsCopied, 0);
    EXPECT_EQ(again.SongsAlreadyThere, 2);
    EXPECT_EQ(FilesOn(player.AudioDir).size(), 4u);
    player.ExpectServicesIdle();
}

TEST_F(CopyToPlayer, NestedAlbumFoldersBecomePlayListsInAlbumOrder) {
    // Folders become lists only when they hold songs. The two folders named "CD1" get their album
    // folder's name in front, while "CD2" is unique and keeps its own name.
    const std::string a = Src("Music/Artist/Album A"), b = Src("Music/Artist/Album B");
    // Track numbers from the tags decide the order, not the file names; a song
    // without one comes last.
    Mp3(a + "/CD1/a.mp3", "A", 3);
    Mp3(a + "/CD1/b.mp3", "B", 1);
    Mp3(a + "/CD1/c.mp3", "C", 2);
    Mp3(a + "/CD1/d.mp3", "D", 0);
    Mp3(a + "/CD2/01 Intro.mp3", "Intro A2", 1);
    // Three seconds gives this intro different bytes from the CD2 intro, so it is copied as "01
    // Intro (2).mp3" rather than matched.
    Mp3(b + "/CD1/01 Intro.mp3", "Intro B1", 1, 3);
    // Hidden folders are not walked: secret.mp3 is neither copied nor listed as passed over.
    Mp3(Src("Music/.hidden/secret.mp3"), "Hidden");
    fs::create_directories(Src("Music/Artist/Covers"));
    WriteFileBytes(Src("Music/Artist/Covers/front.jpg"), "not a picture either");

    const TWorkOutcome outcome = cat().ImportDroppedPaths({Src("Music")});
    EXPECT_TRUE(outcome.Complete()) << outcome.Cause;
    EXPECT_EQ(outcome.SongsCopied, 6);
    // Six songs from three folders land side by side in the audio folder itself.
    EXPECT_EQ(FilesOn(player.AudioDir), (std::vector<std::string>{"01 Intro (2).mp3", "01 Intro.mp3", "a.mp3",
                                                                  "b.mp3", "c.mp3", "d.mp3"}));
    // Only the folders that hold songs, the two "CD1" told apart by their albums.
    std::vector<std::string> lists;
    for (size_t i = 0; i < cat().Playlists.TopLevelCount(); ++i)
        lists.push_back(cat().Playlists.TopLevel(i)->Label());
    EXPECT_EQ(lists, (std::vector<std::string>{"Album A - CD1", "CD2", "Album B - CD1"}));
    EXPECT_EQ(Entries(ListNamed(cat(), "Album A - CD1")),
              (std::vector<std::string>{"b.mp3", "c.mp3", "a.mp3", "d.mp3"}));
    EXPECT_EQ(Entries(ListNamed(cat(), "CD2")), std::vector<std::string>{"01 Intro.mp3"});
    EXPECT_EQ(Entries(ListNamed(cat(), "Album B - CD1")), std::vector<std::string>{"01 Intro (2).mp3"});
    // MyDb keeps the same order: the first list's entries, taken by iOrderNr, give B,C,A,D.
    EXPECT_EQ(
        player.Query("select p.cPlaylistName, group_concat(s.cSongTitle, ',') from playlistTable p join "
                     "(select * from playsongTable order by iOrderNr) e using (iPlaylistId) join songTable s "
                     "using (iSongId) group by p.iPlaylistId order by p.iPlaylistId;"),
        "Album A - CD1|B,C,A,D\nCD2|Intro A2\nAlbum B - CD1|Intro B1\n");
    // Only the JPG is passed over, and the Covers folder made no list.
    EXPECT_EQ(PassedOverSummary(outcome.PassedOver), std::vector<std::string>{"1 JPG file: not a song"});
}

// Sets the stored conversion settings for one test and puts the old ones back.
struct TStoredConvertSettings {
    // Saves the stored settings before writing the test's. The destructor writes the old ones back
    // even when a check fails.
    explicit TStoredConvertSettings(const TConvertSettings& settings) : old(ReadConvertSettings()) {
        WriteConvertSettings(settings);
    }
    ~TStoredConvertSettings() { WriteConvertSettings(old); }
    TConvertSettings old;
};

TEST_F(CopyToPlayer, FilesThePlayerCannotPlayAreNamedNeverCopiedWhenTheSettingSaysPassOver) {
    // Passing over is set for this test only: files the player cannot play are named, not
    // converted.
    const TStoredConvertSettings passOver({false, kDefaultMp3BitRate, 0});
    const std::string folder = Src("Mixed");
    fs::create_directories(folder);
    // The same format is given as .flac and as .FLAC, and the two are summed as "2 FLAC files".
    fs::copy_file(Fixture("tone.flac"), folder + "/one.flac");
    fs::copy_file(Fixture("tone.flac"), folder + "/two.FLAC");
    WriteFileBytes(folder + "/notes.txt", "liner notes");
    WriteFileBytes(folder + "/README", "read me");
    Mp3(folder + "/song.mp3", "Song");

    const TWorkOutcome outcome = cat().ImportDroppedPaths({folder});
    EXPECT_TRUE(outcome.Complete()) << outcome.Cause;
    EXPECT_EQ(FilesOn(player.AudioDir), std::vector<std::string>{"song.mp3"});
    // Four files are passed over (the two FLACs, README and notes.txt), and only song.mp3 is
    // copied.
    EXPECT_EQ(outcome.PassedOver.size(), 4u);
    EXPECT_EQ(
        PassedOverSummary(outcome.PassedOver),
        (std::vector<std::string>{"2 FLAC files: not a format the player plays",
                                  "1 file without an extension: not a song", "1 TXT file: not a song"}));
    // The copy result text carries the passed-over summary after "passed over: ".
    EXPECT_NE(CopyResultText(outcome).find("passed over: 2 FLAC files: not a format the player plays"),
              std::string::npos)
        << CopyResultText(outcome);
}

TEST_F(CopyToPlayer, SongsThePlayerCannotPlayAreConvertedTaggedAndCataloguedOnce) {
    const std::string album = Src("Album");
    fs::create_directories(album);
    fs::copy_file(ConvertFixture("tagged_cover.flac"), album + "/tagged_cover.flac");  // track 3
    fs::copy_file(ConvertFixture("vorbis.ogg"), album + "/vorbis.ogg");                // track 5
    Mp3(album + "/song.mp3", "Song", 1);
    WriteFileBytes(album + "/notes.txt", "liner notes");
    // A different song holds the Ogg's name on the player already.
    Mp3(player.Song("vorbis.mp3"), "Other", 1);
    cat().RefreshAll();

    // The taken name "vorbis.mp3" makes the converted Ogg come out as "vorbis (2).mp3".
    const TWorkOutcome outcome = cat().ImportDroppedPaths({album}, nullptr, Converting());
    EXPECT_TRUE(outcome.Complete()) << outcome.Cause
                                    << (outcome.Skipped.empty() ? "" : outcome.Skipped[0].Reason);
    // Three songs are copied, two of them by conversion. The text also lists the rename and the
    // passed-over TXT file.
    EXPECT_EQ(outcome.SongsCopied, 3);
    EXPECT_EQ(outcome.SongsConverted, 2);
    EXPECT_EQ(CopyResultText(outcome),
              "Copied 3 songs (2 converted to MP3), 1 renamed: vorbis.ogg -> vorbis (2).mp3; passed over: 1 "
              "TXT file: not a song");
    // Four files: the song that was already there and three new ones. In the query below, the
    // converted rows carry 256000 in iBitRate, the rate asked for, while the plain MP3s keep their
    // 64000.
    EXPECT_EQ(FilesOn(player.AudioDir),
              (std::vector<std::string>{"song.mp3", "tagged_cover.mp3", "vorbis (2).mp3", "vorbis.mp3"}));
    // Catalogued with their tags (the Cyrillic title in Latin letters, as MyDb
    // holds it), at the constant rate asked for.
    EXPECT_EQ(player.Query("select s.cFileName, s.cSongTitle, a.cArtistName, b.cAlbumTitle, s.iTrackNr, "
                           "s.iYear, s.iBitRate, s.iSampleRate from songTable s join artistTable a using "
                           "(iArtistId) join albumTable b using (iAlbumId) order by s.cFileName;"),
              "song.mp3|Song|Artist|Album|1|2001|64000|44100\n"
              "tagged_cover.mp3|Flac Tone|Fixture Band|Fixture Album|3|2011|256000|44100\n"
              "vorbis (2).mp3|Kino|Vorbis Band|Ogg Album|5|1999|256000|48000\n"
              "vorbis.mp3|Other|Artist|Album|1|2001|64000|44100\n");
    // The folder's play list in album order, converted songs among the others.
    ASSERT_NE(ListNamed(cat(), "Album"), nullptr);
    EXPECT_EQ(Entries(ListNamed(cat(), "Album")),
              (std::vector<std::string>{"song.mp3", "tagged_cover.mp3", "vorbis (2).mp3"}));
    EXPECT_TRUE(cat().SongList.RowOfFileName("tagged_cover.mp3").has_value());

    // The same drop again converts nothing: the MP3s are known as conversions
    // of their sources, the renamed one too.
    const std::string before = ReadFileBytes(player.Song("tagged_cover.mp3"));
    // On the second drop the sources are matched with their conversions, the numbered one
    // included. Nothing is rewritten: same bytes, still four files and four rows.
    const TWorkOutcome again = cat().ImportDroppedPaths({album}, nullptr, Converting());
    EXPECT_TRUE(again.Complete()) << again.Cause;
    EXPECT_EQ(again.SongsCopied, 0);
    EXPECT_EQ(again.SongsConverted, 0);
    EXPECT_EQ(again.SongsAlreadyThere, 3);
    EXPECT_EQ(FilesOn(player.AudioDir).size(), 4u);
    EXPECT_EQ(ReadFileBytes(player.Song("tagged_cover.mp3")), before);
    EXPECT_EQ(player.Count("songTable"), 4);
    player.ExpectServicesIdle();
}

TEST_F(CopyToPlayer, ADamagedSourceIsNamedAndTheOthersAreConverted) {
    const std::string folder = Src("Mixed");
    fs::create_directories(folder);
    // Two bad sources sit among three good ones: a FLAC cut short, and a file of 4096 identical
    // bytes under a .flac name.
    for (const char* name : {"damaged_cut.flac", "opus.opus", "aac.m4a", "mono_22k.wav"})
        fs::copy_file(ConvertFixture(name), folder + "/" + name);
    WriteFileBytes(folder + "/garbage.flac", std::string(4096, '\x5a'));  // no FLAC at all

    // One worker and several: the same outcome.
    for (unsigned workers : {1u, 3u}) {
        SCOPED_TRACE(workers);
        // Each worker count runs on a new player of its own, so files from one pass cannot clash
        // with the next.
        TPlayer target;
        target.CreateDatabase();
        const TWorkOutcome outcome =
            target.Catalogue->ImportDroppedPaths({folder}, nullptr, Converting(192, workers));
        // The work is Done with two songs skipped, each with a reason that starts with the
        // cannot-convert text.
        EXPECT_TRUE(outcome.Done()) << outcome.Cause;
        EXPECT_EQ(outcome.SongsConverted, 3);
        ASSERT_EQ(outcome.Skipped.size(), 2u);
        std::map<std::string, std::string> skipped;
        for (const TFileProblem& p : outcome.Skipped)
            skipped[fs::path(p.Path).filename().string()] = p.Reason;
        // Cut within a frame: the decoder refuses the last one, or the audio ends early.
        EXPECT_EQ(skipped["damaged_cut.flac"].rfind(std::string(kCannotConvertText) + "damaged: ", 0), 0u)
            << skipped["damaged_cut.flac"];
        // Only the prefix of the damaged file's reason is fixed, because what follows depends on
        // where decoding stops. The garbage file's reason is exact.
        EXPECT_EQ(skipped["garbage.flac"], std::string(kCannotConvertText) + kConvertNotAudioText);
        // No temporary file and no MP3 of the damaged song is left.
        EXPECT_EQ(FilesOn(target.AudioDir),
                  (std::vector<std::string>{"aac.mp3", "mono_22k.mp3", "opus.mp3"}));
        // Only the three good conversions remain, with no temporary or partial file. Each is
        // stored at 192 kbps as 192000.
        EXPECT_EQ(target.Query("select cFileName, iBitRate from songTable order by cFileName;"),
                  "aac.mp3|192000\nmono_22k.mp3|192000\nopus.mp3|192000\n");
        target.ExpectServicesIdle();
    }
}

TEST_F(CopyToPlayer, ACancelDuringConversionKeepsTheSongsDoneAndLeavesNoPartialFile) {
    const std::string album = Src("Album");
    fs::create_directories(album);
    // c.mp3 is a plain copy and a.flac a short conversion, while the ten-minute b.flac is
    // cancelled as soon as its conversion starts.
    fs::copy_file(ConvertFixture("tagged_cover.flac"), album + "/a.flac");  // track 3
    fs::copy_file(ConvertFixture("long_silence.flac"), album + "/b.flac");  // track 9, 10 minutes
    Mp3(album + "/c.mp3", "Copied", 1);
    std::vector<std::string> progress;
    bool cancel = false;
    // Conversion progress counts conversions only: a.flac is "1 of 2" and b.flac "2 of 2".
    player.Services.OnProgressText = [&](size_t, size_t, const std::string& text) {
        progress.push_back(text);
        // Asked as the long one starts: it is stopped long before its end.
        if (text == ConvertProgressText(2, 2, "b.flac")) cancel = true;
    };
    player.Services.OnCancelRequested = [&] { return cancel; };
    const TWorkOutcome outcome = cat().ImportDroppedPaths({album}, nullptr, Converting(256, 1));
    EXPECT_EQ(outcome.State, TWorkOutcome::TState::Cancelled);
    // Two songs are kept: c.mp3 copied and a.flac converted. b.flac leaves no MP3 and no row
    // behind.
    EXPECT_EQ(outcome.SongsCopied, 2);
    EXPECT_EQ(outcome.SongsConverted, 1);
    EXPECT_EQ(FilesOn(player.AudioDir), (std::vector<std::string>{"a.mp3", "c.mp3"}));
    EXPECT_EQ(player.Query("select cFileName from songTable order by cFileName;"), "a.mp3\nc.mp3\n");
    // Progress said which song was being converted, counted among the conversions.
    EXPECT_NE(std::find(progress.begin(), progress.end(), ConvertProgressText(1, 2, "a.flac")),
              progress.end());
    player.ExpectServicesIdle();
}

// The copy is planned without being made. A FLAC that will be converted counts in BytesToConvert,
// not in BytesToCopy.
TEST_F(CopyToPlayer, TheSpaceNeededCountsEachConversionAtItsBitRate) {
    const std::string song = Src("tagged_cover.flac");
    fs::copy_file(ConvertFixture("tagged_cover.flac"), song);
    const uint64_t cover = fs::file_size(ConvertFixture("cover.jpg"));
    for (int32_t kbps : kMp3BitRates) {
        SCOPED_TRACE(kbps);
        std::vector<TFileProblem> problems;
        const TCopyPlan plan = PlanCopy({song}, player.AudioDir, Converting(kbps), problems);
        EXPECT_TRUE(problems.empty());
        ASSERT_EQ(plan.Songs.size(), 1u);
        EXPECT_TRUE(plan.Songs[0].Convert);
        EXPECT_EQ(plan.Songs[0].PlayerName, "tagged_cover.mp3");
        EXPECT_EQ(plan.SongsToConvert, 1u);
        EXPECT_EQ(plan.BytesToCopy, 0u);
        // 3 seconds of audio at the rate, the cover, and a little for the tags.
        const uint64_t audio = 3u * static_cast<uint64_t>(kbps) * 1000 / 8;
        // For example, at 128 kbps the audio is 3 * 128 * 1000 / 8 = 48000 bytes. The estimate
        // adds the cover's size and may go up to 32 KiB above that.
        EXPECT_GE(plan.BytesToConvert, audio + cover);
        EXPECT_LE(plan.BytesToConvert, audio + cover + 32 * 1024);
        EXPECT_GE(plan.SpaceNeeded, plan.BytesToConvert);
        // And the real MP3 fits in it.
        TTempDir out;
        // The real MP3 at each rate must be no larger than the estimate, so the space check does
        // not let a copy through that cannot fit.
        ASSERT_TRUE(ConvertToMp3(song, out.Path() + "/x.mp3", {kbps}).Converted());
        EXPECT_LE(fs::file_size(out.Path() + "/x.mp3"), plan.BytesToConvert);
    }
    // Passed over instead when the settings say so.
    std::vector<TFileProblem> problems;
    // With conversion off, the song is passed over as not playable and nothing is planned for it.
    const TCopyPlan plan = PlanCopy({song}, player.AudioDir, {false, kDefaultMp3BitRate, 0}, problems);
    EXPECT_TRUE(plan.Songs.empty());
    ASSERT_EQ(plan.PassedOver.size(), 1u);
    EXPECT_EQ(plan.PassedOver[0].Reason, kNotPlayableText);
}

// Every name here changes: three are in other scripts and are spelled in Latin, "|" is replaced,
// and "CON" gets "_" as a device name. So five songs are copied and five renamed.
TEST_F(CopyToPlayer, NamesInOtherScriptsAndFatRefusedNamesAreCopiedUnderSafeNames) {
    fs::copy_file(Fixture("cyrillic_tags.mp3"),
                  Src("\u041A\u0438\u043D\u043E - \u0413\u0440\u0443\u043F\u043F\u0430 "
                      "\u043A\u0440\u043E\u0432\u0438.mp3"));
    fs::copy_file(Fixture("greek_tags.mp3"), Src("\u039C\u03BF\u03C5\u03C3\u03B9\u03BA\u03AE.mp3"));
    fs::copy_file(Fixture("cjk_tags.mp3"), Src("\u6771\u4EAC.mp3"));
    Mp3(Src("Pipe | Dream.mp3"), "Pipe | Dream");
    Mp3(Src("CON.mp3"), "Console");
    const TWorkOutcome outcome =
        cat().ImportDroppedPaths({Src("\u041A\u0438\u043D\u043E - \u0413\u0440\u0443\u043F\u043F\u0430 "
                                      "\u043A\u0440\u043E\u0432\u0438.mp3"),
                                  Src("\u039C\u03BF\u03C5\u03C3\u03B9\u03BA\u03AE.mp3"),
                                  Src("\u6771\u4EAC.mp3"), Src("Pipe | Dream.mp3"), Src("CON.mp3")});
    EXPECT_TRUE(outcome.Complete()) << (outcome.Skipped.empty() ? outcome.Cause : outcome.Skipped[0].Reason);
    EXPECT_EQ(outcome.SongsCopied, 5);
    EXPECT_EQ(outcome.RenamedSongs.size(), 5u);
    EXPECT_EQ(FilesOn(player.AudioDir),
              (std::vector<std::string>{"CON_.mp3", "Kino - Gruppa krovi.mp3", "Mousike.mp3",
                                        "Pipe _ Dream.mp3", "dong jing.mp3"}));
    // Only the three fixture songs are checked in the query below; their tags in other scripts
    // went into MyDb spelled in Latin as well.
    EXPECT_EQ(player.Count("songTable"), 5);
    // The tags in Latin letters too, as MyDb holds them and the player shows them.
    EXPECT_EQ(
        player.Query("select s.cFileName, s.cSongTitle, a.cArtistName, b.cAlbumTitle from songTable s join "
                     "artistTable a using (iArtistId) join albumTable b using (iAlbumId) where "
                     "s.iMediaType = 1 and s.cFileName not in ('CON_.mp3', 'Pipe _ Dream.mp3') order by "
                     "s.cFileName;"),
        "Kino - Gruppa krovi.mp3|Gruppa krovi|Kino|Gruppa krovi\n"
        "Mousike.mp3|Mousike|Sokrates|Ellada\n"
        "dong jing.mp3|dong jing|ban ben long yi|yin le\n");
    // The song list shows the same Latin artist that MyDb holds.
    const std::optional<size_t> row = cat().SongList.RowOfFileName("Mousike.mp3");
    ASSERT_TRUE(row);
    EXPECT_EQ(cat().SongList.SubItem(*row, SubArtist), "Sokrates");
}

TEST_F(CopyToPlayer, ACancelKeepsTheSongsCopiedAndLeavesNoPartialFile) {
    Mp3(Src("Album/1.mp3"), "One", 1);
    Mp3(Src("Album/2.mp3"), "Two", 2);
    Mp3(Src("Album/3.mp3"), "Three", 3);
    bool cancel = false;
    // A cancel asked as the second song starts copying keeps the first song and leaves no part of
    // the second.
    player.Services.OnStatus = [&](const std::string& s) {
        // Asked while the second song is on its way.
        if (s == std::string(kCopyingFileStatus) + Src("Album/2.mp3")) cancel = true;
    };
    player.Services.OnCancelRequested = [&] { return cancel; };
    std::vector<std::string> progress;
    player.Services.OnProgressText = [&](size_t, size_t, const std::string& text) {
        progress.push_back(text);
    };
    const TWorkOutcome outcome = cat().ImportDroppedPaths({Src("Album")});
    EXPECT_EQ(outcome.State, TWorkOutcome::TState::Cancelled);
    EXPECT_EQ(outcome.SongsCopied, 1);
    EXPECT_EQ(FilesOn(player.AudioDir), std::vector<std::string>{"1.mp3"});
    EXPECT_EQ(player.Query("select cFileName from songTable;"), "1.mp3\n");
    ASSERT_FALSE(progress.empty());
    // The first progress text comes before any copy and reads "0 of 3 songs, " (14 characters). A
    // later text must start with "1 of 3 songs, ".
    EXPECT_EQ(progress.front().substr(0, 14), "0 of 3 songs, ");
    EXPECT_NE(std::find_if(progress.begin(), progress.end(),
                           [](const std::string& p) { return p.rfind("1 of 3 songs, ", 0) == 0; }),
              progress.end());
    player.ExpectServicesIdle();
}

// The player on a small tmpfs of its own, mounted in a mount namespace private
// to this test process.
class CopyToSmallPlayer : public CopyToPlayer {
  protected:
    void SetUp() override {
        // unshare gives this process its own mount namespace, and remounting "/" recursively
        // private keeps the tmpfs from showing outside it. Both steps need root, so without root
        // the tests are skipped.
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            GTEST_SKIP() << "no private mount namespace here (needs root): " << std::strerror(errno);
        // A 1 MB tmpfs over the player's root hides what was there, so the audio folder is made
        // again before the base SetUp runs, and whatever that SetUp writes lands on the tmpfs.
        ASSERT_EQ(mount("tmpfs", player.Root.Path().c_str(), "tmpfs", 0, "size=1m"), 0)
            << std::strerror(errno);
        mounted = true;
        fs::create_directories(player.AudioDir);
        CopyToPlayer::SetUp();
    }
    void TearDown() override {
        // Unmounts lazily, and only when the mount was made. A skipped SetUp leaves mounted false.
        if (mounted) umount2(player.Root.Path().c_str(), MNT_DETACH);
    }
    // Takes every block but `room` bytes.
    void Fill(size_t room) {
        // Writes a spare file of room bytes, rounded up to whole 4096-byte blocks, then fills the
        // rest of the disk until a write fails, then deletes the spare. For example, 128 * 1024
        // bytes leaves 32 blocks free. The inner scopes close both streams before the spare is
        // removed.
        const std::string block(4096, 'x');
        {
            std::ofstream spare(player.Root.Path() + "/spare", std::ios::binary);
            for (size_t n = 0; n < room; n += block.size()) spare.write(block.data(), block.size());
        }
        {
            std::ofstream fill(player.Root.Path() + "/fill", std::ios::binary);
            while (fill.write(block.data(), block.size())) {
            }
        }
        // Removing the spare hands back exactly its blocks.
        fs::remove(player.Root.Path() + "/spare");
    }
    bool mounted = false;
};

TEST_F(CopyToSmallPlayer, ACopyThatDoesNotFitIsRefusedBeforeAnythingIsWritten) {
    // Three songs of 400 KB on a player of 1 MB.
    for (int i = 1; i <= 3; ++i) Mp3(Src("Big/" + std::to_string(i) + ".mp3"), "Big", i, 50);
    // Each song is 50 seconds at the 64 kbps these test songs are written at: 50 * 64000 / 8 =
    // 400000 bytes. Three of them need 1.2 MB on a 1 MB player.
    const std::string db = ReadFileBytes(player.Db());
    const TWorkOutcome outcome = cat().ImportDroppedPaths({Src("Big")});
    EXPECT_EQ(outcome.State, TWorkOutcome::TState::Failed);
    // The space check fails the work before any file or MyDb is touched. The cause gives the space
    // needed and the space free.
    EXPECT_EQ(outcome.Cause.rfind(std::string(kNotEnoughSpaceText) + ": needs 1.2 MB, ", 0), 0u)
        << outcome.Cause;
    EXPECT_NE(outcome.Cause.find(" KB free"), std::string::npos) << outcome.Cause;
    EXPECT_TRUE(FilesOn(player.AudioDir).empty());
    EXPECT_TRUE(ReadFileBytes(player.Db()) == db);
    EXPECT_EQ(cat().Playlists.TopLevelCount(), 0u);
}

TEST_F(CopyToSmallPlayer, AFullPlayerMidCopyKeepsWhatWasCopiedAndRemovesThePartialFile) {
    // The 10-second song is about 80 KB and fits. The 40-second song passes the space check made
    // before copying and only runs out of room while it is written.
    Mp3(Src("Album/1.mp3"), "One", 1, 10);
    Mp3(Src("Album/2.mp3"), "Two", 2, 40);  // 320 KB
    // The fill happens after planning, when the second song's copy is announced, and leaves 128 KB
    // for a 320 KB song.
    player.Services.OnStatus = [&](const std::string& s) {
        // Another program fills the player as the second song starts, all but 128 KB.
        if (s == std::string(kCopyingFileStatus) + Src("Album/2.mp3")) Fill(128 * 1024);
    };
    const TWorkOutcome outcome = cat().ImportDroppedPaths({Src("Album")});
    EXPECT_EQ(outcome.State, TWorkOutcome::TState::Failed);
    // The cause names the song that was not copied and how many songs copied before it are kept.
    EXPECT_EQ(outcome.Cause, std::string(kPlayerFullText) + ": " + Src("Album/2.mp3") +
                                 " was not copied; the 1 song copied before it is kept");
    EXPECT_EQ(FilesOn(player.AudioDir), std::vector<std::string>{"1.mp3"});
    EXPECT_EQ(player.Query("select cFileName from songTable;"), "1.mp3\n");
    // The first song is kept whole, byte for byte.
    EXPECT_EQ(ReadFileBytes(player.Song("1.mp3")), ReadFileBytes(Src("Album/1.mp3")));
}

}  // namespace
}  // namespace velmora::test
