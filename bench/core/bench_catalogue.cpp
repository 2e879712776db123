// The catalogue at scale: a player of N songs (copies of the real fixture files
// under distinct names and tags) rebuilt through each SQL engine, then refreshed
// with nothing changed, beside a raw-read baseline and a pass of the tag readers
// alone over the same files. SQL time is measured around every engine run, so the
// rest of each figure is tag reading and the catalogue's own work. Running the
// same with the player on a RAM disk (--ramdisk) shows how much of the SQL time
// is waiting for the disk.
//   bench_catalogue [--songs=1000,5000] [--engines=embedded,shell] [--repeat=5]
//                   [--rebuild-repeat=3] [--dir=FOLDER] [--ramdisk=/dev/shm]
// Figures are medians: of --repeat runs for the refresh, the first refresh after
// start (a new catalogue each time) and the readers, of --rebuild-repeat runs for
// the rebuild. The bare listing (names and sizes of the song files) is what any
// first refresh must do at least: one is taken right before each first refresh,
// and the ratio printed is the median of those pairs, so that a slow moment of
// the machine weighs on both sides alike.
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "audio/AudioFileCount.h"
#include "audio/AudioInfo.h"
#include "audio/WMAfile.h"
#include "core/Catalogue.h"
#include "core/DemoPlayer.h"
#include "corvutil/CatalogueHost.h"
#include "db/SqlEngine.h"
#include "db/SqlRunner.h"
#include "support/BenchPlayer.h"

namespace {

using namespace velmora;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using bench::MakePlayer;

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// An engine that measures the time of every run of the engine it wraps.
class TTimedEngine : public TSqlEngine {
  public:
    explicit TTimedEngine(std::unique_ptr<TSqlEngine> inner) : inner_(std::move(inner)) {}
    bool Run(const std::string& db, const std::string& script, std::string& output,
             std::string& error) override {
        const auto start = Clock::now();
        const bool ok = inner_->Run(db, script, output, error);
        SqlSeconds += Seconds(start);
        ++Runs;
        return ok;
    }
    std::string Name() const override { return inner_->Name(); }
    // Everything else goes straight to the wrapped engine, so it keeps its
    // connection and its piece-of-work transaction as it does in the program;
    // the time a commit takes counts as SQL time.
    void KeepDatabaseOpen(bool keep) override { inner_->KeepDatabaseOpen(keep); }
    void CloseDatabase() override { inner_->CloseDatabase(); }
    bool BeginWork(const std::string& db, bool scratch, std::string& error) override {
        const auto start = Clock::now();
        const bool ok = inner_->BeginWork(db, scratch, error);
        SqlSeconds += Seconds(start);
        return ok;
    }
    bool EndWork(bool commit, std::string& error) override {
        const auto start = Clock::now();
        const bool ok = inner_->EndWork(commit, error);
        SqlSeconds += Seconds(start);
        return ok;
    }
    bool LastRunBroke() const override { return inner_->LastRunBroke(); }
    bool RunRows(const std::string& db, const std::string& script, const TRowSink& onRow,
                 std::string& error) override {
        const auto start = Clock::now();
        const bool ok = inner_->RunRows(db, script, onRow, error);
        SqlSeconds += Seconds(start);
        ++Runs;
        return ok;
    }
    TBoundRun RunBound(const std::string& db, const TSqlStatement& statement, std::string& error) override {
        const auto start = Clock::now();
        const TBoundRun run = inner_->RunBound(db, statement, error);
        SqlSeconds += Seconds(start);
        if (run != TBoundRun::NotBound) ++Runs;
        return run;
    }
    double SqlSeconds = 0;
    long Runs = 0;

  private:
    std::unique_ptr<TSqlEngine> inner_;
};

double RawReadSeconds(const std::vector<std::string>& files) {
    std::vector<char> head(10240);
    char tail[128];
    long long bytes = 0;
    const auto start = Clock::now();
    for (const std::string& path : files) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        bytes += ::read(fd, head.data(), head.size());
        const off_t size = ::lseek(fd, 0, SEEK_END);
        bytes += ::pread(fd, tail, sizeof tail, std::max<off_t>(0, size - 128));
        ::close(fd);
    }
    const double s = Seconds(start);
    if (bytes < 0) std::printf("?");
    return s;
}

// The least any first refresh must do: list the folder's song files and take
// the size of each (one readdir pass, one status call per file).
double BareListingSeconds(const std::string& audioDir) {
    long long bytes = 0;
    const auto start = Clock::now();
    DIR* dir = ::opendir(audioDir.c_str());
    if (dir == nullptr) return 0;
    const int dirFd = ::dirfd(dir);
    while (dirent* entry = ::readdir(dir)) {
        const size_t n = std::strlen(entry->d_name);
        if (n < 4) continue;
        const char* ext = entry->d_name + n - 4;
        if (::strcasecmp(ext, ".mp3") != 0 && ::strcasecmp(ext, ".wma") != 0) continue;
        struct stat st {};
        if (::fstatat(dirFd, entry->d_name, &st, 0) == 0) bytes += st.st_size;
    }
    ::closedir(dir);
    const double s = Seconds(start);
    if (bytes < 0) std::printf("?");
    return s;
}

double TagReadSeconds(const std::vector<std::string>& files) {
    long long total = 0;
    const auto start = Clock::now();
    for (const std::string& path : files) {
        if (path.size() > 4 && path.compare(path.size() - 4, 4, ".wma") == 0) {
            TWMAfile wma;
            wma.LoadFile(path);
            total += wma.BitRate;
        } else {
            TAudioInfo info;
            info.AnalyzeFile(path);
            total += info.DurationMs;
        }
    }
    const double s = Seconds(start);
    if (total < 0) std::printf("?");
    return s;
}

struct TFigure {
    double Total = 0, Sql = 0;
    long Runs = 0;
    int64_t TagReads = 0;
};

struct TCase {
    std::string Engine;
    int Songs = 0;
    std::string Where;
    TFigure Rebuild, Refresh, FirstRefresh;
    double FirstRefreshOverBare = 0;  // median of the paired ratios
    double IdleTickOverBare = 0;      // a monitor tick on an idle player / bare listing
    double ListingTickOverBare = 0;   // a monitor tick that lists the folder / bare listing
};

TFigure MedianFigure(std::vector<TFigure> figures) {
    std::sort(figures.begin(), figures.end(),
              [](const TFigure& a, const TFigure& b) { return a.Total < b.Total; });
    return figures[figures.size() / 2];
}

TCase RunCase(const std::string& audioDir, int songs, TSqlEngineKind kind, int repeat, int rebuildRepeat,
              const std::string& where) {
    TCase c;
    c.Engine = SqlEngineKindName(kind);
    c.Songs = songs;
    c.Where = where;
    TPlainCatalogueHost services(audioDir);
    auto engine = std::make_unique<TTimedEngine>(MakeSqlEngine(kind));
    TTimedEngine* timed = engine.get();
    TCatalogue catalogue(services, std::move(engine));

    auto measure = [&](TFigure& f, auto&& work) {
        const double sql0 = timed->SqlSeconds;
        const long runs0 = timed->Runs;
        const int64_t reads0 = AudioFileLoadCount();
        const auto start = Clock::now();
        work();
        f.Total = Seconds(start);
        f.Sql = timed->SqlSeconds - sql0;
        f.Runs = timed->Runs - runs0;
        f.TagReads = AudioFileLoadCount() - reads0;
    };
    std::vector<TFigure> rebuilds(rebuildRepeat);
    for (TFigure& f : rebuilds) measure(f, [&] { catalogue.RebuildDatabase(); });
    c.Rebuild = MedianFigure(rebuilds);
    if (catalogue.SongList.RowCount() != static_cast<size_t>(songs))
        std::fprintf(stderr, "warning: %zu of %d songs catalogued\n", catalogue.SongList.RowCount(), songs);

    std::vector<TFigure> refreshes(repeat);
    for (TFigure& f : refreshes) measure(f, [&] { catalogue.RefreshAll(); });
    c.Refresh = MedianFigure(refreshes);

    // Each a new catalogue over the same player, as at every start.
    std::vector<TFigure> firstRefreshes(repeat);
    std::vector<double> overBare;
    for (TFigure& f : firstRefreshes) {
        const double bare = BareListingSeconds(audioDir);
        TPlainCatalogueHost freshServices(audioDir);
        auto freshEngine = std::make_unique<TTimedEngine>(MakeSqlEngine(kind));
        timed = freshEngine.get();
        TCatalogue fresh(freshServices, std::move(freshEngine));
        measure(f, [&] { fresh.RefreshAll(); });
        if (bare > 0) overBare.push_back(f.Total / bare);
    }
    c.FirstRefreshOverBare = overBare.empty() ? 0 : Median(overBare);
    c.FirstRefresh = MedianFigure(firstRefreshes);

    // The folder monitor on an idle player: the folder's time an hour back (as
    // on a player left alone), one listing recorded, then ticks that find
    // nothing changed, each paired with a bare listing right before it.
    const timespec times[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 3600, 0}};
    ::utimensat(AT_FDCWD, audioDir.c_str(), times, 0);
    catalogue.PollAudioDirectory();
    std::vector<double> tickOverBare;
    for (int r = 0; r < std::max(repeat, 9); ++r) {
        const double bare = BareListingSeconds(audioDir);
        const auto start = Clock::now();
        catalogue.PollAudioDirectory();
        if (bare > 0) tickOverBare.push_back(Seconds(start) / bare);
    }
    c.IdleTickOverBare = Median(tickOverBare);
    // The same ticks while the folder's time is seconds old, when every tick
    // still lists it (as every tick did before the folder's time was looked at).
    const timespec recent[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
    ::utimensat(AT_FDCWD, audioDir.c_str(), recent, 0);
    tickOverBare.clear();
    for (int r = 0; r < std::max(repeat, 9); ++r) {
        const double bare = BareListingSeconds(audioDir);
        const auto start = Clock::now();
        catalogue.PollAudioDirectory();
        if (bare > 0) tickOverBare.push_back(Seconds(start) / bare);
    }
    c.ListingTickOverBare = Median(tickOverBare);
    return c;
}

// The shell engine's rebuild over the embedded one's, each pair taken one right
// after the other on the same player: the median of the paired ratios.
double PairedRebuildRatio(const std::string& audioDir, int repeat) {
    std::vector<double> ratios;
    for (int r = 0; r < repeat; ++r) {
        double seconds[2] = {0, 0};
        for (int k = 0; k < 2; ++k) {
            TPlainCatalogueHost services(audioDir);
            TCatalogue catalogue(services, k == 0 ? TSqlEngineKind::Embedded : TSqlEngineKind::Shell);
            const auto start = Clock::now();
            if (!catalogue.RebuildDatabase().Done()) std::fprintf(stderr, "warning: a rebuild failed\n");
            seconds[k] = Seconds(start);
        }
        if (seconds[0] > 0) ratios.push_back(seconds[1] / seconds[0]);
    }
    return Median(ratios);
}

void Print(const char* what, const TFigure& f, int songs) {
    const double per1000 = 1000.0 / songs;
    std::printf(
        "  %-30s %9.3f s  %8.1f ms/1000 songs  sql %8.1f ms/1000 (%6ld runs)  other %7.1f ms/1000  "
        "tag reads %6lld\n",
        what, f.Total, f.Total * per1000 * 1000, f.Sql * per1000 * 1000, f.Runs,
        (f.Total - f.Sql) * per1000 * 1000, static_cast<long long>(f.TagReads));
}

std::vector<std::string> SplitList(const std::string& text) {
    std::vector<std::string> parts;
    std::stringstream s(text);
    for (std::string part; std::getline(s, part, ',');)
        if (!part.empty()) parts.push_back(part);
    return parts;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes = {1000, 5000};
    std::vector<std::string> engines = {"embedded", "shell"};
    int repeat = 5;
    int rebuildRepeat = 3;
    std::string base =
        (fs::temp_directory_path() / ("velmora-bench-core-" + std::to_string(::getpid()))).string();
    std::string ramdisk;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](const char* name) { return a.substr(std::strlen(name)); };
        if (a.rfind("--songs=", 0) == 0) {
            sizes.clear();
            for (const std::string& s : SplitList(value("--songs="))) sizes.push_back(std::stoi(s));
        } else if (a.rfind("--engines=", 0) == 0) {
            engines = SplitList(value("--engines="));
        } else if (a.rfind("--repeat=", 0) == 0) {
            repeat = std::max(1, std::stoi(value("--repeat=")));
        } else if (a.rfind("--rebuild-repeat=", 0) == 0) {
            rebuildRepeat = std::max(1, std::stoi(value("--rebuild-repeat=")));
        } else if (a.rfind("--dir=", 0) == 0) {
            base = value("--dir=");
        } else if (a.rfind("--ramdisk=", 0) == 0) {
            ramdisk = value("--ramdisk=") + "/velmora-bench-core-" + std::to_string(::getpid());
        } else {
            std::fprintf(stderr,
                         "usage: bench_catalogue [--songs=N,...] [--engines=embedded,shell] [--repeat=R] "
                         "[--dir=FOLDER] [--ramdisk=FOLDER]\n");
            return 2;
        }
    }
    setenv("VELMORA_REGISTRY", (base + "-registry.reg").c_str(), 1);
    setenv("XDG_STATE_HOME", (base + "-state").c_str(), 1);

    std::vector<TCase> cases;
    for (int songs : sizes) {
        std::vector<std::pair<std::string, std::string>> places = {{"disk", base + "/player"}};
        if (!ramdisk.empty()) places.push_back({"ramdisk", ramdisk + "/player"});
        for (const auto& [where, dir] : places) {
            const std::vector<std::string> files = MakePlayer(dir, songs);
            std::vector<double> raw, tags, bare;
            for (int r = 0; r < repeat; ++r) {
                raw.push_back(RawReadSeconds(files));
                tags.push_back(TagReadSeconds(files));
                bare.push_back(BareListingSeconds(dir));
            }
            std::printf("%d songs on %s: bare listing (names and sizes) %.2f ms/1000\n", songs, where.c_str(),
                        Median(bare) * 1e6 / songs);
            std::printf("%d songs on %s (%s): raw read %.1f ms/1000, tag readers %.1f ms/1000 (ratio %.2f)\n",
                        songs, where.c_str(), dir.c_str(), Median(raw) * 1e6 / songs,
                        Median(tags) * 1e6 / songs, Median(tags) / Median(raw));
            std::fflush(stdout);
            for (const std::string& name : engines) {
                std::optional<TSqlEngineKind> kind = ParseSqlEngineKind(name);
                if (!kind) continue;
                TCase c = RunCase(dir, songs, *kind, repeat, rebuildRepeat, where);
                std::printf(" engine %s\n", c.Engine.c_str());
                Print("rebuild", c.Rebuild, songs);
                Print("refresh, nothing changed", c.Refresh, songs);
                Print("first refresh after start", c.FirstRefresh, songs);
                std::printf(
                    "  first refresh after start / bare listing taken right before it: %.2f "
                    "(median of %d pairs)\n",
                    c.FirstRefreshOverBare, repeat);
                std::printf(
                    "  monitor tick on an idle player / bare listing taken right before it: %.4f "
                    "(median of %d pairs)\n",
                    c.IdleTickOverBare, std::max(repeat, 9));
                std::printf(
                    "  monitor tick that lists the folder / bare listing taken right before it: %.2f "
                    "(median of %d pairs)\n",
                    c.ListingTickOverBare, std::max(repeat, 9));
                std::fflush(stdout);
                cases.push_back(c);
            }
            if (engines.size() > 1) {
                std::printf(" rebuild, shell engine / embedded engine: %.2f (median of %d pairs)\n",
                            PairedRebuildRatio(dir, rebuildRepeat), rebuildRepeat);
                std::fflush(stdout);
            }
            fs::remove_all(fs::path(dir).parent_path());
        }
    }

    // Growth from the smallest to the largest player, per song.
    if (sizes.size() > 1) {
        std::printf(
            "\ngrowth of the time per song from %d to %d songs (1.00 = linear in the number of songs):\n",
            sizes.front(), sizes.back());
        for (const TCase& small : cases) {
            if (small.Songs != sizes.front()) continue;
            for (const TCase& big : cases) {
                if (big.Songs != sizes.back() || big.Engine != small.Engine || big.Where != small.Where)
                    continue;
                auto ratio = [&](const TFigure& a, const TFigure& b) {
                    return (b.Total / big.Songs) / (a.Total / small.Songs);
                };
                std::printf("  %-8s %-7s rebuild %.2f   refresh %.2f   first refresh %.2f\n",
                            small.Engine.c_str(), small.Where.c_str(), ratio(small.Rebuild, big.Rebuild),
                            ratio(small.Refresh, big.Refresh), ratio(small.FirstRefresh, big.FirstRefresh));
            }
        }
    }
    std::error_code ec;
    fs::remove_all(base, ec);
    if (!ramdisk.empty()) fs::remove_all(ramdisk, ec);
    fs::remove(base + "-registry.reg", ec);
    return 0;
}
