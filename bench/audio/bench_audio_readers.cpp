// Reading N real files through the metadata readers, beside a baseline that only
// opens each file, reads its first 10 KB and its last 128 bytes and closes it.
// Both run in the same process over the same files; the summary gives the
// medians of the repetitions and the readers' ratio to the baseline.
//   bench_audio_readers [--files=N] [google benchmark flags]
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "audio/AudioInfo.h"
#include "audio/WMAfile.h"

namespace {

namespace fs = std::filesystem;

const char* const kFixtures[] = {
    "cbr128_id3v1.mp3",
    "lame_vbr_xing.mp3",
    "mpeg2_layer3_mono.mp3",
    "large_id3v2_before_first_frame.mp3",
    "wma_content_and_extended_description.wma",
};

std::vector<std::string> gFiles;
fs::path gFolder;

void MakeFiles(int count) {
    gFolder = fs::temp_directory_path() / ("velmora-bench-audio-" + std::to_string(::getpid()));
    fs::remove_all(gFolder);
    fs::create_directories(gFolder);
    for (int i = 0; i < count; ++i) {
        const std::string name = kFixtures[i % std::size(kFixtures)];
        const fs::path to = gFolder / (std::to_string(i) + "_" + name);
        fs::copy_file(fs::path(VELMORA_FIXTURES_DIR) / "audio" / name, to);
        gFiles.push_back(to.string());
    }
}

bool IsWma(const std::string& path) {
    return path.size() > 4 && path.compare(path.size() - 4, 4, ".wma") == 0;
}

void Baseline(benchmark::State& state) {
    std::vector<char> head(10240);
    char tail[128];
    int64_t bytes = 0;
    for (auto _ : state) {
        for (const std::string& path : gFiles) {
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) {
                state.SkipWithError("open failed");
                return;
            }
            const ssize_t got = ::read(fd, head.data(), head.size());
            const off_t size = ::lseek(fd, 0, SEEK_END);
            const ssize_t gotTail = ::pread(fd, tail, sizeof tail, std::max<off_t>(0, size - 128));
            ::close(fd);
            bytes += got + gotTail;
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["files"] = static_cast<double>(gFiles.size());
}

void Readers(benchmark::State& state) {
    int64_t seconds = 0;
    for (auto _ : state) {
        for (const std::string& path : gFiles) {
            if (IsWma(path)) {
                velmora::TWMAfile wma;
                wma.LoadFile(path);
                seconds += static_cast<int64_t>(wma.Duration);
            } else {
                velmora::TAudioInfo info;
                info.AnalyzeFile(path);
                seconds += info.DurationMs / 1000;
            }
        }
        benchmark::DoNotOptimize(seconds);
    }
    state.counters["files"] = static_cast<double>(gFiles.size());
}

// Collects the medians while printing as usual, then prints the ratio.
class TRatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
                medians_[r.run_name.function_name] = {r.GetAdjustedRealTime(), r.GetAdjustedCPUTime()};
            }
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const auto base = medians_.find("Baseline");
        const auto readers = medians_.find("Readers");
        if (base == medians_.end() || readers == medians_.end()) return;
        const auto [baseReal, baseCpu] = base->second;
        const auto [readersReal, readersCpu] = readers->second;
        if (baseReal <= 0 || baseCpu <= 0) return;
        std::printf(
            "\n%zu files, medians: baseline %.3f ms (cpu %.3f), readers %.3f ms (cpu %.3f); "
            "ratio %.2f (cpu %.2f), goal <= 1.5\n",
            gFiles.size(), baseReal, baseCpu, readersReal, readersCpu, readersReal / baseReal,
            readersCpu / baseCpu);
    }

  private:
    std::map<std::string, std::pair<double, double>> medians_;  // real, cpu
};

}  // namespace

int main(int argc, char** argv) {
    int files = 1000;
    // Repetitions in random order, so that both cases see the same machine noise;
    // flags given on the command line come later and win.
    static char repetitions[] = "--benchmark_repetitions=15";
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    static char aggregates[] = "--benchmark_report_aggregates_only=true";
    std::vector<char*> rest = {argv[0], repetitions, interleave, aggregates};
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--files=", 8) == 0) {
            files = std::max(1, std::atoi(argv[i] + 8));
        } else {
            rest.push_back(argv[i]);
        }
    }
    MakeFiles(files);

    benchmark::RegisterBenchmark("Baseline", Baseline)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Readers", Readers)->Unit(benchmark::kMillisecond);
    int restCount = static_cast<int>(rest.size());
    benchmark::Initialize(&restCount, rest.data());
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    fs::remove_all(gFolder);
    return 0;
}
