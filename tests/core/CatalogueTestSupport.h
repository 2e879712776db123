// Shared helpers of the catalogue tests: temporary player folders, song files
// written by code, a catalogue over a plain host, and a direct look
// into MyDb that does not go through the engine under test.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "core/Catalogue.h"
#include "core/DemoPlayer.h"
#include "corvutil/CatalogueHost.h"
#include "db/SqlRunner.h"

namespace velmora::test {

using TTempDir = velmora::testing::TempFolder;

void WriteFileBytes(const std::string& path, const std::string& bytes);
std::string ReadFileBytes(const std::string& path);
bool Exists(const std::string& path);

// A tagged MP3 (64 kbit/s, 2 s unless set otherwise).
TDemoMp3 Mp3Tags(const std::string& title, const std::string& artist = "Artist",
                 const std::string& album = "Album", int track = 1, const std::string& year = "2001",
                 int genre = 17);
void WriteMp3(const std::string& path, const TDemoMp3& mp3);
void WriteWma(const std::string& path, const TDemoWma& wma);

// Rows of a query run straight on dbPath with the embedded engine: one row a
// line, values separated by "|". Fails the test when the query fails.
std::string Query(const std::string& dbPath, const std::string& sql);
// The single number a query gives.
long long QueryNumber(const std::string& dbPath, const std::string& sql);

const char* EngineName(TSqlEngineKind kind);

// A player folder root/_system/media/audio with a catalogue over it.
class TPlayer {
  public:
    explicit TPlayer(TSqlEngineKind engine = TSqlEngineKind::Embedded);

    std::string Song(const std::string& name) const { return AudioDir + "/" + name; }
    std::string Db() const { return AudioDir + "/MyDb"; }
    std::string Query(const std::string& sql) const { return test::Query(Db(), sql); }
    long long Count(const std::string& table) const {
        return QueryNumber(Db(), "select count(*) from " + table + ";");
    }
    // File names of the song list rows, in row order.
    std::vector<std::string> ListNames() const;
    // The same, sorted (directory order is the file system's).
    std::vector<std::string> SortedListNames() const;
    // Creates an empty database with the player's schema.
    void CreateDatabase();
    // Expects no status text, busy level or work count left over.
    void ExpectServicesIdle() const;

    TTempDir Root;
    std::string AudioDir;
    TPlainCatalogueHost Services;
    std::unique_ptr<TCatalogue> Catalogue;
};

// A player with an empty database and a folder outside it that songs are
// dropped or copied from.
class TDropTest : public ::testing::Test {
  protected:
    void SetUp() override {
        player.CreateDatabase();
        source = outside.Path();
    }
    TCatalogue& cat() { return *player.Catalogue; }
    std::string Src(const std::string& name) const { return source + "/" + name; }

    TPlayer player;
    TTempDir outside;
    std::string source;
};

}  // namespace velmora::test
