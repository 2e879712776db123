// The window's start on a large player against `veziz refresh` of the same
// player: CPU time (user + system) of each as a process of its own, and the
// window's peak memory. The window starts as the program does (support library,
// main window shown on the offscreen platform) and ends once its first refresh
// and play list refresh are done; `veziz refresh` does the same catalogue work
// without a window. MyDb is made complete by a `veziz rebuild` first.
//   bench_window_start [--songs=1000,5000] [--repeat=5] [--dir=FOLDER]
// Figures are medians of --repeat runs of each, taken in turns; the ratio is the
// median of the ratios of each window start to the refresh run right after it.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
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
        // The activation that starts the refresh may come from the platform or
        // from here; the form runs its first refresh only once either way.
        QTimer::singleShot(0, &form, [&] {
            form.FormActivate();
            songs = static_cast<int>(form.Catalogue->SongList.RowCount());
            QApplication::quit();
        });
        application.exec();
    }
    velmora::CorvUtilShutdown();
    std::printf("%d\n", songs);
    return songs > 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--window-child") == 0) return WindowChild(argc, argv);

    std::vector<int> sizes{1000, 5000};
    int repeat = 5;
    std::string dir = (fs::temp_directory_path() / "velmora-bench-window").string();
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--songs=", 0) == 0)
            sizes = NumberList(arg.substr(8));
        else if (arg.rfind("--repeat=", 0) == 0)
            repeat = std::max(1, std::atoi(arg.c_str() + 9));
        else if (arg.rfind("--dir=", 0) == 0)
            dir = arg.substr(6);
        else {
            std::fprintf(stderr, "bench_window_start [--songs=1000,5000] [--repeat=5] [--dir=FOLDER]\n");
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
    }
    fs::remove_all(dir);
    return 0;
}
