/*
 * Starts programs with posix_spawnp, each in a process group of its own, waits for them with or
 * without a time limit, and ends them with SIGTERM and then SIGKILL. WaitForProcess, EndProcess
 * and IsProcessAlive all reap through waitpid, so once a pid is reported ended it must not be
 * waited for again. PipedProcess gets its child and the parent's three pipe ends from
 * detail::StartOnPipes and makes those ends non-blocking. Exchange, Finish and Kill then poll
 * those ends, while WaitForProcess reaps the child. The last part installs a SIGINT/SIGTERM
 * handler that only sets a flag; StopRequested reads the flag, and the destructor puts the
 * previous handlers back.
 */
#include "platform/Process.h"

#include "platform/CommonParts.h"
#include "platform/StopRequests.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>

extern char** environ;

namespace velmora::platform {

namespace {

using Clock = std::chrono::steady_clock;

// Moves a descriptor that is one of 0..2 out of the way, so that placing the three
// descriptors into 0..2 in the child cannot overwrite one that is still to be placed.
class LiftedFd {
  public:
    // F_DUPFD_CLOEXEC takes the lowest free descriptor of 3 or above and marks it close-on-exec.
    // Example: inputFd 1 and outputFd 0. Without the lift, dup2(1,0) would run first and overwrite
    // 0, so the following dup2(0,1) would give the child its input pipe as output. A descriptor
    // outside 0..2 is used as it stands.
    explicit LiftedFd(int fd) : fd_(fd) {
        if (fd >= 0 && fd <= 2) {
            lifted_ = fcntl(fd, F_DUPFD_CLOEXEC, 3);
            if (lifted_ >= 0) fd_ = lifted_;
        }
    }
    // Only the copy made here is closed; the caller's descriptor stays the caller's.
    ~LiftedFd() {
        if (lifted_ >= 0) close(lifted_);
    }
    LiftedFd(const LiftedFd&) = delete;
    LiftedFd& operator=(const LiftedFd&) = delete;
    int Get() const { return fd_; }
    // True only when the descriptor needed lifting and fcntl could not copy it; fcntl's errno is
    // then what StartProcess leaves set.
    bool Failed(int original) const { return original >= 0 && original <= 2 && lifted_ < 0; }

  private:
    int fd_;
    int lifted_ = -1;
};

// The child's process group, when it leads one (StartProcess makes it so).
bool LeadsGroup(int pid) {
    // For a process that is gone, getpgid answers -1, which never equals a positive pid, so such a
    // process counts as not leading a group.
    return getpgid(pid) == pid;
}

void Signal(int pid, int sig) {
    // The negative pid reaches the whole group, grandchildren included; the second kill reaches
    // the process itself even if it has moved to another group.
    if (LeadsGroup(pid)) kill(-pid, sig);
    kill(pid, sig);
}

// Waits for a process that is not our child to disappear.
bool WaitForForeignExit(int pid, uint32_t timeoutMs) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Signal 0 only tests whether the process exists. EPERM means it exists under another
        // user, so only ESRCH ends the wait. The test runs before the deadline check, so a timeout
        // of 0 still tests once.
        if (kill(pid, 0) != 0 && errno == ESRCH) return true;
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace

bool StartProcess(const std::vector<std::string>& argv, int inputFd, int outputFd, int errorFd, int& pid) {
    if (detail::NamesNoProgram(argv, pid)) return false;
    LiftedFd in(inputFd), out(outputFd), err(errorFd);
    // Nothing has been spawned yet, so failing here leaves no child behind.
    if (in.Failed(inputFd) || out.Failed(outputFd) || err.Failed(errorFd)) return false;

    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    // posix_spawnp takes char* const[]; the strings of argv outlive the call, so pointing into
    // them is enough.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    if (int rc = posix_spawn_file_actions_init(&actions); rc != 0) {
        errno = rc;
        return false;
    }
    if (int rc = posix_spawnattr_init(&attr); rc != 0) {
        posix_spawn_file_actions_destroy(&actions);
        errno = rc;
        return false;
    }
    int rc = 0;
    // dup2 onto 0..2 clears close-on-exec on the copy; the originals stay closed in the child.
    if (inputFd >= 0 && rc == 0) rc = posix_spawn_file_actions_adddup2(&actions, in.Get(), 0);
    if (outputFd >= 0 && rc == 0) rc = posix_spawn_file_actions_adddup2(&actions, out.Get(), 1);
    if (errorFd >= 0 && rc == 0) rc = posix_spawn_file_actions_adddup2(&actions, err.Get(), 2);

    // A child of a GUI program must not inherit its blocked or ignored signals.
    sigset_t empty, defaults;
    sigemptyset(&empty);
    sigemptyset(&defaults);
    // Only these signals get their default action back in the child; the empty mask set below
    // unblocks every signal.
    for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD, SIGUSR1, SIGUSR2})
        sigaddset(&defaults, sig);
    if (rc == 0) rc = posix_spawnattr_setsigmask(&attr, &empty);
    if (rc == 0) rc = posix_spawnattr_setsigdefault(&attr, &defaults);
    // Process group 0 makes the child's own pid its group id, which LeadsGroup and Signal rely on.
    if (rc == 0) rc = posix_spawnattr_setpgroup(&attr, 0);
    if (rc == 0)
        rc = posix_spawnattr_setflags(&attr,
                                      POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    pid_t child = -1;
    // glibc reports a failed exec (no such program, not executable) as posix_spawnp's
    // own result, so a start failure never looks like a child that exited.
    if (rc == 0) rc = posix_spawnp(&child, args[0], &actions, &attr, args.data(), environ);
    // Both objects are destroyed on every path once both inits succeeded, even when a setter
    // failed.
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        // The posix_spawn functions answer an error number instead of setting errno, so it is
        // copied into errno for the caller.
        errno = rc;
        return false;
    }
    pid = child;
    return true;
}

bool StartProcessCommandLine(const std::string& commandLine, int inputFd, int outputFd, int errorFd,
                             int& pid) {
    return StartProcess(SplitCommandLine(commandLine), inputFd, outputFd, errorFd, pid);
}

WaitOutcome WaitForProcess(int pid, uint32_t timeoutMs, int* exitStatus) {
    int status = 0;
    // A pid of 0 or below would make waitpid wait for any child or for a whole group, so it is
    // refused.
    if (pid <= 0) return WaitOutcome::Failed;
    if (timeoutMs == 0) {
        for (;;) {
            pid_t r = waitpid(pid, &status, 0);
            if (r == pid) {
                if (exitStatus != nullptr) *exitStatus = status;
                return WaitOutcome::Exited;
            }
            // EINTR restarts the wait; any other error, such as ECHILD for a pid that is not our
            // child, answers Failed.
            if (r < 0 && errno != EINTR) return WaitOutcome::Failed;
        }
    }
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // A pidfd becomes readable when the process ends, so the wait needs no polling
    // interval; kernels without pidfd_open get a short, growing sleep instead.
    int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    auto nap = std::chrono::milliseconds(1);
    WaitOutcome outcome = WaitOutcome::TimedOut;
    for (;;) {
        // Each pass reaps with WNOHANG first, so a child that ended during the poll or sleep is
        // seen before the deadline is checked.
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            if (exitStatus != nullptr) *exitStatus = status;
            outcome = WaitOutcome::Exited;
            break;
        }
        if (r < 0 && errno != EINTR) {
            outcome = WaitOutcome::Failed;
            break;
        }
        auto now = Clock::now();
        if (now >= deadline) break;
        // The extra millisecond rounds the truncated wait up. Example: 2.7 ms left truncates to 2
        // and becomes 3, so the wake does not come just short of the deadline and spin on a zero
        // wait.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now) +
                    std::chrono::milliseconds(1);
        if (pidfd >= 0) {
            pollfd p{pidfd, POLLIN, 0};
            int ms = static_cast<int>(std::min<int64_t>(left.count(), 1 << 30));
            (void)poll(&p, 1, ms);
        } else {
            std::this_thread::sleep_for(std::min<std::chrono::milliseconds>(nap, left));
            // The sleep doubles 1, 2, 4, 8, 16, 32 ms and is then capped at 50 ms, so a quick exit
            // is seen fast without busy waiting on a long one.
            nap = std::min(nap * 2, std::chrono::milliseconds(50));
        }
    }
    if (pidfd >= 0) close(pidfd);
    return outcome;
}

bool EndProcess(int pid, uint32_t graceMs) {
    if (pid <= 0) return false;
    pid_t r = waitpid(pid, nullptr, WNOHANG);
    // Reaping first keeps a child that has already ended from being signalled.
    if (r == pid) return true;  // it had ended already and is reaped now
    // Not our child: signal it and watch it go.
    if (r < 0 && errno == ECHILD) {
        // ESRCH means the process is already gone, which counts as success; EPERM answers false.
        if (kill(pid, SIGTERM) != 0) return errno == ESRCH;
        if (WaitForForeignExit(pid, graceMs)) return true;
        kill(pid, SIGKILL);
        // After SIGKILL a process that is not ours gets up to 5 more seconds to disappear.
        return WaitForForeignExit(pid, 5000);
    }
    Signal(pid, SIGTERM);
    // graceMs 0 is raised to 1 because WaitForProcess reads 0 as waiting without limit.
    if (WaitForProcess(pid, std::max<uint32_t>(graceMs, 1)) == WaitOutcome::Exited) return true;
    Signal(pid, SIGKILL);
    // SIGKILL cannot be caught, so this waits without limit for the reap.
    return WaitForProcess(pid, 0) == WaitOutcome::Exited;
}

std::string ProcessEnd::Text() const {
    if (!Known) return "ended in an unknown way";
    if (Exited) return "exit status " + std::to_string(ExitCode);
    std::string text = "killed by signal " + std::to_string(Signal);
    if (const char* name = strsignal(Signal)) text += std::string(" (") + name + ")";
    return text;
}

// A status that is neither an exit nor a signal, such as a stop, leaves Known false.
ProcessEnd ProcessEndOf(int waitStatus) {
    ProcessEnd end;
    end.Known = true;
    if (WIFEXITED(waitStatus)) {
        end.Exited = true;
        end.ExitCode = WEXITSTATUS(waitStatus);
    } else if (WIFSIGNALED(waitStatus)) {
        end.Signal = WTERMSIG(waitStatus);
    } else {
        end.Known = false;
    }
    return end;
}

namespace {

// A write to a pipe whose reader has gone fails with EPIPE instead of ending
// this program with SIGPIPE: the signal is blocked for the write and a pending
// one it raised is taken back.
ssize_t WriteWithoutSigpipe(int fd, const char* data, size_t size) {
    sigset_t pipeSet, old;
    sigemptyset(&pipeSet);
    sigaddset(&pipeSet, SIGPIPE);
    // Only this thread's mask changes: a SIGPIPE raised by the write stays pending instead of
    // being delivered.
    pthread_sigmask(SIG_BLOCK, &pipeSet, &old);
    sigset_t pendingBefore;
    sigpending(&pendingBefore);
    // A SIGPIPE that was already pending before the write was not raised by it, so it is left in
    // place.
    const bool wasPending = sigismember(&pendingBefore, SIGPIPE) == 1;
    ssize_t n = write(fd, data, size);
    const int error = errno;
    if (n < 0 && error == EPIPE && !wasPending) {
        const timespec zero{0, 0};
        // With a zero timeout, sigtimedwait takes back the pending SIGPIPE without waiting; EINTR
        // retries.
        while (sigtimedwait(&pipeSet, nullptr, &zero) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    // The write's errno is saved first because sigtimedwait and pthread_sigmask may overwrite it.
    errno = error;
    return n;
}

void CloseFd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

// Reads what fd holds now (non-blocking) into text; false at its end or on an error.
bool ReadAvailable(int& fd, std::string& text) {
    char buffer[1 << 16];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            text.append(buffer, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        CloseFd(fd);
        return false;
    }
}

int MillisecondsLeft(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // A deadline in the past gives 0, so poll returns at once; the upper clamp keeps the value
    // within int.
    return static_cast<int>(std::clamp<int64_t>(left, 0, 1 << 30));
}

}  // namespace

PipedProcess::~PipedProcess() {
    // Kill sends SIGKILL at once and reaps the child, so no zombie outlives the object.
    if (pid_ > 0) Kill();
    CloseFds();
}

void PipedProcess::CloseFds() {
    CloseFd(in_);
    CloseFd(out_);
    CloseFd(err_);
}

bool PipedProcess::Start(const std::vector<std::string>& argv) {
    // O_CLOEXEC keeps the parent's pipe ends out of any other program started later.
    auto makePipe = [](int ends[2]) { return pipe2(ends, O_CLOEXEC); };
    int pid = -1, input = -1, output = -1, error = -1;
    if (!detail::StartOnPipes(argv, makePipe, close, pid, input, output, error)) return false;
    pid_ = pid;
    in_ = input;
    out_ = output;
    err_ = error;
    // Non-blocking ends let ReadAvailable drain until EAGAIN and keep a write from stalling on a
    // full pipe.
    for (int fd : {in_, out_, err_}) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    return true;
}

PipedProcess::Answer PipedProcess::Exchange(const std::string& input, const std::string& marker,
                                            std::string& output, std::string& error, uint32_t timeoutMs) {
    output.clear();
    error.clear();
    // out_ is -1 after an earlier exchange ended, and nothing more can be read.
    if (pid_ <= 0 || out_ < 0) return Answer::Ended;
    const auto deadline =
        timeoutMs == 0 ? Clock::time_point::max() : Clock::now() + std::chrono::milliseconds(timeoutMs);
    size_t written = 0;
    for (;;) {
        pollfd fds[3];
        nfds_t count = 0;
        // Recomputed each pass: the input slot exists only while bytes remain and in_ is open, so
        // fds[0] is the input only when writing is true.
        const bool writing = written < input.size() && in_ >= 0;
        if (writing) fds[count++] = {in_, POLLOUT, 0};
        const nfds_t outAt = count;
        fds[count++] = {out_, POLLIN, 0};
        const nfds_t errAt = count;
        if (err_ >= 0) fds[count++] = {err_, POLLIN, 0};
        const int wait = timeoutMs == 0 ? -1 : MillisecondsLeft(deadline);
        const int ready = poll(fds, count, wait);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return Answer::Failed;
        }
        if (ready == 0) return Answer::TimedOut;
        // POLLERR or POLLHUP also set revents, so a write is tried and its EPIPE leads to closing
        // in_.
        if (writing && fds[0].revents != 0) {
            ssize_t n = WriteWithoutSigpipe(in_, input.data() + written, input.size() - written);
            if (n > 0) {
                written += static_cast<size_t>(n);
            } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                // The child closed its input (it is ending): its output says the rest.
                CloseFd(in_);
            }
        }
        // errAt < count guards the pass where err_ was closed and no error slot was added.
        if (err_ >= 0 && errAt < count && fds[errAt].revents != 0) ReadAvailable(err_, error);
        if (fds[outAt].revents != 0) {
            const bool open = ReadAvailable(out_, output);
            if (detail::TakeMarker(output, marker)) {
                // Everything the child wrote to its error output before the marker is
                // in the pipe by now.
                if (err_ >= 0) ReadAvailable(err_, error);
                return Answer::Complete;
            }
            if (!open) {
                if (err_ >= 0) {
                    // Its last complaint, until its error output closes too.
                    pollfd last{err_, POLLIN, 0};
                    // Each wait is up to one second; the loop stops when a poll times out or
                    // ReadAvailable sees the error pipe close.
                    while (err_ >= 0 && poll(&last, 1, 1000) > 0 && ReadAvailable(err_, error))
                        last.fd = err_;
                }
                return Answer::Ended;
            }
        }
    }
}

ProcessEnd PipedProcess::Finish(uint32_t timeoutMs, std::string* output, std::string* error) {
    ProcessEnd end;
    if (pid_ <= 0) return end;
    // Closing the child's input gives it end of file, which is what lets it finish.
    CloseFd(in_);
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string ignoredOut, ignoredErr;
    std::string& out = output ? *output : ignoredOut;
    std::string& err = error ? *error : ignoredErr;
    // Both pipes are drained until each closes or the deadline passes; a child blocked writing to
    // a full pipe could otherwise never exit.
    while (out_ >= 0 || err_ >= 0) {
        pollfd fds[2];
        nfds_t count = 0;
        if (out_ >= 0) fds[count++] = {out_, POLLIN, 0};
        if (err_ >= 0) fds[count++] = {err_, POLLIN, 0};
        const int ready = poll(fds, count, MillisecondsLeft(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        if (out_ >= 0 && fds[0].revents != 0) ReadAvailable(out_, out);
        // fds[count - 1] is the error slot whichever pipes are open, because it is always added
        // last.
        if (err_ >= 0 && fds[count - 1].revents != 0) ReadAvailable(err_, err);
    }
    int status = 0;
    // At least 1 ms, because WaitForProcess would read 0 as waiting without limit.
    const WaitOutcome waited = WaitForProcess(pid_, std::max(MillisecondsLeft(deadline), 1), &status);
    if (waited == WaitOutcome::Exited) {
        end = ProcessEndOf(status);
        pid_ = -1;
        CloseFds();
        return end;
    }
    // Waiting failed (the child was reaped elsewhere): the pid is forgotten and Known stays false.
    if (waited == WaitOutcome::Failed) {
        pid_ = -1;
        CloseFds();
        return end;
    }
    return Kill();
}

ProcessEnd PipedProcess::Kill() {
    ProcessEnd end;
    // The pipes are closed first, then SIGKILL goes to the group and to the child, followed by an
    // unlimited wait.
    CloseFds();
    if (pid_ <= 0) return end;
    Signal(pid_, SIGKILL);
    int status = 0;
    if (WaitForProcess(pid_, 0, &status) == WaitOutcome::Exited) end = ProcessEndOf(status);
    pid_ = -1;
    return end;
}

bool IsProcessAlive(int pid) {
    if (pid <= 0) return false;
    int status = 0;
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return false;
    if (r == 0) return true;
    // The process exists if kill succeeds or fails with EPERM, which means it belongs to another
    // user.
    return kill(pid, 0) == 0 || errno == EPERM;
}

}  // namespace velmora::platform

// ---- requests to stop ----

namespace velmora::platform {

namespace {

// The handler touches nothing else, and a volatile sig_atomic_t is the type a handler may set.
volatile std::sig_atomic_t stopRequested = 0;
struct sigaction previousInt {
}, previousTerm{};

extern "C" void RequestStop(int) {
    stopRequested = 1;
}

}  // namespace

TStopRequests::TStopRequests() {
    stopRequested = 0;
    struct sigaction action {};
    // sa_flags stays 0, so SA_RESTART is not set: a blocking call interrupted by SIGINT or SIGTERM
    // fails with EINTR instead of resuming.
    action.sa_handler = RequestStop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &previousInt);
    sigaction(SIGTERM, &action, &previousTerm);
}

TStopRequests::~TStopRequests() {
    // The actions saved by the constructor go back, so the handler's effect ends with the object.
    sigaction(SIGINT, &previousInt, nullptr);
    sigaction(SIGTERM, &previousTerm, nullptr);
}

bool TStopRequests::StopRequested() {
    return stopRequested != 0;
}

}  // namespace velmora::platform
