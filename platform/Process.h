// Child processes: start a program from a command line with three redirected
// descriptors, wait for it with a time limit, and end it when it runs over.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velmora::platform {

// What a console program writes for a line end when its standard output is in
// text mode: the C runtime of Windows turns LF into CR LF there.
#ifdef _WIN32
inline constexpr const char* TextModeLineEnd = "\r\n";
#else
inline constexpr const char* TextModeLineEnd = "\n";
#endif

// Splits a command line into arguments by the Windows rules: blanks and tabs
// separate words, double quotes group words, and backslashes are literal except
// before a double quote (2n backslashes + quote: n backslashes and the quote
// toggles quoting; 2n+1 backslashes + quote: n backslashes and a literal quote).
// Inside quotes, "" is a literal quote. The first word (the program) is taken as
// it stands up to the closing quote or the first blank, without backslash rules.
std::vector<std::string> SplitCommandLine(const std::string& commandLine);

// The text as one argument of a command line split by the Windows rules: in
// double quotes, with a double quote inside and the backslashes before it (or
// before the closing quote) escaped. A path without either is just quoted.
std::string QuoteCommandLineArgument(const std::string& text);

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

// How a child ended, read from its wait status.
struct ProcessEnd {
    bool Known = false;   // the status was seen (false: the child was reaped elsewhere)
    bool Exited = false;  // it called exit: ExitCode holds the status
    int ExitCode = -1;
    int Signal = 0;  // the signal that ended it (a crash, the out-of-memory killer, kill)

    // Ended by exit(0).
    bool Succeeded() const { return Known && Exited && ExitCode == 0; }
    // "exit status 3", "killed by signal 9 (Killed)", "ended in an unknown way".
    std::string Text() const;
};
ProcessEnd ProcessEndOf(int waitStatus);

// Ends a process politely: SIGTERM to it (and to its process group when it leads
// one), up to graceMs for it to go, then SIGKILL. A child of ours is reaped.
// Answers true when the process is gone.
bool EndProcess(int pid, uint32_t graceMs);

// True while the process runs. A child of ours that has ended is reaped here, so
// after a false answer its pid must be forgotten.
bool IsProcessAlive(int pid);

// A child whose standard input, output and error are pipes of ours, for a
// conversation: text written to it, its answers read back up to a marker line.
// The child is ended (SIGTERM, then SIGKILL) and reaped when the object goes.
class PipedProcess {
  public:
    PipedProcess() = default;
    ~PipedProcess();
    PipedProcess(const PipedProcess&) = delete;
    PipedProcess& operator=(const PipedProcess&) = delete;

    // Starts argv as StartProcess does. False (errno set) when it cannot start.
    bool Start(const std::vector<std::string>& argv);
    bool Running() const { return pid_ > 0; }

    enum class Answer {
        Complete,  // the output reached a line equal to marker (not included in output)
        Ended,     // the child closed its output (ended) before the marker
        TimedOut,  // no marker within the time; the child is still running
        Failed     // the pipes failed (errno set)
    };
    // Writes input, reading the child's output and error meanwhile (so that it
    // never blocks on a full pipe), until the output ends with a line equal to
    // marker. output and error receive what came in this exchange. timeoutMs 0
    // waits without limit.
    Answer Exchange(const std::string& input, const std::string& marker, std::string& output,
                    std::string& error, uint32_t timeoutMs);

    // Closes the child's input and waits up to timeoutMs for it to end (then
    // ends it); what it still wrote is appended to output and error. Answers how
    // it ended.
    ProcessEnd Finish(uint32_t timeoutMs, std::string* output = nullptr, std::string* error = nullptr);
    // Ends the child at once (SIGTERM, a short grace, SIGKILL) and reaps it.
    ProcessEnd Kill();

  private:
    void CloseFds();
    bool Drain(std::string& output, std::string& error, int waitMs);

    int pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    int err_ = -1;
};

}  // namespace velmora::platform
