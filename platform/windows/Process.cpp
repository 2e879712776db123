// Child processes on Windows: CreateProcessW with the three standard handles
// redirected, each child in a job object of its own so that ending it ends what
// it started too.
#include "platform/Process.h"
#include "platform/CommonParts.h"
#include "platform/StopRequests.h"

#include <io.h>

#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>

#include "platform/windows/Wide.h"

namespace velmora::platform {

namespace {

struct Child {
    HANDLE Process = nullptr;
    HANDLE Job = nullptr;
};

// Our children by process id, until they are waited for.
std::mutex childrenMutex;
std::map<int, Child> children;

// Only one start at a time makes its handles inheritable, so that no other child
// inherits the ends of this one's pipes.
std::mutex startMutex;

void Forget(int pid) {
    std::lock_guard<std::mutex> lock(childrenMutex);
    auto it = children.find(pid);
    if (it == children.end()) return;
    CloseHandle(it->second.Process);
    if (it->second.Job != nullptr) CloseHandle(it->second.Job);
    children.erase(it);
}

bool FindChild(int pid, Child& child) {
    std::lock_guard<std::mutex> lock(childrenMutex);
    auto it = children.find(pid);
    if (it == children.end()) return false;
    child = it->second;
    return true;
}

// One argument quoted so that the child's command-line parser (the C runtime's,
// CommandLineToArgvW, SplitCommandLine) reads it back unchanged.
void AppendQuoted(std::string& line, const std::string& arg, bool program) {
    if (!line.empty()) line += ' ';
    if (program || (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos)) {
        // The program name is taken up to the closing quote, without backslash rules.
        if (arg.find_first_of(" \t") == std::string::npos) {
            line += arg;
        } else {
            line += '"' + arg + '"';
        }
        return;
    }
    line += QuoteCommandLineArgument(arg);
}

// An inheritable copy of the handle of descriptor fd, or of the caller's own
// standard handle when fd is negative; nullptr when there is none.
HANDLE InheritableHandle(int fd, DWORD standard) {
    HANDLE source = fd >= 0 ? reinterpret_cast<HANDLE>(_get_osfhandle(fd)) : GetStdHandle(standard);
    if (source == INVALID_HANDLE_VALUE || source == nullptr) return nullptr;
    HANDLE copy = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), source, GetCurrentProcess(), &copy, 0, TRUE,
                         DUPLICATE_SAME_ACCESS))
        return nullptr;
    return copy;
}

bool BadDescriptor(int fd) {
    return fd >= 0 && _get_osfhandle(fd) == -1;
}

bool StartCommandLine(const std::string& commandLine, int inputFd, int outputFd, int errorFd, int& pid) {
    pid = -1;
    if (BadDescriptor(inputFd) || BadDescriptor(outputFd) || BadDescriptor(errorFd)) {
        errno = EBADF;
        return false;
    }
    std::wstring line = Widen(commandLine);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    PROCESS_INFORMATION info{};
    BOOL started = FALSE;
    DWORD error = ERROR_SUCCESS;
    {
        std::lock_guard<std::mutex> lock(startMutex);
        startup.hStdInput = InheritableHandle(inputFd, STD_INPUT_HANDLE);
        startup.hStdOutput = InheritableHandle(outputFd, STD_OUTPUT_HANDLE);
        startup.hStdError = InheritableHandle(errorFd, STD_ERROR_HANDLE);
        // Suspended until it is in its job, so that nothing it starts escapes the job.
        started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE,
                                 CREATE_SUSPENDED | CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT, nullptr,
                                 nullptr, &startup, &info);
        error = GetLastError();
        for (HANDLE h : {startup.hStdInput, startup.hStdOutput, startup.hStdError})
            if (h != nullptr) CloseHandle(h);
    }
    if (!started) {
        errno = ErrnoFromWin32(error);
        return false;
    }
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (job != nullptr && !AssignProcessToJobObject(job, info.hProcess)) {
        // A process already in a job that allows no nesting: ending it ends it alone.
        CloseHandle(job);
        job = nullptr;
    }
    ResumeThread(info.hThread);
    CloseHandle(info.hThread);
    pid = static_cast<int>(info.dwProcessId);
    std::lock_guard<std::mutex> lock(childrenMutex);
    children[pid] = Child{info.hProcess, job};
    return true;
}

WaitOutcome WaitForHandle(HANDLE process, uint32_t timeoutMs) {
    switch (WaitForSingleObject(process, timeoutMs == 0 ? INFINITE : timeoutMs)) {
        case WAIT_OBJECT_0:
            return WaitOutcome::Exited;
        case WAIT_TIMEOUT:
            return WaitOutcome::TimedOut;
        default:
            Win32Failure();
            return WaitOutcome::Failed;
    }
}

}  // namespace

bool StartProcess(const std::vector<std::string>& argv, int inputFd, int outputFd, int errorFd, int& pid) {
    if (detail::NamesNoProgram(argv, pid)) return false;
    std::string line;
    for (size_t i = 0; i < argv.size(); ++i) AppendQuoted(line, argv[i], i == 0);
    return StartCommandLine(line, inputFd, outputFd, errorFd, pid);
}

bool StartProcessCommandLine(const std::string& commandLine, int inputFd, int outputFd, int errorFd,
                             int& pid) {
    pid = -1;
    if (SplitCommandLine(commandLine).empty()) {
        errno = ENOENT;
        return false;
    }
    // Windows hands the child its command line as it is; the child splits it.
    return StartCommandLine(commandLine, inputFd, outputFd, errorFd, pid);
}

WaitOutcome WaitForProcess(int pid, uint32_t timeoutMs, int* exitStatus) {
    Child child;
    if (pid <= 0 || !FindChild(pid, child)) {
        errno = ECHILD;
        return WaitOutcome::Failed;
    }
    const WaitOutcome outcome = WaitForHandle(child.Process, timeoutMs);
    if (outcome == WaitOutcome::Exited) {
        DWORD code = 0;
        GetExitCodeProcess(child.Process, &code);
        // Kept where a wait status keeps a normal exit's code.
        if (exitStatus != nullptr) *exitStatus = static_cast<int>((code & 0xff) << 8);
        Forget(pid);
    }
    return outcome;
}

bool EndProcess(int pid, uint32_t graceMs) {
    if (pid <= 0) return false;
    Child child;
    if (!FindChild(pid, child)) {
        // Not ours: end it by its id and watch it go.
        HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
        if (process == nullptr) return GetLastError() == ERROR_INVALID_PARAMETER;  // no such process
        const bool gone =
            WaitForSingleObject(process, 0) == WAIT_OBJECT_0 ||
            (TerminateProcess(process, 1) && WaitForSingleObject(process, 5000) == WAIT_OBJECT_0);
        CloseHandle(process);
        return gone;
    }
    // A console program has no polite request to end on Windows (no SIGTERM), so
    // graceMs goes unused: it and everything in its job end at once.
    (void)graceMs;
    if (WaitForSingleObject(child.Process, 0) != WAIT_OBJECT_0) {
        if (child.Job == nullptr || !TerminateJobObject(child.Job, 1)) TerminateProcess(child.Process, 1);
        if (WaitForHandle(child.Process, 5000) != WaitOutcome::Exited) return false;
    }
    Forget(pid);
    return true;
}

bool IsProcessAlive(int pid) {
    if (pid <= 0) return false;
    Child child;
    if (FindChild(pid, child)) {
        if (WaitForSingleObject(child.Process, 0) == WAIT_TIMEOUT) return true;
        Forget(pid);
        return false;
    }
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (process == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;
    DWORD code = 0;
    const bool alive = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    CloseHandle(process);
    return alive;
}

}  // namespace velmora::platform

// ---- requests to stop ----

namespace velmora::platform {

namespace {

std::atomic<bool> stopRequested{false};

// Runs on a thread of its own that the system starts. TRUE: handled, the
// process goes on (for Ctrl-C and Ctrl-Break; a closing console ends the
// process soon after all the same).
BOOL WINAPI RequestStop(DWORD) {
    stopRequested = true;
    return TRUE;
}

}  // namespace

TStopRequests::TStopRequests() {
    stopRequested = false;
    SetConsoleCtrlHandler(RequestStop, TRUE);
}

TStopRequests::~TStopRequests() {
    SetConsoleCtrlHandler(RequestStop, FALSE);
}

bool TStopRequests::StopRequested() {
    return stopRequested;
}

}  // namespace velmora::platform
