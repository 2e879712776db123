/*
 * Answers questions about the running process and its surroundings on Linux: environment
 * variables, the host name, the program's path and folder from /proc/self/exe, its arguments, its
 * state folder and whether the caller is on the main thread. ProgramArguments prefers a list
 * stored by SetProgramArguments, shared under one mutex, and otherwise parses /proc/self/cmdline
 * on every call. StateFolder builds its answer from GetEnv.
 */
#include "platform/System.h"

#include "platform/CommonParts.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>

namespace velmora::platform {

namespace {

// Guards givenArguments, which SetProgramArguments writes and ProgramArguments reads from any
// thread.
std::mutex argumentsMutex;
std::optional<std::vector<std::string>> givenArguments;

}  // namespace

bool GetEnv(const std::string& name, std::string& value) {
    // An empty name or one holding '=' cannot name a variable, so it is refused before getenv.
    if (name.empty() || name.find('=') != std::string::npos) return false;
    const char* text = std::getenv(name.c_str());
    if (text == nullptr) return false;
    value = text;
    return true;
}

bool GetHostName(std::string& name) {
    // HOST_NAME_MAX is 64 on Linux; a larger buffer costs nothing and is NUL-terminated by hand
    // because gethostname does not promise that on truncation.
    char buffer[1025] = {};
    if (gethostname(buffer, sizeof buffer - 1) != 0) return false;
    buffer[sizeof buffer - 1] = '\0';
    if (buffer[0] == '\0') return false;
    name = buffer;
    return true;
}

std::string ProgramPath() {
    // The link's length is not known in advance; grow until readlink leaves room.
    std::string buffer(256, '\0');
    for (;;) {
        ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) return {};
        // readlink adds no NUL, and a result filling the whole buffer may be cut short, so only a
        // shorter one is whole; a 300-byte path fails at 256, then fits at 512.
        if (static_cast<size_t>(length) < buffer.size()) {
            buffer.resize(static_cast<size_t>(length));
            return buffer;
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::string ProgramFolder() {
    std::string path = ProgramPath();
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    // "/prog" has its slash at 0 and gives "/" rather than "".
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::vector<std::string> ProgramArguments() {
    {
        std::lock_guard<std::mutex> lock(argumentsMutex);
        if (givenArguments) return *givenArguments;
    }
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> arguments;
    size_t start = 0;
    bool first = true;
    while (start < all.size()) {
        size_t end = all.find('\0', start);
        if (end == std::string::npos) end = all.size();
        // Each NUL ends one argument and the first is the program path: "prog\0-v\0x\0" gives
        // {"-v", "x"}.
        if (!first) arguments.push_back(all.substr(start, end - start));
        first = false;
        start = end + 1;
    }
    return arguments;
}

void SetProgramArguments(std::vector<std::string> arguments) {
    std::lock_guard<std::mutex> lock(argumentsMutex);
    givenArguments = std::move(arguments);
}

std::string StateFolder() {
    std::string base;
    // An unset, empty or relative XDG_STATE_HOME falls back to $HOME/.local/state; without an
    // absolute HOME the answer is "".
    if (!GetEnv("XDG_STATE_HOME", base) || base.empty() || base[0] != '/') {
        std::string home;
        if (!GetEnv("HOME", home) || home.empty() || home[0] != '/') return "";
        base = home + "/.local/state";
    }
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return base + "/velmora-veziz";
}

bool IsProcessMainThread() {
    // On Linux the main thread's thread id equals the process id.
    return static_cast<pid_t>(syscall(SYS_gettid)) == getpid();
}

namespace detail {

unsigned long CurrentProcessNumber() {
    return static_cast<unsigned long>(getpid());
}

}  // namespace detail
}  // namespace velmora::platform
