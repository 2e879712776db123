// Child processes: start a program from a command line with three redirected
// descriptors, wait for it with a time limit, and end it when it runs over.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velmora::platform {

// Splits a command line into arguments by the Windows rules: blanks and tabs
// separate words, double quotes group words, and backslashes are literal except
// before a double quote (2n backslashes + quote: n backslashes and the quote
// toggles quoting; 2n+1 backslashes + quote: n backslashes and a literal quote).
// Inside quotes, "" is a literal quote. The first word (the program) is taken as
// it stands up to the closing quote or the first blank, without backslash rules.
std::vector<std::string> SplitCommandLine(const std::string& commandLine);

// Starts the program named by argv[0] (searched on PATH when it holds no "/")
// with argv, no shell, the caller's environment and current directory. The
// descriptors become the child's 0, 1 and 2; a negative one leaves the child the
// caller's own. The child leads a process group of its own, so ending it also
// ends what it started. A program that cannot be started (missing, not
// executable) makes this call answer false with errno set; pid is then -1.
bool StartProcess(const std::vector<std::string>& argv, int inputFd, int outputFd, int errorFd, int& pid);

// The same for a command line split by SplitCommandLine. An empty command line
// fails with errno ENOENT.
bool StartProcessCommandLine(const std::string& commandLine, int inputFd, int outputFd, int errorFd,
                             int& pid);

enum class WaitOutcome {
    Exited,    // the child ended and has been reaped
    TimedOut,  // the time ran out; the child is still running and not reaped
    Failed     // waiting was impossible (not our child, already reaped)
};

// Waits for a child started by StartProcess. timeoutMs 0 waits without limit.
// On Exited, exitStatus (when given) receives the raw wait status.
WaitOutcome WaitForProcess(int pid, uint32_t timeoutMs, int* exitStatus = nullptr);

// Ends a process politely: SIGTERM to it (and to its process group when it leads
// one), up to graceMs for it to go, then SIGKILL. A child of ours is reaped.
// Answers true when the process is gone.
bool EndProcess(int pid, uint32_t graceMs);

// True while the process runs. A child of ours that has ended is reaped here, so
// after a false answer its pid must be forgotten.
bool IsProcessAlive(int pid);

}  // namespace velmora::platform
