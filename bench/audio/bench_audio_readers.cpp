// Reading N real files through the metadata readers (with the ID3v2 step),
// beside a baseline that only opens each file, reads its first 10 KB and its
// last 128 bytes and closes it, and beside TagLib's own FileRef read of the same
// files (tags and audio properties) as the peer figure. Most files carry ID3v2
// tags; one in ten has a 64 KB cover picture. A second pair runs `veziz info`
// on the files as a program against the same bare read as a program (start-up
// counted on both sides). Everything runs in one process over the same files;
// the summary gives the medians of the repetitions and the ratios.
//   bench_audio_readers [--files=N] [google benchmark flags]
#include <benchmark/benchmark.h>
#include <taglib/audioproperties.h>
#include <taglib/fileref.h>
#include <taglib/tag.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "audio/AudioInfo.h"
#include "audio/TagFields.h"
#include "audio/WMAfile.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// One in ten of each: six kinds of ID3v2 tag, a 13 KB cover, a 64 KB cover
// (made here), ID3v1 only, WMA.
const char* const kFixtures[] = {
    "ffmpeg_id3v24_utf8.mp3",
    "ffmpeg_id3v23_utf16_and_id3v1.mp3",
    "lame_id3v23_long_title_and_id3v1.mp3",
    "id3v2tool_id3v1_fills_gaps.mp3",
    "kid3_id3v24_numeric_genre.mp3",
    "handmade_id3v23_unsynchronised.mp3",
    "large_id3v2_before_first_frame.mp3",
    "",  // the 64 KB cover
    "cbr128_id3v1.mp3",
    "wma_content_and_extended_description.wma",
};

std::vector<std::string> gFiles;
fs::path gFolder;

using Bytes = std::vector<uint8_t>;

Bytes ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void AppendSize(Bytes& to, uint32_t n, bool syncsafe) {
    for (int i = 3; i >= 0; --i)
        to.push_back(static_cast<uint8_t>(syncsafe ? (n >> (7 * i)) & 0x7F : n >> (8 * i)));
}

void AppendFrame(Bytes& to, const char* id, const Bytes& data) {
    to.insert(to.end(), id, id + 4);
    AppendSize(to, static_cast<uint32_t>(data.size()), false);
    to.push_back(0);
    to.push_back(0);
    to.insert(to.end(), data.begin(), data.end());
}

Bytes Text(const std::string& s) {
    Bytes b = {0};
    b.insert(b.end(), s.begin(), s.end());
    return b;
}

// An ID3v2.3 tag with three texts and a 64 KB picture of random bytes, before
// the frames of a fixture.
Bytes CoverArtFile() {
    Bytes frames;
    AppendFrame(frames, "TIT2", Text("Cover Art Title"));
    AppendFrame(frames, "TPE1", Text("Cover Art Artist"));
    AppendFrame(frames, "TALB", Text("Cover Art Album"));
    Bytes picture = {0};
    for (const char c : std::string("image/jpeg")) picture.push_back(static_cast<uint8_t>(c));
    picture.insert(picture.end(), {0, 3, 0});
    std::mt19937 random(7);
    for (int i = 0; i < 64 * 1024; ++i) picture.push_back(static_cast<uint8_t>(random()));
    AppendFrame(frames, "APIC", picture);
    Bytes file = {'I', 'D', '3', 3, 0, 0};
    AppendSize(file, static_cast<uint32_t>(frames.size()), true);
    file.insert(file.end(), frames.begin(), frames.end());
    const Bytes audio = ReadAll(fs::path(VELMORA_FIXTURES_DIR) / "audio" / "cbr128_id3v1.mp3");
    file.insert(file.end(), audio.begin(), audio.end());
    return file;
}

void MakeFiles(int count) {
    gFolder = fs::temp_directory_path() / ("velmora-bench-audio-" + std::to_string(::getpid()));
    fs::remove_all(gFolder);
    fs::create_directories(gFolder);
    const Bytes cover = CoverArtFile();
    for (int i = 0; i < count; ++i) {
        const std::string name = kFixtures[i % std::size(kFixtures)];
        const fs::path to = gFolder / (std::to_string(i) + "_" + (name.empty() ? "cover64k.mp3" : name));
        if (name.empty()) {
            std::ofstream(to, std::ios::binary)
                .write(reinterpret_cast<const char*>(cover.data()),
                       static_cast<std::streamsize>(cover.size()));
        } else {
            fs::copy_file(fs::path(VELMORA_FIXTURES_DIR) / "audio" / name, to);
        }
        gFiles.push_back(to.string());
    }
}

bool IsWma(const std::string& path) {
    return path.size() > 4 && path.compare(path.size() - 4, 4, ".wma") == 0;
}

// The bare read of one file; the number of bytes read, -1 when it cannot be opened.
int64_t BareRead(const std::string& path, std::vector<char>& head) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    char tail[128];
    const ssize_t got = ::read(fd, head.data(), head.size());
    const off_t size = ::lseek(fd, 0, SEEK_END);
    const ssize_t gotTail = ::pread(fd, tail, sizeof tail, std::max<off_t>(0, size - 128));
    ::close(fd);
    return got + gotTail;
}

void Baseline(benchmark::State& state) {
    std::vector<char> head(10240);
    int64_t bytes = 0;
    for (auto _ : state) {
        for (const std::string& path : gFiles) {
            const int64_t got = BareRead(path, head);
            if (got < 0) {
                state.SkipWithError("open failed");
                return;
            }
            bytes += got;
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
                seconds += static_cast<int64_t>(wma.Duration) + wma.Track;
            } else {
                velmora::TAudioInfo info;
                info.AnalyzeFile(path);
                const velmora::TTagFields f = velmora::MergeMp3Tags(info.TagV2, info.Tag);
                seconds += info.DurationMs / 1000 + static_cast<int64_t>(f.Title.size()) + f.Year;
            }
        }
        benchmark::DoNotOptimize(seconds);
    }
    state.counters["files"] = static_cast<double>(gFiles.size());
}

void TagLibFileRef(benchmark::State& state) {
    int64_t seconds = 0;
    for (auto _ : state) {
        for (const std::string& path : gFiles) {
            const TagLib::FileRef file(path.c_str());
            if (file.isNull()) continue;
            if (file.tag() != nullptr) seconds += file.tag()->title().size() + file.tag()->year();
            if (file.audioProperties() != nullptr) seconds += file.audioProperties()->lengthInSeconds();
        }
        benchmark::DoNotOptimize(seconds);
    }
    state.counters["files"] = static_cast<double>(gFiles.size());
}

std::string gSelf;

// Runs a program with the file list as its arguments, output to /dev/null.
void RunProgram(benchmark::State& state, std::vector<std::string> args) {
    args.insert(args.end(), gFiles.begin(), gFiles.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    for (auto _ : state) {
        pid_t pid = 0;
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
            state.SkipWithError("cannot start the program");
            break;
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the program failed");
            break;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    state.counters["files"] = static_cast<double>(gFiles.size());
}

void BareReadProgram(benchmark::State& state) {
    RunProgram(state, {gSelf, "--bare-read"});
}

void VezizInfo(benchmark::State& state) {
    RunProgram(state, {VELMORA_VEZIZ_PATH, "info"});
}

// Collects the medians while printing as usual, then prints the ratios.
class TRatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
                std::string name = r.run_name.function_name;
                medians_[name] = {r.GetAdjustedRealTime(), r.GetAdjustedCPUTime()};
            }
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%zu files (one in ten with a 64 KB cover picture), medians of wall time:\n",
                    gFiles.size());
        Ratio("Readers", "Baseline", "readers with the ID3v2 step / bare read", "goal <= 2");
        Ratio("TagLibFileRef", "Baseline", "TagLib FileRef (peer) / bare read", "");
        Ratio("VezizInfo", "BareReadProgram", "veziz info / bare-read program", "goal <= 1.5");
        Ratio("VezizInfo", "Baseline", "veziz info / bare read in this process", "");
    }

  private:
    void Ratio(const std::string& what, const std::string& base, const char* label, const char* goal) {
        const auto w = medians_.find(what);
        const auto b = medians_.find(base);
        if (w == medians_.end() || b == medians_.end() || b->second.first <= 0) return;
        std::printf("  %-45s %8.3f ms / %8.3f ms = %5.2f  %s\n", label, w->second.first, b->second.first,
                    w->second.first / b->second.first, goal);
    }
    std::map<std::string, std::pair<double, double>> medians_;  // real, cpu
};

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "--bare-read") == 0) {
        std::vector<char> head(10240);
        int64_t bytes = 0;
        for (int i = 2; i < argc; ++i) bytes += BareRead(argv[i], head);
        return bytes < 0 ? 1 : 0;
    }
    gSelf = fs::absolute(argv[0]).string();
    int files = 1000;
    // Repetitions in random order, so that every case sees the same machine
    // noise; flags given on the command line come later and win.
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
    benchmark::RegisterBenchmark("TagLibFileRef", TagLibFileRef)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BareReadProgram", BareReadProgram)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("VezizInfo", VezizInfo)->Unit(benchmark::kMillisecond)->UseRealTime();
    int restCount = static_cast<int>(rest.size());
    benchmark::Initialize(&restCount, rest.data());
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    fs::remove_all(gFolder);
    return 0;
}
