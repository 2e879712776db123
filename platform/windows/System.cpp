// Environment, host, program location and threads on Windows.
#include "platform/System.h"

#include <mutex>
#include <optional>

#include "platform/CommonParts.h"
#include "platform/windows/Wide.h"

// After windows.h, which it needs.
#include <shellapi.h>

namespace velmora::platform {

namespace {

std::mutex argumentsMutex;
std::optional<std::vector<std::string>> givenArguments;

// The main thread is the one that ran the program's static initialisers.
const DWORD mainThreadId = GetCurrentThreadId();

}  // namespace

bool GetEnv(const std::string& name, std::string& value) {
    if (name.empty() || name.find('=') != std::string::npos) return false;
    // The wide environment holds the texts as set; the C runtime's narrow copy
    // would have them in the ANSI code page.
    const std::wstring wideName = Widen(name);
    SetLastError(ERROR_SUCCESS);
    const DWORD size = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    if (size == 0) {
        if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return false;
        value.clear();
        return true;
    }
    std::wstring text(size, L'\0');
    const DWORD length = GetEnvironmentVariableW(wideName.c_str(), text.data(), size);
    text.resize(length);
    value = Narrow(text);
    return true;
}

bool GetHostName(std::string& name) {
    wchar_t buffer[256] = {};
    DWORD size = static_cast<DWORD>(std::size(buffer));
    if (!GetComputerNameExW(ComputerNameDnsHostname, buffer, &size) || size == 0) return false;
    name = Narrow(std::wstring_view(buffer, size));
    return true;
}

std::string ProgramPath() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return {};
        if (length < buffer.size()) {
            buffer.resize(length);
            std::string path = Narrow(buffer);
            for (char& c : path)
                if (c == '\\') c = '/';
            return path;
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::string ProgramFolder() {
    std::string path = ProgramPath();
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    // "C:/veziz.exe" lies in "C:/", whose name needs the separator.
    if (slash == 2 && path[1] == ':') return path.substr(0, 3);
    return path.substr(0, slash);
}

std::vector<std::string> ProgramArguments() {
    {
        std::lock_guard<std::mutex> lock(argumentsMutex);
        if (givenArguments) return *givenArguments;
    }
    std::vector<std::string> arguments;
    int count = 0;
    wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
    if (words == nullptr) return arguments;
    for (int i = 1; i < count; ++i) arguments.push_back(Narrow(words[i]));
    LocalFree(words);
    return arguments;
}

void SetProgramArguments(std::vector<std::string> arguments) {
    std::lock_guard<std::mutex> lock(argumentsMutex);
    givenArguments = std::move(arguments);
}

bool IsProcessMainThread() {
    return GetCurrentThreadId() == mainThreadId;
}

namespace {

// A drive path (C:/ or C:\ and on) or a network path.
bool IsAbsolute(const std::string& path) {
    if (path.size() >= 3 && path[1] == ':' && (path[2] == '/' || path[2] == '\\')) return true;
    return path.size() >= 2 && (path[0] == '/' || path[0] == '\\') && (path[1] == '/' || path[1] == '\\');
}

std::string WithSlashes(std::string path) {
    for (char& c : path)
        if (c == '\\') c = '/';
    while (path.size() > 3 && path.back() == '/') path.pop_back();
    return path;
}

}  // namespace

std::string StateFolder() {
    // XDG_STATE_HOME is nothing to Windows itself, but it puts the state where
    // a test or a portable set-up wants it, as on Linux.
    std::string base;
    if (GetEnv("XDG_STATE_HOME", base) && IsAbsolute(base)) return WithSlashes(base) + "/velmora-veziz";
    if (GetEnv("LOCALAPPDATA", base) && IsAbsolute(base)) return WithSlashes(base) + "/Velmora Veziz";
    return "";
}

namespace detail {

unsigned long CurrentProcessNumber() {
    return static_cast<unsigned long>(GetCurrentProcessId());
}

}  // namespace detail

}  // namespace velmora::platform
