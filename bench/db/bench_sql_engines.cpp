// RunSql through the embedded engine and through the sqlite3 shell: one small
// query, one insert, and a catalogue of 1000 songs (three name lookups, a max()
// and an insert each). Prints the medians and the ratio shell / embedded.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "db/Schema.h"
#include "db/SqlOutput.h"
#include "db/SqlRunner.h"
#include "db/TableHelpers.h"

namespace velmora {
namespace {

// The engine under test, and whether its runs come inside one TSqlBatch (as in a
// rebuild) or each on its own.
struct TVariant {
    TSqlEngineKind kind;
    bool batch;
    std::string Name() const { return std::string(SqlEngineKindName(kind)) + (batch ? "-batch" : ""); }
};

// VELMORA_BENCH_DIR chooses the file system the databases live on (default: the
// temporary folder).
std::filesystem::path BenchBase() {
    const char* base = getenv("VELMORA_BENCH_DIR");
    return base && *base ? std::filesystem::path(base) : std::filesystem::temp_directory_path();
}

class TTempDir {
  public:
    TTempDir() {
        std::string pattern = (BenchBase() / "velmora-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        path_ = pattern;
    }
    ~TTempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::string& Path() const { return path_; }

  private:
    std::string path_;
};

// The songTable row of song number i ("Title i", "songi.mp3") as the catalogue
// writes it.
std::string InsertSongSql(int32_t id, int i, int32_t artist, int32_t album, int32_t genre) {
    return SqlLines({"INSERT INTO songTable VALUES(" + std::to_string(id) + ",'Title " + std::to_string(i) +
                     "'," + std::to_string(artist) + "," + std::to_string(album) + ",1,200,0,'song" +
                     std::to_string(i) + ".mp3',4,2000," + std::to_string(genre) +
                     ",128000,44100,4000000,1);"});
}

// A fresh database with the player's schema in a folder of its own, run through
// the variant's engine (inside one batch when the variant says so), holding
// songs rows.
struct TBenchDatabase {
    TTempDir Dir;
    TPlainCatalogueHost Services{Dir.Path()};
    TSqlRunner Runner;
    std::optional<TSqlBatch> Batch;

    TBenchDatabase(TVariant variant, int songs) : Runner(Services, variant.kind) {
        CreateDatabase(Runner);
        if (songs > 0) {
            std::string script = SqlLines({"BEGIN TRANSACTION;"});
            for (int i = 1; i <= songs; ++i) script += InsertSongSql(i, i, 1, 1, 1);
            script += SqlLines({"COMMIT;"});
            std::string output;
            Runner.RunSql(script, output);
        }
        if (variant.batch) Batch.emplace(Runner);
    }
};

void SmallQuery(benchmark::State& state, TVariant variant) {
    TBenchDatabase db(variant, 100);
    TSqlRunner& runner = db.Runner;
    std::string output;
    for (auto _ : state) {
        if (!runner.RunSql(SqlLines({"Select iSongId from songTable where cFileName = 'song50.mp3';"}),
                           output)) {
            state.SkipWithError("query failed");
            break;
        }
        benchmark::DoNotOptimize(output);
    }
}

void Insert(benchmark::State& state, TVariant variant) {
    TBenchDatabase db(variant, 100);
    TSqlRunner& runner = db.Runner;
    std::string output;
    int id = 1;
    for (auto _ : state) {
        if (!runner.RunSql(SqlLines({"INSERT INTO artistTable VALUES(" + std::to_string(id) + ",'Artist " +
                                     std::to_string(id) + "');"}),
                           output)) {
            state.SkipWithError("insert failed");
            break;
        }
        ++id;
    }
}

// What the catalogue does for each new song: the artist, album and genre ids
// (with names that repeat, as on a real player), the largest song id, the insert.
void CatalogueSequence(benchmark::State& state, TVariant variant) {
    constexpr int SongCount = 1000;
    for (auto _ : state) {
        state.PauseTiming();
        TBenchDatabase db(variant, 0);
        TSqlRunner& runner = db.Runner;
        state.ResumeTiming();
        std::string output;
        for (int i = 0; i < SongCount; ++i) {
            int32_t artist =
                LookupOrAddName(runner, "Artist " + std::to_string(i % 40), "iArtistId", "artistTable");
            int32_t album =
                LookupOrAddName(runner, "Album " + std::to_string(i % 90), "iAlbumId", "albumTable");
            int32_t genre =
                LookupOrAddName(runner, "Genre " + std::to_string(i % 12), "iGenreId", "genreTable");
            runner.RunSql(LargestIdSql("songTable", "iSongId"), output);
            int32_t songId = SqlSingleNumber(output, 0) + 1;
            runner.RunSql(InsertSongSql(songId, i, artist, album, genre), output);
        }
        state.PauseTiming();
        runner.RunSql(SqlLines({"select count(*) from songTable;"}), output);
        if (SqlSingleNumber(output, 0) != SongCount) state.SkipWithError("the catalogue is incomplete");
        state.ResumeTiming();
    }
}

// Keeps the median of every benchmark and prints shell / embedded at the end.
class TRatioReporter : public benchmark::ConsoleReporter {
  public:
    TRatioReporter() : ConsoleReporter(isatty(1) ? OO_Defaults : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.aggregate_name == "median")
                medians_[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nratio of medians       shell/embedded  shell/embedded-batch\n");
        for (const char* name : {"SmallQuery", "Insert", "CatalogueSequence"}) {
            auto shell = medians_.find(std::string(name) + "/shell");
            if (shell == medians_.end()) continue;
            std::printf("  %-20s", name);
            for (const char* variant : {"/embedded", "/embedded-batch"}) {
                auto embedded = medians_.find(std::string(name) + variant);
                if (embedded == medians_.end() || embedded->second <= 0) {
                    std::printf("  %18s", "-");
                } else {
                    std::printf("  %18.1f", shell->second / embedded->second);
                }
            }
            std::printf("\n");
        }
    }

  private:
    std::map<std::string, double> medians_;
};

}  // namespace
}  // namespace velmora

int main(int argc, char** argv) {
    using velmora::TSqlEngineKind;
    using velmora::TVariant;
    for (TVariant variant :
         {TVariant{TSqlEngineKind::Embedded, false}, TVariant{TSqlEngineKind::Embedded, true},
          TVariant{TSqlEngineKind::Shell, false}}) {
        const std::string engine = variant.Name();
        benchmark::RegisterBenchmark(("SmallQuery/" + engine).c_str(), velmora::SmallQuery, variant)
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime()
            ->Repetitions(5)
            ->ReportAggregatesOnly(true);
        benchmark::RegisterBenchmark(("Insert/" + engine).c_str(), velmora::Insert, variant)
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime()
            ->Repetitions(5)
            ->ReportAggregatesOnly(true);
        benchmark::RegisterBenchmark(("CatalogueSequence/" + engine).c_str(), velmora::CatalogueSequence,
                                     variant)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(1)
            ->Repetitions(3)
            ->ReportAggregatesOnly(true);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    velmora::TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
