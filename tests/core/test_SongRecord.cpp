// One song file to a record, a songTable row and a song list row.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "CatalogueTestSupport.h"
#include "audio/AudioFileCount.h"
#include "core/CatalogueText.h"

namespace velmora::test {
namespace {

// Tests that read one song file into a TSongInfoRec with ReadSongRecord, store a record as a
// songTable row with InsertSongRow, and show it as a song list row with AddSongListItem.
// ReadSongRecord also looks up the artist, album and genre names as rows in their tables, so both
// fixtures create the database in SetUp before any test runs. SanitizeSongFileName and
// FileSizeByName get their own checks. SongInsert runs under both the embedded and the shell SQL
// engine.
class SongRecord : public ::testing::Test {
  protected:
    // The name tables must exist first: ReadSongRecord adds rows to them, and the tests count
    // those rows, even when nothing was added.
    void SetUp() override { player.CreateDatabase(); }
    TPlayer player;
    TCatalogue& cat() { return *player.Catalogue; }
};

TEST_F(SongRecord, Mp3WithoutTagTakesTheFileNameAndTheFallbackNames) {
    TDemoMp3 mp3;
    mp3.WithTag = false;
    WriteMp3(player.Song("My Song.mp3"), mp3);
    TSongInfoRec rec;
    ASSERT_TRUE(cat().ReadSongRecord(player.Song("My Song.mp3"), rec));
    EXPECT_EQ(rec.cSongTitle, "My Song.mp3");
    EXPECT_EQ(rec.cArtistName, "~No Artist");
    EXPECT_EQ(rec.cAlbumTitle, "~No Album");
    EXPECT_EQ(rec.cGenreName, "~No Genre");
    EXPECT_EQ(rec.iTrackNr, 0);
    EXPECT_EQ(rec.iYear, 0);
    // Media type 1 is what an MP3 gives; the WMA test below expects 2.
    EXPECT_EQ(rec.iMediaType, 1);
    EXPECT_EQ(rec.iDirId, 4);
    EXPECT_EQ(rec.iNrPlayed, 0);
    EXPECT_EQ(rec.cFileName, "My Song.mp3");
    // The names are looked up in the order artist, album, genre, each a new row.
    EXPECT_EQ(player.Query("select * from artistTable;"), "1|~No Artist\n");
    EXPECT_EQ(player.Query("select * from albumTable;"), "1|~No Album\n");
    EXPECT_EQ(player.Query("select * from genreTable;"), "1|~No Genre\n");
}

TEST_F(SongRecord, TagTextsLoseTheirAccentsAndTheNamesGetIds) {
    struct Case {
        const char* title;
        const char* expectedTitle;
        const char* artist;
        const char* expectedArtist;
    } cases[] = {
        {"Caf\u00e9 Noir", "Cafe Noir", " Blue Harbor ", "Blue Harbor"},
        // The spelling stored first: the song shows as MyDb holds it.
        {"\u00c9toile", "Etoile", "blue harbor", "Blue Harbor"},
        {"Fianc\u00e9", "Fiance", "Zo\u00eb", "Zoe"},
        {"  Leading kept", "  Leading kept", "", "~No Artist"},
    };
    // Each case writes a new file, song1.mp3 to song4.mp3, so every case adds its own song while
    // the artist and album rows are shared.
    int n = 0;
    for (const Case& c : cases) {
        const std::string path = player.Song("song" + std::to_string(++n) + ".mp3");
        WriteMp3(path, Mp3Tags(c.title, c.artist, "Album", 3, "1999", 17));
        TSongInfoRec rec;
        ASSERT_TRUE(cat().ReadSongRecord(path, rec));
        EXPECT_EQ(rec.cSongTitle, c.expectedTitle);
        EXPECT_EQ(rec.cArtistName, c.expectedArtist);
        EXPECT_EQ(rec.cGenreName, "Rock");
        EXPECT_EQ(rec.iTrackNr, 3);
        EXPECT_EQ(rec.iYear, 1999);
    }
    // "Blue Harbor" and "blue harbor" are one artist.
    EXPECT_EQ(player.Query("select * from artistTable order by iArtistId;"),
              "1|Blue Harbor\n2|Zoe\n3|~No Artist\n");
    // All four cases use the album "Album", so one row is stored for it.
    EXPECT_EQ(player.Count("albumTable"), 1);
}

TEST_F(SongRecord, YearTexts) {
    struct Case {
        const char* year;
        int32_t expected;
    } cases[] = {{"2003", 2003}, {"03", 3}, {"", 0}, {"n/a", 0}, {"19x9", 0}};
    // Each case overwrites the same y.mp3. "03" reads as 3, while "n/a" and "19x9" give 0 rather
    // than a partly read number.
    for (const Case& c : cases) {
        const std::string path = player.Song("y.mp3");
        WriteMp3(path, Mp3Tags("Y", "A", "B", 0, c.year));
        TSongInfoRec rec;
        ASSERT_TRUE(cat().ReadSongRecord(path, rec));
        EXPECT_EQ(rec.iYear, c.expected) << c.year;
    }
}

TEST_F(SongRecord, Mp3TechnicalDataAndTheListRow) {
    // 128 kbit/s at 44100 Hz: 4,000,000 bytes of frames and a tag, 4,000,128 bytes in all.
    TDemoMp3 mp3 = Mp3Tags("Big", "Artist", "Album", 4, "2000", 17);
    mp3.BitRateKbps = 128;
    std::string bytes = SilentMp3Bytes(mp3);
    // The last 128 bytes are the tag. They are cut off so that only frame bytes are repeated, and
    // the tag is put back once at the very end.
    const std::string tag = bytes.substr(bytes.size() - 128);
    bytes.resize(bytes.size() - 128);
    std::string frames;
    while (frames.size() < 4000000) frames += bytes;
    // The frames are cut to exactly 4,000,000 bytes, so the length and size below come out as
    // whole numbers.
    frames.resize(4000000);
    WriteFileBytes(player.Song("big.mp3"), frames + tag);

    TSongInfoRec rec;
    ASSERT_TRUE(cat().ReadSongRecord(player.Song("big.mp3"), rec));
    EXPECT_EQ(rec.iBitRate, 128000);
    EXPECT_EQ(rec.iSampleRate, 44100);
    EXPECT_EQ(rec.iFileSize, 4000128);
    // At 128,000 bit/s the frames take 16,000 bytes a second, and 4,000,000 / 16,000 = 250
    // seconds.
    EXPECT_EQ(rec.iTrackLength, 250);
    cat().AddSongListItem(rec);
    const TSongListRow& row = cat().SongList.Row(0);
    // The row has no caption and no image; the file name goes into the first sub item instead.
    EXPECT_EQ(row.Caption, "");
    EXPECT_EQ(row.ImageIndex, -1);
    // The list shows the bit rate 128000 as "128" and the size 4,000,128 bytes as "4000", that is
    // the whole thousands.
    EXPECT_EQ(row.SubItems, (std::vector<std::string>{"big.mp3", "Big", "Artist", "Album", "4", "Rock", "250",
                                                      "2000", "128", "44100", "4000"}));
}

TEST_F(SongRecord, WmaBranch) {
    // Byte rates of 16000 and 16001 both give 128000 bit/s, and 4000 gives 32000. Lengths of 199.5
    // and 200.5 seconds both show as 200. The endings ".wma", ".Wma" and ".WMA" all take the WMA
    // branch.
    struct Case {
        const char* name;
        int32_t byteRate;
        double seconds;
        int32_t expectedBitRate;
        int32_t expectedLength;
    } cases[] = {
        {"a.wma", 16000, 199.5, 128000, 200},
        {"b.Wma", 16001, 200.5, 128000, 200},
        {"c.WMA", 4000, 3.0, 32000, 3},
    };
    for (const Case& c : cases) {
        TDemoWma wma;
        wma.ByteRate = c.byteRate;
        wma.Seconds = c.seconds;
        wma.Title = "Nuit";
        wma.Artist = "H\u00e9lo\u00efse";
        wma.Album = "R\u00eaveries";
        wma.Track = "07";
        wma.Year = "2012";
        wma.Genre = "Chanson";
        WriteWma(player.Song(c.name), wma);
        TSongInfoRec rec;
        ASSERT_TRUE(cat().ReadSongRecord(player.Song(c.name), rec)) << c.name;
        EXPECT_EQ(rec.iMediaType, 2);
        EXPECT_EQ(rec.iBitRate, c.expectedBitRate);
        EXPECT_EQ(rec.iTrackLength, c.expectedLength) << c.name;
        EXPECT_EQ(rec.cArtistName, "Heloise");
        EXPECT_EQ(rec.cAlbumTitle, "Reveries");
        EXPECT_EQ(rec.iTrackNr, 7);
        EXPECT_EQ(rec.iYear, 2012);
        EXPECT_EQ(rec.iSampleRate, 44100);
        cat().AddSongListItem(rec);
        // The bit rate column holds the rate in thousands, so 128000 shows as "128".
        EXPECT_EQ(cat().SongList.Row(cat().SongList.RowCount() - 1).SubItems[SubBitRate],
                  std::to_string(c.expectedBitRate / 1000));
    }
}

TEST_F(SongRecord, AnUnreadableWmaIsFalseButItsNamesAreStillLookedUp) {
    // Ten 'x' bytes cannot be parsed as WMA. Even so, the title falls back to the file name and
    // the fallback names are still stored as rows.
    WriteFileBytes(player.Song("broken.wma"), std::string(10, 'x'));
    TSongInfoRec rec;
    EXPECT_FALSE(cat().ReadSongRecord(player.Song("broken.wma"), rec));
    EXPECT_EQ(rec.cSongTitle, "broken.wma");
    EXPECT_EQ(rec.cArtistName, "~No Artist");
    EXPECT_EQ(player.Count("artistTable"), 1);
    EXPECT_EQ(player.Count("genreTable"), 1);
}

TEST_F(SongRecord, AMissingFileIsFalseAndLeavesTheRecord) {
    TSongInfoRec rec;
    rec.cSongTitle = "untouched";
    // A missing file returns false before any name is looked up, so the record keeps its text and
    // artistTable stays empty.
    EXPECT_FALSE(cat().ReadSongRecord(player.Song("missing.mp3"), rec));
    EXPECT_EQ(rec.cSongTitle, "untouched");
    EXPECT_EQ(player.Count("artistTable"), 0);
}

TEST_F(SongRecord, FileSizes) {
    // A missing file reports -1, not 0, so it can be told apart from an empty one.
    EXPECT_EQ(FileSizeByName(player.Song("missing.mp3")), -1);
    WriteFileBytes(player.Song("five.mp3"), "12345");
    EXPECT_EQ(FileSizeByName(player.Song("five.mp3")), 5);
    // Sizes of 2 GB and more keep their value (a sparse file takes no room).
    const std::string big = player.Song("huge.mp3");
    WriteFileBytes(big, "");
    // truncate grows the empty file to 3,000,000,123 bytes without writing them. That is past the
    // signed 32-bit range, so any narrowing of the size would show up here.
    ASSERT_EQ(truncate(big.c_str(), 3000000123LL), 0);
    EXPECT_EQ(FileSizeByName(big), 3000000123LL);
    TSongInfoRec rec;
    rec.cSongTitle = "Huge";
    rec.cFileName = "huge.mp3";
    rec.iFileSize = FileSizeByName(big);
    ASSERT_TRUE(cat().InsertSongRow(rec));
    EXPECT_EQ(player.Query("select iFileSize from songTable;"), "3000000123\n");
    cat().AddSongListItem(rec);
    // The size column is in thousands: 3,000,000,123 / 1000 gives "3000000".
    EXPECT_EQ(cat().SongList.SubItem(0, SubFileSize), "3000000");
}

TEST_F(SongRecord, SanitizeRenamesTheFileButNeverAFolder) {
    // The accent in a folder of the path stays; only the file name changes.
    const std::string folder = player.AudioDir + "/M\u00fcsik";
    std::filesystem::create_directory(testing::Utf8Path(folder));
    WriteMp3(folder + "/S\u00f6ng.mp3", Mp3Tags("S"));
    std::string path = folder + "/S\u00f6ng.mp3";
    // Only the file name loses its accent. The folder keeps its own, so the path returned still
    // starts with the accented folder.
    EXPECT_TRUE(cat().SanitizeSongFileName(path));
    EXPECT_EQ(path, folder + "/Song.mp3");
    EXPECT_TRUE(Exists(folder + "/Song.mp3"));
    EXPECT_FALSE(Exists(folder + "/S\u00f6ng.mp3"));

    std::string plain = player.Song("plain.mp3");
    // A name that is already plain stays the same, and the call still returns true.
    EXPECT_TRUE(cat().SanitizeSongFileName(plain));
    EXPECT_EQ(plain, player.Song("plain.mp3"));
}

TEST_F(SongRecord, SanitizeNeverReplacesAnotherFile) {
    WriteFileBytes(player.Song("Caf\u00e9.mp3"), "accented");
    WriteFileBytes(player.Song("Cafe.mp3"), "plain");
    std::string path = player.Song("Caf\u00e9.mp3");
    // The name taken, the song gets the next free one.
    EXPECT_TRUE(cat().SanitizeSongFileName(path));
    // Because "Cafe.mp3" is taken, " (2)" goes in before the extension. The accented file is
    // moved, and the plain file keeps its content.
    EXPECT_EQ(path, player.Song("Cafe (2).mp3"));
    EXPECT_EQ(ReadFileBytes(player.Song("Cafe (2).mp3")), "accented");
    EXPECT_EQ(ReadFileBytes(player.Song("Cafe.mp3")), "plain");
    EXPECT_FALSE(Exists(player.Song("Caf\u00e9.mp3")));
}

class SongInsert : public ::testing::TestWithParam<TSqlEngineKind> {
  protected:
    // The engine comes from the test parameter, so every test in this suite runs once with each
    // engine.
    SongInsert() : player(GetParam()) {}
    void SetUp() override { player.CreateDatabase(); }
    TPlayer player;
};

TEST_P(SongInsert, RowsGetTheNextIdAndTextsArriveAsWritten) {
    TCatalogue& cat = *player.Catalogue;
    struct Case {
        const char* title;
        const char* file;
    } cases[] = {
        {"Say \"Hello\"", "say.mp3"},   {"It's Only Rain", "It's Only Rain.mp3"},
        {"iSongId", "iSongId.mp3"},  // a column's name, stored as text
        {"cFileName", "cFileName.mp3"}, {"Pipe | Dream'); DROP TABLE songTable; --", "x.mp3"},
    };
    // In a fresh songTable the ids start at 1, so counting the cases gives the id each insert
    // should get.
    int64_t id = 0;
    for (const Case& c : cases) {
        TSongInfoRec rec;
        rec.cSongTitle = c.title;
        rec.cFileName = c.file;
        rec.iArtistId = 2;
        rec.iAlbumId = 3;
        rec.iTrackNr = 4;
        rec.iTrackLength = 5;
        rec.iYear = -6;
        rec.iGenreId = 7;
        rec.iBitRate = 128000;
        rec.iSampleRate = 44100;
        rec.iFileSize = 4000128;
        rec.iMediaType = 1;
        ASSERT_TRUE(cat.InsertSongRow(rec)) << c.title;
        ++id;
        // Quotes, a column's name and SQL text in the title have to come back byte for byte. The
        // expected row lists every column in table order.
        EXPECT_EQ(
            player.Query("select * from songTable where iSongId = " + std::to_string(id) + ";"),
            std::to_string(id) + "|" + c.title + "|2|3|4|5|0|" + c.file + "|4|-6|7|128000|44100|4000128|1\n");
    }
    EXPECT_EQ(player.Count("songTable"), 5);
    player.ExpectServicesIdle();
}

TEST_P(SongInsert, NoDatabaseMeansNoInsert) {
    std::filesystem::remove(player.Db());
    // A directory stands where MyDb should be, so the database cannot be opened and the insert has
    // to return false.
    std::filesystem::create_directory(player.Db());  // MyDb that cannot be opened as a file
    TSongInfoRec rec;
    rec.cFileName = "a.mp3";
    EXPECT_FALSE(player.Catalogue->InsertSongRow(rec));
}

// Each engine's name from EngineName becomes part of the test name, which tells the two runs
// apart.
INSTANTIATE_TEST_SUITE_P(Engines, SongInsert,
                         ::testing::Values(TSqlEngineKind::Embedded, TSqlEngineKind::Shell),
                         [](const auto& engine) { return std::string(EngineName(engine.param)); });

}  // namespace
}  // namespace velmora::test
