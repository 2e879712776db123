// The redirected child-process runner: a console program started with its
// standard input, output and error in temporary files, waited for with a time
// limit, and its outputs read back.
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <string>
#include <utility>

#include "corvutil/CorvUtil.h"
#include "platform/Files.h"
#include "platform/Process.h"

namespace velmora {

namespace {

// How long a child that ran past its time limit gets to end after SIGTERM.
constexpr uint32_t kOverrunGraceMs = 1000;
// New names drawn when a temporary file name turns out to be taken.
constexpr int kTempFileAttempts = 100;
constexpr size_t kReadChunk = 1 << 16;

// The hourglass for the life of the guard, on the main thread only.
class CursorGuard {
  public:
    CursorGuard()
        : active_(IsMainThread() && CorvUtilHooks().BeginBusyCursor && CorvUtilHooks().EndBusyCursor) {
        if (active_) CorvUtilHooks().BeginBusyCursor();
    }
    ~CursorGuard() {
        if (!active_) return;
        try {
            CorvUtilHooks().EndBusyCursor();
        } catch (const std::exception&) {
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

// The whole of what the child wrote to file; false, with errorMessage, when it
// could not be read back.
bool ReadBack(const RunFile& file, std::string& text, std::string& errorMessage) {
    if (!SeekToStart(file.Fd)) {
        errorMessage = "Error reseting Output file pointer";
        return false;
    }
    if (!ReadWholeFile(file.Fd, text)) {
        errorMessage = "Error reading output file";
        return false;
    }
    return true;
}

}  // namespace

bool CreateDOSProcessRedirected(const std::string& commandLine, const std::string& inputText,
                                std::string& outputText, std::string& errorText, std::string& errorMessage,
                                uint32_t timeoutMs, platform::ProcessEnd* end) {
    if (end) *end = {};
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

        result = CreateDOSProcessRedirected(commandLine, input.Fd, output.Fd, error.Fd, errorMessage,
                                            timeoutMs, end);

        // What the child wrote is read back even after a time-out.
        if (!ReadBack(output, outputText, errorMessage)) return result;
        if (!ReadBack(error, errorText, errorMessage)) return result;
    } catch (const std::exception& e) {
        result = false;
        errorMessage = std::string("CreateDOSProcess excepted with: ") + e.what();
    }
    return result;
}

bool CreateDOSProcessRedirected(const std::string& commandLine, int inputFd, int outputFd, int errorFd,
                                std::string& errorMessage, uint32_t timeoutMs, platform::ProcessEnd* end) {
    if (end) *end = {};
    errorMessage.clear();
    try {
        CursorGuard cursor;
        int pid = -1;
        if (!platform::StartProcessCommandLine(commandLine, inputFd, outputFd, errorFd, pid)) {
            errorMessage = "Failed to create process";
            return false;
        }
        int status = 0;
        const platform::WaitOutcome waited = platform::WaitForProcess(pid, timeoutMs, &status);
        if (waited == platform::WaitOutcome::TimedOut) {
            // A child left running could keep the database busy; end it and reap it.
            platform::EndProcess(pid, kOverrunGraceMs);
            errorMessage = "Timed out waiting for process to complete";
            return false;
        }
        // A failed wait means the child is gone already (reaped elsewhere, for instance
        // with SIGCHLD ignored), so the run counts as ended, in a way nobody saw.
        if (end && waited == platform::WaitOutcome::Exited) *end = platform::ProcessEndOf(status);
        return true;
    } catch (const std::exception& e) {
        errorMessage = std::string("CreateDOSProcessRedirected 1 excepted with: ") + e.what();
        return false;
    }
}

}  // namespace velmora
