// The window's start on a large player against `veziz refresh` of the same
// player: CPU time (user + system) of each as a process of its own, and the
// window's peak memory. The window starts as the program does (support library,
// main window shown on the offscreen platform) and ends once its first refresh
// and play list refresh are done; `veziz refresh` does the same catalogue work
// without a window. MyDb is made complete by a `veziz rebuild` first.
//   bench_window_start [--songs=1000,5000] [--repeat=5] [--dir=FOLDER]
// Figures are medians of --repeat runs of each, taken in turns; the ratio is the
// median of the ratios of each window start to the refresh run right after it.
//
// --keep leaves the last player in --dir, for a profile of the window on it.
//
// With --against=PROGRAM (another build's bench_window_start): that build's
// window starts too, in turns with this one's on the same player (the order
// alternating by round), and the paired ratios of peak memory and CPU time,
// this build over the other, are printed with the medians of each side.
//   bench_window_start --songs=20000 --repeat=3 --against=/tmp/before/bench_window_start
//
// With --idle=SECONDS: the window left alone on the player for that long once
// its first refresh is done, its folder watched (QFileSystemWatcher, the timer
// the fallback) against the same window with watching off (the timer's tick
// each second alone), in turns: the CPU time of the idle span as a share of one
// core, and the window's peak memory over its whole run.
//   bench_window_start --idle=60 [--songs=20000] [--repeat=3]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QFileSystemWatcher>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/Application.h"
#include "app/Main.h"
#include "corvutil/CorvUtil.h"
#include "support/BenchPlayer.h"

namespace {

namespace fs = std::filesystem;

struct TChildCost {
    double CpuSeconds = 0;
    long PeakKiB = 0;
    int Status = -1;
};

// Runs argv as a child process and answers its CPU time and peak memory.
TChildCost RunChild(const std::vector<std::string>& argv) {
    TChildCost cost;
    std::fflush(nullptr);  // nothing buffered here is printed again by the child
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        if (!std::getenv("BENCH_SHOW_OUTPUT")) {
            std::freopen("/dev/null", "w", stdout);
            std::freopen("/dev/null", "w", stderr);
        }
        execv(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return cost;
    cost.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    cost.CpuSeconds = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
                      usage.ru_stime.tv_usec / 1e6;
    cost.PeakKiB = usage.ru_maxrss;
    return cost;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

std::vector<int> NumberList(const std::string& text) {
    std::vector<int> numbers;
    size_t from = 0;
    while (from < text.size()) {
        size_t comma = text.find(',', from);
        if (comma == std::string::npos) comma = text.size();
        numbers.push_back(std::atoi(text.substr(from, comma - from).c_str()));
        from = comma + 1;
    }
    return numbers;
}

// Runs then once the window's first refresh is over. The refresh starts as the
// window is shown and lets events run, so a call queued behind it may come
// while it is still under way.
void WhenStarted(velmora::TForm1& form, const std::function<void()>& then) {
    QTimer::singleShot(0, &form, [&form, then] {
        if (form.WasActivated)
            then();
        else
            WhenStarted(form, then);
    });
}

// The child: the program's start, ended after the first activation's refresh.
int WindowChild(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    velmora::TApplication application(argc, argv);
    velmora::TApplication::InstallSupportHooks();
    velmora::CorvUtilStartup();
    int songs = 0;
    {
        velmora::TForm1 form;
        form.show();
        WhenStarted(form, [&] {
            songs = static_cast<int>(form.Catalogue->SongList.RowCount());
            QApplication::quit();
        });
        application.exec();
    }
    velmora::CorvUtilShutdown();
    std::printf("%d\n", songs);
    return songs > 0 ? 0 : 1;
}

double CpuSecondsOfSelf() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
           usage.ru_stime.tv_usec / 1e6;
}

// The child of --idle: the window started, its first refresh done, then left
// alone for `seconds`; prints the CPU seconds of that span.
int IdleChild(int argc, char** argv, int seconds, bool watch) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    velmora::TApplication application(argc, argv);
    velmora::TApplication::InstallSupportHooks();
    velmora::CorvUtilStartup();
    int songs = 0;
    double idleCpu = 0;
    {
        velmora::TForm1 form;
        form.WatchSongFolder = watch;
        form.show();
        double startCpu = 0;
        WhenStarted(form, [&] {
            songs = static_cast<int>(form.Catalogue->SongList.RowCount());
            // The monitor's first tick lists the folder once, as it does after every start.
            form.TimerDirMonitorTimer();
            startCpu = CpuSecondsOfSelf();
            QTimer::singleShot(seconds * 1000, &form, [&] {
                idleCpu = CpuSecondsOfSelf() - startCpu;
                QApplication::quit();
            });
        });
        application.exec();
        if (watch == form.FolderWatcher->directories().isEmpty()) {
            std::fprintf(stderr, "the folder is %swatched\n", watch ? "not " : "");
            return 1;
        }
    }
    velmora::CorvUtilShutdown();
    std::printf("%.6f\n", idleCpu);
    return songs > 0 ? 0 : 1;
}

// Runs argv as a child as RunChild does, and reads the number it prints.
TChildCost RunIdleChild(const std::vector<std::string>& argv, double& printed) {
    char path[] = "/tmp/velmora-idle-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return {};
    std::fflush(nullptr);
    TChildCost cost;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fd, 1);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    close(fd);
    int status = 0;
    rusage usage{};
    if (pid > 0 && wait4(pid, &status, 0, &usage) == pid) {
        cost.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        cost.PeakKiB = usage.ru_maxrss;
    }
    printed = std::atof(velmora::bench::ReadFile(path).c_str());
    unlink(path);
    return cost;
}

int Idle(const std::string& self, const std::string& veziz, const std::string& dir, int songs, int repeat,
         int seconds) {
    const std::string root = dir + "/player";
    const std::string audio = root + "/_system/media/audio";
    velmora::bench::MakePlayer(audio, songs);
    setenv("VELMORA_DRIVE_ROOTS", root.c_str(), 1);
    if (RunChild({veziz, "rebuild", audio}).Status != 0) {
        std::fprintf(stderr, "veziz rebuild failed on %s\n", audio.c_str());
        return 1;
    }
    std::vector<double> watched, ticking, watchedPeak, tickingPeak;
    for (int r = 0; r < repeat; ++r) {
        for (const bool watch : {true, false}) {
            double cpu = 0;
            const TChildCost c =
                RunIdleChild({self, "--idle-child", std::to_string(seconds), watch ? "watch" : "tick"}, cpu);
            if (c.Status != 0) {
                std::fprintf(stderr, "an idle run failed (%d)\n", c.Status);
                return 1;
            }
            (watch ? watched : ticking).push_back(100.0 * cpu / seconds);
            (watch ? watchedPeak : tickingPeak).push_back(c.PeakKiB / 1024.0);
            std::printf("  run %d %-8s %8.3f %% of a core, peak %.1f MiB\n", r + 1,
                        watch ? "watched" : "ticking", 100.0 * cpu / seconds, c.PeakKiB / 1024.0);
            std::fflush(stdout);
        }
    }
    const double w = Median(watched), t = Median(ticking);
    std::printf("songs %d, idle %d s, %d runs each, medians\n", songs, seconds, repeat);
    std::printf("idle CPU, folder watched:        %8.3f %% of a core\n", w);
    std::printf("idle CPU, timer alone:           %8.3f %% of a core\n", t);
    std::printf("ratio watched / timer alone:     %8.2f\n", t > 0 ? w / t : 0);
    std::printf("peak memory, watched:            %8.1f MiB\n", Median(watchedPeak));
    std::printf("peak memory, timer alone:        %8.1f MiB\n", Median(tickingPeak));
    return 0;
}

// --against: this build's window and the other's in turns on the player made
// for `songs`; prints the medians of the paired ratios (this / other).
bool Against(const std::string& self, const std::string& other, int songs, int repeat) {
    std::vector<double> peakRatio, cpuRatio, selfPeak, otherPeak;
    for (int r = 0; r < repeat; ++r) {
        TChildCost mine, theirs;
        if (r % 2 == 0) {
            mine = RunChild({self, "--window-child"});
            theirs = RunChild({other, "--window-child"});
        } else {
            theirs = RunChild({other, "--window-child"});
            mine = RunChild({self, "--window-child"});
        }
        if (mine.Status != 0 || theirs.Status != 0) {
            std::fprintf(stderr, "a run failed (this %d, other %d)\n", mine.Status, theirs.Status);
            return false;
        }
        std::printf("  round %d: peak %.1f / %.1f MiB, CPU %.3f / %.3f s\n", r + 1, mine.PeakKiB / 1024.0,
                    theirs.PeakKiB / 1024.0, mine.CpuSeconds, theirs.CpuSeconds);
        selfPeak.push_back(mine.PeakKiB / 1024.0);
        otherPeak.push_back(theirs.PeakKiB / 1024.0);
        if (theirs.PeakKiB > 0) peakRatio.push_back(static_cast<double>(mine.PeakKiB) / theirs.PeakKiB);
        if (theirs.CpuSeconds > 0) cpuRatio.push_back(mine.CpuSeconds / theirs.CpuSeconds);
    }
    std::printf("%-6d this / other: peak memory %.3f (%.1f / %.1f MiB), window CPU %.3f\n", songs,
                Median(peakRatio), Median(selfPeak), Median(otherPeak), Median(cpuRatio));
    std::fflush(stdout);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--window-child") == 0) return WindowChild(argc, argv);
    if (argc > 3 && std::strcmp(argv[1], "--idle-child") == 0) {
        // The player is found on the drive root the parent names (VELMORA_DRIVE_ROOTS).
        const int seconds = std::atoi(argv[2]);
        const bool watch = std::strcmp(argv[3], "watch") == 0;
        int childArgc = 1;
        return IdleChild(childArgc, argv, seconds, watch);
    }

    std::vector<int> sizes{1000, 5000};
    int repeat = 5;
    int idleSeconds = 0;
    std::string against;
    bool keep = false;
    std::string dir = (fs::temp_directory_path() / "velmora-bench-window").string();
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--songs=", 0) == 0)
            sizes = NumberList(arg.substr(8));
        else if (arg.rfind("--repeat=", 0) == 0)
            repeat = std::max(1, std::atoi(arg.c_str() + 9));
        else if (arg.rfind("--dir=", 0) == 0)
            dir = arg.substr(6);
        else if (arg.rfind("--idle=", 0) == 0)
            idleSeconds = std::max(1, std::atoi(arg.c_str() + 7));
        else if (arg.rfind("--against=", 0) == 0)
            against = fs::absolute(arg.substr(10)).string();
        else if (arg == "--keep")
            keep = true;
        else {
            std::fprintf(
                stderr,
                "bench_window_start [--songs=1000,5000] [--repeat=5] [--dir=FOLDER] [--idle=SECONDS] "
                "[--against=PROGRAM] [--keep]\n");
            return 2;
        }
    }
    const std::string self = fs::canonical("/proc/self/exe").string();
    const std::string veziz = VELMORA_VEZIZ_PATH;

    // Nothing of the user's settings is read or written.
    const std::string home = dir + "/home";
    fs::create_directories(home);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    setenv("VELMORA_REGISTRY", (home + "/registry.reg").c_str(), 1);
    if (idleSeconds > 0) {
        const bool sizesGiven = std::any_of(
            argv + 1, argv + argc, [](const char* a) { return std::strncmp(a, "--songs=", 8) == 0; });
        const int idleRepeat = std::any_of(argv + 1, argv + argc,
                                           [](const char* a) { return std::strncmp(a, "--repeat=", 9) == 0; })
                                   ? repeat
                                   : 3;
        const int result =
            Idle(self, veziz, dir, sizesGiven ? sizes.front() : 20000, idleRepeat, idleSeconds);
        fs::remove_all(dir);
        return result;
    }

    std::printf("%-6s %14s %14s %8s %12s\n", "songs", "window CPU s", "refresh CPU s", "ratio", "window MiB");
    for (int songs : sizes) {
        const std::string root = dir + "/player";
        const std::string audio = root + "/_system/media/audio";
        velmora::bench::MakePlayer(audio, songs);
        fs::remove(home + "/registry.reg");
        setenv("VELMORA_DRIVE_ROOTS", root.c_str(), 1);
        if (RunChild({veziz, "rebuild", audio}).Status != 0) {
            std::fprintf(stderr, "veziz rebuild failed on %s\n", audio.c_str());
            return 1;
        }
        std::vector<double> window, refresh, peak, ratio;
        for (int r = 0; r < repeat; ++r) {
            const TChildCost w = RunChild({self, "--window-child"});
            const TChildCost v = RunChild({veziz, "refresh", audio});
            if (w.Status != 0 || v.Status != 0) {
                std::fprintf(stderr, "a run failed (window %d, refresh %d)\n", w.Status, v.Status);
                return 1;
            }
            window.push_back(w.CpuSeconds);
            refresh.push_back(v.CpuSeconds);
            peak.push_back(w.PeakKiB / 1024.0);
            if (v.CpuSeconds > 0) ratio.push_back(w.CpuSeconds / v.CpuSeconds);
        }
        const double w = Median(window), v = Median(refresh);
        std::printf("%-6d %14.3f %14.3f %8.2f %12.1f\n", songs, w, v, ratio.empty() ? 0 : Median(ratio),
                    Median(peak));
        std::fflush(stdout);
        if (!against.empty() && !Against(self, against, songs, repeat)) return 1;
    }
    // --keep: the last player stays, for a profile of the window on it (the
    // child takes its settings and drive from HOME, XDG_CONFIG_HOME,
    // VELMORA_REGISTRY and VELMORA_DRIVE_ROOTS as set above).
    if (keep)
        std::printf("kept: %s\n", dir.c_str());
    else
        fs::remove_all(dir);
    return 0;
}
