#include "platform/Process.h"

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
#include <thread>

extern char** environ;

namespace velmora::platform {

namespace {

using Clock = std::chrono::steady_clock;

// Moves a descriptor that is one of 0..2 out of the way, so that placing the three
// descriptors into 0..2 in the child cannot overwrite one that is still to be placed.
class LiftedFd {
  public:
    explicit LiftedFd(int fd) : fd_(fd) {
        if (fd >= 0 && fd <= 2) {
            lifted_ = fcntl(fd, F_DUPFD_CLOEXEC, 3);
            if (lifted_ >= 0) fd_ = lifted_;
        }
    }
    ~LiftedFd() {
        if (lifted_ >= 0) close(lifted_);
    }
    LiftedFd(const LiftedFd&) = delete;
    LiftedFd& operator=(const LiftedFd&) = delete;
    int Get() const { return fd_; }
    bool Failed(int original) const { return original >= 0 && original <= 2 && lifted_ < 0; }

  private:
    int fd_;
    int lifted_ = -1;
};

// The child's process group, when it leads one (StartProcess makes it so).
bool LeadsGroup(int pid) {
    return getpgid(pid) == pid;
}

void Signal(int pid, int sig) {
    if (LeadsGroup(pid)) kill(-pid, sig);
    kill(pid, sig);
}

// Waits for a process that is not our child to disappear.
bool WaitForForeignExit(int pid, uint32_t timeoutMs) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (kill(pid, 0) != 0 && errno == ESRCH) return true;
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace

bool StartProcess(const std::vector<std::string>& argv, int inputFd, int outputFd, int errorFd, int& pid) {
    pid = -1;
    if (argv.empty() || argv[0].empty()) {
        errno = ENOENT;
        return false;
    }
    LiftedFd in(inputFd), out(outputFd), err(errorFd);
    if (in.Failed(inputFd) || out.Failed(outputFd) || err.Failed(errorFd)) return false;

    std::vector<char*> args;
    args.reserve(argv.size() + 1);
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
    for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD, SIGUSR1, SIGUSR2})
        sigaddset(&defaults, sig);
    if (rc == 0) rc = posix_spawnattr_setsigmask(&attr, &empty);
    if (rc == 0) rc = posix_spawnattr_setsigdefault(&attr, &defaults);
    if (rc == 0) rc = posix_spawnattr_setpgroup(&attr, 0);
    if (rc == 0)
        rc = posix_spawnattr_setflags(&attr,
                                      POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    pid_t child = -1;
    // glibc reports a failed exec (no such program, not executable) as posix_spawnp's
    // own result, so a start failure never looks like a child that exited.
    if (rc == 0) rc = posix_spawnp(&child, args[0], &actions, &attr, args.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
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
    if (pid <= 0) return WaitOutcome::Failed;
    if (timeoutMs == 0) {
        for (;;) {
            pid_t r = waitpid(pid, &status, 0);
            if (r == pid) {
                if (exitStatus != nullptr) *exitStatus = status;
                return WaitOutcome::Exited;
            }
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
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now) +
                    std::chrono::milliseconds(1);
        if (pidfd >= 0) {
            pollfd p{pidfd, POLLIN, 0};
            int ms = static_cast<int>(std::min<int64_t>(left.count(), 1 << 30));
            (void)poll(&p, 1, ms);
        } else {
            std::this_thread::sleep_for(std::min<std::chrono::milliseconds>(nap, left));
            nap = std::min(nap * 2, std::chrono::milliseconds(50));
        }
    }
    if (pidfd >= 0) close(pidfd);
    return outcome;
}

bool EndProcess(int pid, uint32_t graceMs) {
    if (pid <= 0) return false;
    pid_t r = waitpid(pid, nullptr, WNOHANG);
    if (r == pid) return true;  // it had ended already and is reaped now
    // Not our child: signal it and watch it go.
    if (r < 0 && errno == ECHILD) {
        if (kill(pid, SIGTERM) != 0) return errno == ESRCH;
        if (WaitForForeignExit(pid, graceMs)) return true;
        kill(pid, SIGKILL);
        return WaitForForeignExit(pid, 5000);
    }
    Signal(pid, SIGTERM);
    if (WaitForProcess(pid, std::max<uint32_t>(graceMs, 1)) == WaitOutcome::Exited) return true;
    Signal(pid, SIGKILL);
    return WaitForProcess(pid, 0) == WaitOutcome::Exited;
}

bool IsProcessAlive(int pid) {
    if (pid <= 0) return false;
    int status = 0;
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return false;
    if (r == 0) return true;
    return kill(pid, 0) == 0 || errno == EPERM;
}

}  // namespace velmora::platform
