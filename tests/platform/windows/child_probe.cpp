// A child for the Windows process tests:
//   child_probe echo       copies standard input to standard output, writes
//                          "to stderr" to standard error and exits with 7;
//   child_probe sleep MS   sleeps for MS milliseconds;
//   child_probe args ...   prints each argument it was given on a line.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/System.h"

int main() {
    const auto args = velmora::platform::ProgramArguments();
    if (args.empty()) return 2;
    if (args[0] == "echo") {
        int c;
        while ((c = std::getchar()) != EOF) std::putchar(c);
        std::fputs("to stderr", stderr);
        return 7;
    }
    if (args[0] == "sleep" && args.size() == 2) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(args[1])));
        return 0;
    }
    if (args[0] == "args") {
        for (size_t i = 1; i < args.size(); ++i) std::printf("[%s]\n", args[i].c_str());
        return 0;
    }
    return 2;
}
