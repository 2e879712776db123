// Within a piece of work the embedded engine writes song and name rows through
// statements prepared once with their values bound; the shell engine gets them as
// SQL text. Both must leave MyDb byte for byte the same, the type of every value
// included: the sqlite3 shell's own .dump of each is compared.
#include <algorithm>
#include <filesystem>
#include <iterator>

#include "CatalogueTestSupport.h"
#include "db/SqlEngine.h"

namespace velmora::test {
namespace {

namespace fs = std::filesystem;

// The sqlite3 shell's .dump of a database file.
std::string ShellDump(const std::string& db) {
    TShellSqlEngine shell(FindSqliteShell());
    std::string output, error;
    EXPECT_TRUE(shell.Run(db, ".dump\n", output, error)) << error;
    return output;
}

// Texts that stress what a value becomes: quotes, what looks like SQL or a
// number, Windows-1252's own characters, characters it lacks ("?" in MyDb),
// a line end with and without CR (the script's line end drops the CR), blanks
// at the ends, and a "?" of its own.
const char* const kTexts[] = {
    "O'Brien's \"Song\"",
    "1); DROP TABLE songTable; --",
    "007",
    "12.50",
    "Café Zoë £5 — “quoted”",
    "Ωmega Кино 東京",
    "two\r\nlines",
    "one\nline",
    "  padded  ",
    "What? Why?",
    "",
    "iSongId",
};

// 1000 song files: copies of the real fixtures under many names, a few of
// them with names that need quoting, and songs whose tags hold the texts above.
void FillPlayer(TPlayer& player) {
    std::vector<std::string> fixtures;
    for (const auto& entry : fs::directory_iterator(std::string(VELMORA_FIXTURES_DIR) + "/audio")) {
        const std::string ext = entry.path().extension().string();
        if (ext == ".mp3" || ext == ".wma") fixtures.push_back(entry.path().string());
    }
    std::sort(fixtures.begin(), fixtures.end());
    ASSERT_GE(fixtures.size(), 10u);
    const size_t hostile = std::size(kTexts) * 2;
    for (size_t i = 0; i < 1000 - hostile; ++i) {
        const std::string& from = fixtures[i % fixtures.size()];
        const std::string name =
            "Song " + std::to_string(i) + (i % 7 == 0 ? " it's" : "") + (i % 11 == 0 ? " 100%" : "");
        fs::copy_file(from, player.Song(name + fs::path(from).extension().string()));
    }
    for (size_t k = 0; k < std::size(kTexts); ++k) {
        const std::string text = kTexts[k];
        TDemoMp3 mp3 = Mp3Tags(text, text, text, static_cast<int>(k), text);
        WriteMp3(player.Song("Tags " + std::to_string(k) + ".mp3"), mp3);
        TDemoWma wma;
        wma.Title = wma.Artist = wma.Album = wma.Genre = wma.Year = wma.Track = text;
        WriteWma(player.Song("Tags " + std::to_string(k) + ".wma"), wma);
    }
}

// New tags for a few songs (a refresh rewrites their rows) and two new songs.
void ChangePlayer(TPlayer& player) {
    for (size_t k = 0; k < std::size(kTexts); k += 3) {
        const std::string text = std::string(kTexts[k]) + " again";
        WriteMp3(player.Song("Tags " + std::to_string(k) + ".mp3"), Mp3Tags(text, "New artist"));
    }
    WriteMp3(player.Song("New 1.mp3"), Mp3Tags("New 'one'", "Artist of New"));
    TDemoWma wma;
    wma.Title = "New\r\ntwo";
    wma.Artist = "Artist of New";
    WriteWma(player.Song("New 2.wma"), wma);
}

TEST(CatalogueDump, ARebuildAndARefreshOfAThousandSongsLeaveTheSameMyDbOnBothEngines) {
    // One player folder for both engines, so that both list its files in the
    // same order and give them the same ids.
    TPlayer player(TSqlEngineKind::Embedded);
    FillPlayer(player);
    std::string rebuilt[2], refreshed[2];
    const TSqlEngineKind engines[2] = {TSqlEngineKind::Embedded, TSqlEngineKind::Shell};
    for (int e = 0; e < 2; ++e) {
        SCOPED_TRACE(EngineName(engines[e]));
        TCatalogue catalogue(player.Services, engines[e]);
        const TWorkOutcome rebuild = catalogue.RebuildDatabase();
        ASSERT_TRUE(rebuild.Done()) << rebuild.Cause;
        EXPECT_GE(rebuild.SongsWritten, 990);
        rebuilt[e] = ShellDump(player.Db());

        ChangePlayer(player);
        const TWorkOutcome refresh = catalogue.RefreshAll();
        ASSERT_TRUE(refresh.Done()) << refresh.Cause;
        EXPECT_EQ(refresh.SongsWritten, 6);
        refreshed[e] = ShellDump(player.Db());
        // As it was for the next engine: the changed songs back, the new ones gone.
        fs::remove(player.Song("New 1.mp3"));
        fs::remove(player.Song("New 2.wma"));
        for (size_t k = 0; k < std::size(kTexts); k += 3) {
            const std::string text = kTexts[k];
            WriteMp3(player.Song("Tags " + std::to_string(k) + ".mp3"),
                     Mp3Tags(text, text, text, static_cast<int>(k), text));
        }
    }
    EXPECT_GT(rebuilt[0].size(), 100000u);
    EXPECT_TRUE(rebuilt[0] == rebuilt[1]) << "the rebuilds' dumps differ";
    EXPECT_TRUE(refreshed[0] == refreshed[1]) << "the refreshes' dumps differ";
    EXPECT_NE(rebuilt[0], refreshed[0]);
    // The values went in with their types: numbers as integers, texts as texts.
    EXPECT_NE(refreshed[0].find("'007'"), std::string::npos);
    EXPECT_NE(refreshed[0].find("'O''Brien''s \"Song\"'"), std::string::npos);
}

}  // namespace
}  // namespace velmora::test
