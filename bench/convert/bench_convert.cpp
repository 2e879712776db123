// Converts the songs named on the command line to MP3 on the worker pool, as a
// copy to the player does, for bench/convert/run.sh to time from outside.
//   bench_convert [--workers=N] [--bitrate=K] OUT_DIR SOURCE...
// Each SOURCE becomes OUT_DIR/<its name>.mp3. Exit 1 when any song failed.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "convert/ConvertPool.h"

int main(int argc, char** argv) {
    using namespace velmora;
    unsigned workers = 0;
    TConvertOptions options;
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--workers=", 0) == 0)
            workers = static_cast<unsigned>(std::atoi(a.c_str() + 10));
        else if (a.rfind("--bitrate=", 0) == 0)
            options.BitRate = std::atoi(a.c_str() + 10);
        else
            args.push_back(a);
    }
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: bench_convert [--workers=N] [--bitrate=K] OUT_DIR SOURCE...\n");
        return 2;
    }
    std::vector<TConvertJob> jobs;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& source = args[i];
        jobs.push_back({source, args[0] + "/" + source.substr(source.rfind('/') + 1) + ".mp3"});
    }
    int failed = 0;
    TConvertEvents events;
    events.Finished = [&](size_t i, const TConvertResult& r) {
        if (r.Converted()) return;
        ++failed;
        std::fprintf(stderr, "%s: %s\n", jobs[i].Source.c_str(), r.Reason.c_str());
    };
    RunConversions(jobs, options, workers, events);
    return failed == 0 ? 0 : 1;
}
