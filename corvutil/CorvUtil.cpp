#include "corvutil/CorvUtil.h"

#include <cxxabi.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <mutex>
#include <random>
#include <set>
#include <typeinfo>
#include <utility>

#include "corvutil/CorvReg.h"
#include "platform/Files.h"
#include "platform/Process.h"
#include "platform/System.h"

namespace velmora {

namespace {

// How long a child that ran past its time limit gets to end after SIGTERM.
constexpr uint32_t kOverrunGraceMs = 1000;
// New names drawn when a temporary file name turns out to be taken.
constexpr int kTempFileAttempts = 100;
constexpr size_t kReadChunk = 1 << 16;

TCorvUtilHooks hooks;
std::mutex titleMutex;
std::string applicationTitle;

std::mutex randomMutex;
std::mt19937& Generator() {
    // Seeded from the clock on first use; start-up seeds it again.
    static std::mt19937 generator(
        static_cast<uint32_t>(std::chrono::system_clock::now().time_since_epoch().count()));
    return generator;
}

std::mutex hostMutex;
std::string cachedHostName;

void ShowMessageText(const std::string& text) {
    if (hooks.ShowMessage) {
        hooks.ShowMessage(text);
    } else {
        std::cerr << text << std::endl;
    }
}

// The hourglass for the life of the guard, on the main thread only.
class CursorGuard {
  public:
    CursorGuard() : active_(IsMainThread() && hooks.BeginBusyCursor && hooks.EndBusyCursor) {
        if (active_) hooks.BeginBusyCursor();
    }
    ~CursorGuard() {
        if (!active_) return;
        try {
            hooks.EndBusyCursor();
        } catch (...) {
            // Restoring the cursor must not end the program from a destructor.
        }
    }
    CursorGuard(const CursorGuard&) = delete;
    CursorGuard& operator=(const CursorGuard&) = delete;

  private:
    bool active_;
};

// One temporary file of a run: closed, and deleted when this run created it.
struct RunFile {
    std::string Path;
    int Fd = -1;
    ~RunFile() {
        if (Fd >= 0) {
            close(Fd);
            platform::RemoveFile(Path);
        }
    }
};

// Creates the file under a fresh unique name. A name that is taken, even by a file or
// link planted after GetUniquePath looked, is never opened: another name is drawn.
bool CreateRunFile(const std::string& baseName, RunFile& file) {
    for (int attempt = 0; attempt < kTempFileAttempts; ++attempt) {
        GetUniquePath(GetTempDir(), baseName, ".tmp", false, file.Path);
        file.Fd = platform::CreateExclusiveFile(file.Path);
        if (file.Fd >= 0) return true;
        if (errno != EEXIST) return false;
    }
    return false;
}

bool SeekToStart(int fd) {
    return lseek(fd, 0, SEEK_SET) == 0;
}

bool ReadWholeFile(int fd, std::string& text) {
    std::string chunk(kReadChunk, '\0');
    for (;;) {
        ssize_t n = read(fd, chunk.data(), chunk.size());
        if (n == 0) return true;
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        text.append(chunk.data(), static_cast<size_t>(n));
    }
}

bool EqualsIgnoreAsciiCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

std::string ExceptionClassName() {
    const std::type_info* type = abi::__cxa_current_exception_type();
    if (type == nullptr) return "unknown";
    int status = 0;
    char* demangled = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
    std::string name = (status == 0 && demangled != nullptr) ? demangled : type->name();
    std::free(demangled);
    return name;
}

[[noreturn]] void LastChanceHandler() {
    std::string errorClass = "std::terminate";
    std::string message = "terminate called without an active exception";
    if (std::exception_ptr error = std::current_exception()) {
        errorClass = ExceptionClassName();
        message.clear();
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            message = e.what();
        } catch (...) {
        }
    }
    std::string text = UnhandledExceptionHook(errorClass, message, nullptr);
    // No message box, as for any unhandled error; the line on stderr is for whoever
    // started the program from a terminal.
    text += "\n";
    (void)!write(STDERR_FILENO, text.data(), text.size());
    std::abort();
}

// False when the folder could not be listed whole (what it gave is appended all the same).
bool ListOneFolder(const std::string& folder, const std::string& wildcard, size_t maxCount,
                   std::vector<std::string>& files) {
    std::vector<platform::DirEntry> entries;
    const bool whole = platform::ListDirectory(folder, wildcard, entries);
    const int error = errno;
    for (const auto& entry : entries) {
        if (files.size() >= maxCount) break;
        if (entry.Kind == platform::EntryKind::File) files.push_back(folder + entry.Name);
    }
    errno = error;
    return whole;
}

using FolderIds = std::set<std::pair<dev_t, ino_t>>;

// Remembers a folder; false when it was seen before (a link that loops back).
bool FirstVisit(const std::string& folder, FolderIds& seen) {
    struct stat st {};
    if (stat(folder.c_str(), &st) != 0) return false;
    return seen.insert({st.st_dev, st.st_ino}).second;
}

void ListSubfoldersOnce(const std::string& folder, bool recurse, std::vector<std::string>& folders,
                        FolderIds& seen) {
    if (folder.size() < 2) return;
    std::string dir = AppendBackslash(folder);
    std::vector<platform::DirEntry> entries;
    platform::ListDirectory(dir, "*", entries);
    for (const auto& entry : entries) {
        if (entry.Kind != platform::EntryKind::Directory || entry.Hidden) continue;
        std::string path = dir + entry.Name + platform::PathSeparator;
        if (!platform::DirectoryExists(path) || !FirstVisit(path, seen)) continue;
        folders.push_back(path);
        if (recurse) ListSubfoldersOnce(path, true, folders, seen);
    }
}

}  // namespace

void InstallCorvUtilHooks(TCorvUtilHooks newHooks) {
    hooks = std::move(newHooks);
}

const TCorvUtilHooks& CorvUtilHooks() {
    return hooks;
}

void SetApplicationTitle(const std::string& title) {
    std::lock_guard<std::mutex> lock(titleMutex);
    applicationTitle = title;
}

std::string GetApplicationTitle() {
    std::lock_guard<std::mutex> lock(titleMutex);
    return applicationTitle;
}

void CorvUtilStartup() {
    try {
        std::set_terminate(LastChanceHandler);
        std::lock_guard<std::mutex> lock(randomMutex);
        Generator().seed(static_cast<uint32_t>(std::chrono::system_clock::now().time_since_epoch().count()));
    } catch (const std::exception& e) {
        ShowMessageText(std::string("Exception detected in Corv Util initialization code:") + e.what());
    }
}

void CorvUtilShutdown() {
    if (hooks.ShutDown) hooks.ShutDown();
}

bool CreateDOSProcessRedirected(const std::string& commandLine, const std::string& inputText,
                                std::string& outputText, std::string& errorText, std::string& errorMessage,
                                uint32_t timeoutMs) {
    outputText.clear();
    errorText.clear();
    errorMessage.clear();
    bool result = false;
    // Declared before the try block so that they are closed and deleted on every way out.
    RunFile input, output, error;
    try {
        CursorGuard cursor;
        for (auto [base, file] : {std::pair{"CorvantaIn", &input}, std::pair{"CorvantaOut", &output},
                                  std::pair{"CorvantaErr", &error}}) {
            if (!CreateRunFile(base, *file)) {
                errorMessage = "WinApi function CreateFile returned an invalid file handle for " + file->Path;
                return false;
            }
        }

        size_t written = 0;
        while (written < inputText.size()) {
            ssize_t n = write(input.Fd, inputText.data() + written, inputText.size() - written);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            written += static_cast<size_t>(n);
        }
        if (written < inputText.size()) {
            errorMessage = written == 0
                               ? std::string("Error writing to input file")
                               : "Wrote " + std::to_string(written) + " bytes to input file rather than " +
                                     std::to_string(inputText.size()) + " bytes";
            return false;
        }
        if (!SeekToStart(input.Fd)) {
            errorMessage = "Error reseting input file pointer";
            return false;
        }

        result =
            CreateDOSProcessRedirected(commandLine, input.Fd, output.Fd, error.Fd, errorMessage, timeoutMs);

        // What the child wrote is read back even after a time-out.
        if (!SeekToStart(output.Fd)) {
            errorMessage = "Error reseting Output file pointer";
            return result;
        }
        if (!ReadWholeFile(output.Fd, outputText)) {
            errorMessage = "Error reading output file";
            return result;
        }
        if (!SeekToStart(error.Fd)) {
            errorMessage = "Error reseting Output file pointer";
            return result;
        }
        if (!ReadWholeFile(error.Fd, errorText)) {
            errorMessage = "Error reading output file";
            return result;
        }
    } catch (const std::exception& e) {
        result = false;
        errorMessage = std::string("CreateDOSProcess excepted with: ") + e.what();
    } catch (...) {
        result = false;
        errorMessage = "CreateDOSProcess excepted with: unknown exception";
    }
    return result;
}

bool CreateDOSProcessRedirected(const std::string& commandLine, int inputFd, int outputFd, int errorFd,
                                std::string& errorMessage, uint32_t timeoutMs) {
    errorMessage.clear();
    try {
        CursorGuard cursor;
        int pid = -1;
        if (!platform::StartProcessCommandLine(commandLine, inputFd, outputFd, errorFd, pid)) {
            errorMessage = "Failed to create process";
            return false;
        }
        if (platform::WaitForProcess(pid, timeoutMs) == platform::WaitOutcome::TimedOut) {
            // A child left running could keep the database busy; end it and reap it.
            platform::EndProcess(pid, kOverrunGraceMs);
            errorMessage = "Timed out waiting for process to complete";
            return false;
        }
        // A failed wait means the child is gone already (reaped elsewhere, for instance
        // with SIGCHLD ignored), so the run counts as ended.
        return true;
    } catch (const std::exception& e) {
        errorMessage = std::string("CreateDOSProcessRedirected 1 excepted with: ") + e.what();
        return false;
    } catch (...) {
        errorMessage = "CreateDOSProcessRedirected 1 excepted with: unknown exception";
        return false;
    }
}

void GetUniquePath(const std::string& folder, const std::string& baseName, const std::string& extension,
                   bool keepSpaces, std::string& path) {
    std::string dir = folder;
    if (dir.empty()) {
        dir = GetTempDir();
        ShowDiagnostic("CorvUtil.GetUniquePath called with blank directory", true);
    }
    std::string base = baseName;
    if (!keepSpaces) StringReplaceAll(" ", "_", base);
    std::erase_if(base, [](char c) { return !IsValidFileNameChar(c); });
    dir = AppendBackslash(dir);
    if (!platform::DirectoryExists(dir)) {
        platform::CreateDirectories(dir);
        ShowDiagnostic("CorvUtil.GetUniquePath called with non-existant directory", true);
        path = dir + base + extension;
        return;
    }
    // Any entry but a directory makes a name taken, a dangling link included.
    std::string candidate;
    do {
        candidate = dir + base + "(" + RandomAlnumString(5) + ")" + extension;
    } while (platform::PathExists(candidate) && !platform::DirectoryExists(candidate));
    path = candidate;
}

std::string GetTempDir() {
    return platform::TempDirectory();
}

std::string AppendBackslash(const std::string& text) {
    if (text.empty() || text.back() == platform::PathSeparator) return text;
    return text + platform::PathSeparator;
}

std::string RandomAlnumString(int32_t length) {
    std::string out;
    if (length <= 0) return out;
    out.reserve(static_cast<size_t>(length));
    std::uniform_int_distribution<int> codes(33, 127);
    std::lock_guard<std::mutex> lock(randomMutex);
    while (out.size() < static_cast<size_t>(length)) {
        char c;
        do {
            c = static_cast<char>(codes(Generator()));
        } while (!IsAsciiLetter(c) && !IsAsciiDigit(c));
        out += c;
    }
    return out;
}

void SeedRandomGenerator(uint32_t seed) {
    std::lock_guard<std::mutex> lock(randomMutex);
    Generator().seed(seed);
}

int32_t RandomInteger(int32_t range) {
    if (range <= 0) return 0;
    std::uniform_int_distribution<int32_t> numbers(0, range - 1);
    std::lock_guard<std::mutex> lock(randomMutex);
    return numbers(Generator());
}

bool IsAsciiLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsPrintableAscii(char c) {
    auto code = static_cast<unsigned char>(c);
    return code >= 33 && code <= 126;
}

bool IsValidFileNameChar(char c) {
    if (c == ' ') return true;
    return IsPrintableAscii(c) && std::strchr("\"*/:<>?\\|", c) == nullptr;
}

bool IsMainThread() {
    return platform::IsProcessMainThread();
}

bool ListFilesRecursive(const std::string& folder, const std::string& wildcard, bool recurse,
                        int32_t maxCount, std::vector<std::string>& files) {
    if (folder.size() < 2 || maxCount <= 0) return true;
    std::string dir = AppendBackslash(folder);
    if (!platform::DirectoryExists(dir)) return false;
    const auto limit = static_cast<size_t>(maxCount);
    if (!ListOneFolder(dir, wildcard, limit, files)) return false;
    if (files.size() >= limit || !recurse) return true;
    std::vector<std::string> subfolders;
    ListSubfolders(dir, true, subfolders);
    for (const auto& subfolder : subfolders) {
        if (!ListOneFolder(subfolder, wildcard, limit, files)) return false;
        if (files.size() >= limit) return true;
    }
    return true;
}

void ListSubfolders(const std::string& folder, bool recurse, std::vector<std::string>& folders) {
    FolderIds seen;
    if (folder.size() >= 2) FirstVisit(AppendBackslash(folder), seen);
    ListSubfoldersOnce(folder, recurse, folders, seen);
}

void StringReplaceAll(const std::string& oldText, const std::string& newText, std::string& text) {
    if (oldText == newText || oldText.empty()) return;
    size_t position = text.find(oldText);
    while (position != std::string::npos) {
        text.replace(position, oldText.size(), newText);
        // Resume after the replacement, so that it is never searched again.
        size_t resume = position + newText.size();
        if (resume >= text.size()) break;
        position = text.find(oldText, resume);
    }
}

bool IsDeveloperMode() {
    std::string developerHost;
    if (TryReadRegString("Settings", "DeveloperHost", developerHost) && !developerHost.empty() &&
        GetLocalHostName() == developerHost)
        return true;
    for (const auto& argument : platform::ProgramArguments())
        if (EqualsIgnoreAsciiCase(argument, "-Pellow")) return true;
    return GetEnvVar("IsPellow") == "Yes";
}

std::string GetLocalHostName() {
    std::lock_guard<std::mutex> lock(hostMutex);
    if (cachedHostName.empty() || cachedHostName == "LocalHost") {
        std::string name;
        if (platform::GetHostName(name)) cachedHostName = name;
    }
    if (cachedHostName.empty()) cachedHostName = "LocalHost";
    return cachedHostName;
}

std::string GetEnvVar(const std::string& name) {
    std::string value;
    if (!platform::GetEnv(name, value)) return {};
    return value;
}

void ShowDiagnostic(const std::string& text, bool developerOnly) {
    if (developerOnly && !IsDeveloperMode()) return;
    ShowMessageText(text);
}

std::string UnhandledExceptionHook(const std::string& errorClass, const std::string& message,
                                   const void* address) {
    std::string program = platform::ProgramPath();
    program = program.substr(program.rfind('/') + 1);
    std::string text = "Exception " + errorClass + " in module " + program;
    if (address != nullptr) {
        char where[32];
        std::snprintf(where, sizeof where, " at %p", address);
        text += where;
    }
    text += ".\n" + message;
    if (!message.empty() && message.back() != '.') text += '.';
    if (text.size() > 1023) text.resize(1023);
    if (text.find("Stack overflow") != std::string::npos && hooks.RequestTerminate) hooks.RequestTerminate();
    return text;
}

}  // namespace velmora
