/*
 * Implements the helpers that the header declares: byte-level file reading and writing, MP3 and
 * WMA writers that fail the current test, direct queries on a database through the embedded
 * engine, and TPlayer, which makes its audio folder inside a temporary root before building the
 * catalogue over it. A static object, made when the program starts, points the settings store and
 * the state folder into a fresh temporary folder and removes that folder at exit.
 */
#include "CatalogueTestSupport.h"

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "db/Schema.h"
#include "db/SqlEngine.h"
#include "db/SqlOutput.h"

namespace velmora::test {

namespace {

// The settings store and the state folder of the user running the tests must
// never be read or written.
struct TIsolatedSettings {
    // mkdtemp fills in the XXXXXX in place. If it fails, no variable is set and dir stays empty.
    TIsolatedSettings() {
        std::string pattern = (std::filesystem::temp_directory_path() / "velmora-core-test-XXXXXX").string();
        if (mkdtemp(pattern.data())) {
            dir = pattern;
            setenv("VELMORA_REGISTRY", (dir + "/registry.reg").c_str(), 1);
            // The per-player records of song file stamps too.
            setenv("XDG_STATE_HOME", (dir + "/state").c_str(), 1);
        }
    }
    // The error_code overload keeps a failed removal at program exit from throwing.
    ~TIsolatedSettings() {
        std::error_code ec;
        if (!dir.empty()) std::filesystem::remove_all(dir, ec);
    }
    std::string dir;
} isolatedSettings;

}  // namespace

void WriteFileBytes(const std::string& path, const std::string& bytes) {
    // The file is opened binary and truncated. The ASSERT leaves only this helper, but it marks
    // the test as failed.
    std::ofstream out(testing::Utf8Path(path), std::ios::binary | std::ios::trunc);
    out << bytes;
    ASSERT_TRUE(out.good()) << path;
}

std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(testing::Utf8Path(path), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool Exists(const std::string& path) {
    std::error_code ec;
    // symlink_status makes a dangling link count as existing, and any error counts as not
    // existing.
    return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

TDemoMp3 Mp3Tags(const std::string& title, const std::string& artist, const std::string& album, int track,
                 const std::string& year, int genre) {
    TDemoMp3 mp3;
    mp3.Title = title;
    mp3.Artist = artist;
    mp3.Album = album;
    mp3.Track = track;
    mp3.Year = year;
    mp3.GenreIndex = genre;
    // Every demo MP3 gets 64 kbit/s.
    mp3.BitRateKbps = 64;
    return mp3;
}

void WriteMp3(const std::string& path, const TDemoMp3& mp3) {
    std::string error;
    ASSERT_TRUE(WriteSilentMp3(path, mp3, &error)) << error;
}

void WriteWma(const std::string& path, const TDemoWma& wma) {
    std::string error;
    ASSERT_TRUE(WriteMinimalWma(path, wma, &error)) << error;
}

std::string Query(const std::string& dbPath, const std::string& sql) {
    TEmbeddedSqlEngine engine;
    std::string output, error;
    // Echo is turned off first, so that only result rows come back.
    const bool ok = engine.Run(dbPath, ".echo OFF\r\n" + sql + "\r\n", output, error);
    EXPECT_TRUE(ok) << sql << ": " << error;
    std::string rows;
    for (const std::string& line : SplitSqlLines(output)) rows += line + "\n";
    return rows;
}

long long QueryNumber(const std::string& dbPath, const std::string& sql) {
    const std::string rows = Query(dbPath, sql);
    try {
        // stoll reads the leading number of the first row. Empty or non-numeric output fails the
        // test and gives -1.
        return std::stoll(rows);
    } catch (...) {
        ADD_FAILURE() << sql << " gave " << rows;
        return -1;
    }
}

const char* EngineName(TSqlEngineKind kind) {
    return SqlEngineKindName(kind);
}

TPlayer::TPlayer(TSqlEngineKind engine) {
    // The audio folder must exist, and Services must hold its path, before the catalogue is built.
    AudioDir = Root.Path() + "/_system/media/audio";
    std::filesystem::create_directories(AudioDir);
    Services.AudioDir = AudioDir;
    Catalogue = std::make_unique<TCatalogue>(Services, engine);
}

std::vector<std::string> TPlayer::ListNames() const {
    std::vector<std::string> names;
    for (size_t r = 0; r < Catalogue->SongList.RowCount(); ++r)
        names.push_back(Catalogue->SongList.SubItem(r, SubFileName));
    return names;
}

std::vector<std::string> TPlayer::SortedListNames() const {
    std::vector<std::string> names = ListNames();
    std::sort(names.begin(), names.end());
    return names;
}

void TPlayer::CreateDatabase() {
    TEmbeddedSqlEngine engine;
    std::string output, error;
    // The schema script is run by the embedded engine, whatever engine the catalogue uses.
    ASSERT_TRUE(engine.Run(Db(), CreateDatabaseScript(), output, error)) << error;
}

// Checks the status stack, busy count and work count.
void TPlayer::ExpectServicesIdle() const {
    EXPECT_TRUE(Services.StatusStack.empty());
    EXPECT_EQ(Services.BusyCount, 0);
    EXPECT_EQ(Services.WorkCount, 0);
}

}  // namespace velmora::test
