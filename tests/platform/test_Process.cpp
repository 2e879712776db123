/*
 * Checks the POSIX process helpers by starting real shell children. It covers splitting and
 * quoting command lines by the Windows argument rules, redirecting three descriptors, waiting with
 * a time limit, ending an overrunning child together with what it started, and describing how a
 * child ended. StartProcess and StartProcessCommandLine hand out a pid that WaitForProcess,
 * IsProcessAlive and EndProcess then collect. After one of them reaps the child, waitpid gives
 * ECHILD and a later wait reports Failed. PipedProcess keeps one child with its three pipes from
 * Start through Exchange calls to Finish or Kill.
 */
#include "platform/Process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <utility>

#include "TempFolder.h"

namespace velmora::platform {
namespace {

using velmora::testing::ProcessGone;
using velmora::testing::ReadText;
using velmora::testing::TempFolder;

struct SplitCase {
    std::string commandLine;
    std::vector<std::string> args;
};

// Trace of the four-backslash case: the source text is a, four backslashes, a quote, then b c and
// a closing quote. The four halve to two and the quote opens a group, so the space stays inside
// and the argument is a, two backslashes, b c. The first token, the program, ignores the backslash
// rules, so its trailing backslash before the quote survives.
TEST(SplitCommandLine, FollowsTheWindowsRules) {
    const SplitCase cases[] = {
        {"prog a b", {"prog", "a", "b"}},
        {"  prog \t a   b  ", {"prog", "a", "b"}},
        {"\"/opt/my tools/sqlite3\" \"/media/u/PLAYER/_system/media/audio/MyDb\"",
         {"/opt/my tools/sqlite3", "/media/u/PLAYER/_system/media/audio/MyDb"}},
        {"p \"a b\"c d", {"p", "a bc", "d"}},
        {"p \"a\\\"b\"", {"p", "a\"b"}},            // \" is a literal quote
        {"p a\\\\\\\\\"b c\"", {"p", "a\\\\b c"}},  // 4 backslashes + quote: 2 backslashes, quote groups
        {"p a\\\\\\\"b", {"p", "a\\\"b"}},          // 3 backslashes + quote: 1 backslash and a quote
        {"p a\\b\\\\c", {"p", "a\\b\\\\c"}},        // backslashes not before a quote stay
        {"p \"a\"\"b\"", {"p", "a\"b"}},            // "" inside quotes is a quote
        {"p \"\"", {"p", ""}},                      // an empty quoted argument counts
        {"\"C:\\dir\\\" x", {"C:\\dir\\", "x"}},    // the program takes no backslash rules
        {"", {}},
        {"   ", {}},
    };
    // The command line is streamed into the failure message so a failing case names itself.
    for (const auto& c : cases) EXPECT_EQ(SplitCommandLine(c.commandLine), c.args) << c.commandLine;
}

TEST(QuoteCommandLineArgument, FollowsTheWindowsRules) {
    const std::pair<std::string, std::string> cases[] = {
        {"/a b/MyDb", "\"/a b/MyDb\""}, {"a\"b", "\"a\\\"b\""},       {"a\\\"b", "\"a\\\\\\\"b\""},
        {"end\\", "\"end\\\\\""},       {"mid\\dle", "\"mid\\dle\""},
    };
    for (const auto& [text, quoted] : cases) EXPECT_EQ(QuoteCommandLineArgument(text), quoted) << text;
}

// A missing program is reported by the start call itself, with errno ENOENT, rather than by a
// child's exit status. The pid is overwritten from 123 to -1. This holds for an absolute path, a
// name searched on PATH, and an empty command line.
TEST(StartProcess, MissingProgramFailsAtTheStartCall) {
    int pid = 123;
    EXPECT_FALSE(StartProcessCommandLine("/no/such/program --x", -1, -1, -1, pid));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(pid, -1);
    EXPECT_FALSE(StartProcessCommandLine("velmora-no-such-program-on-path", -1, -1, -1, pid));
    EXPECT_FALSE(StartProcessCommandLine("", -1, -1, -1, pid));
}

TEST(StartProcess, RedirectsTheThreeDescriptorsAndReportsTheExit) {
    TempFolder folder;
    velmora::testing::WriteText(folder / "in", "hello\n");
    // These descriptors are close-on-exec, yet the child reads and writes them, so the start call
    // has to install them as the child's standard descriptors rather than rely on inheritance.
    int in = open((folder / "in").c_str(), O_RDONLY | O_CLOEXEC);
    int out = open((folder / "out").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    int err = open((folder / "err").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    int pid = -1;
    // The quoted script must stay one argument after splitting, and exit 3 lets the check tell a
    // real exit code from a default 0.
    ASSERT_TRUE(StartProcessCommandLine("/bin/sh -c \"cat; echo problem >&2; exit 3\"", in, out, err, pid));
    int status = 0;
    // The limit is in milliseconds, and status receives the raw wait status, which the W macros
    // decode.
    EXPECT_EQ(WaitForProcess(pid, 10000, &status), WaitOutcome::Exited);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
    close(in);
    close(out);
    close(err);
    EXPECT_EQ(ReadText(folder / "out"), "hello\n");
    EXPECT_EQ(ReadText(folder / "err"), "problem\n");
}

TEST(StartProcess, ChildSeesOnlyItsThreeDescriptors) {
    // Descriptors of ours are close-on-exec, so a child cannot hold them (or our files) open.
    TempFolder folder;
    int out = open((folder / "out").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    int pid = -1;
    // In the shell, $$ is the shell's own pid, so the listing shows the descriptors the child
    // holds.
    ASSERT_TRUE(StartProcess({"/bin/sh", "-c", "ls /proc/$$/fd"}, -1, out, -1, pid));
    EXPECT_EQ(WaitForProcess(pid, 10000), WaitOutcome::Exited);
    close(out);
    std::string listing = ReadText(folder / "out");
    // If the test's descriptor leaked, its number would appear on a line of its own.
    EXPECT_EQ(listing.find(std::to_string(out) + "\n"), std::string::npos) << listing;
}

struct OverrunCase {
    const char* name;
    const char* script;  // writes the pid of a grandchild to the file named by $1
    // Passed to EndProcess as its grace time. The second script traps TERM, so ending it cannot
    // rest on SIGTERM alone.
    uint32_t graceMs;
};

TEST(WaitForProcess, AChildThatRunsOverIsEndedWithWhatItStarted) {
    const OverrunCase cases[] = {
        {"polite", "sleep 30 & echo $! > \"$1\"; wait", 2000},
        {"ignores SIGTERM", "trap '' TERM; sleep 30 & echo $! > \"$1\"; while :; do sleep 1; done", 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        int pid = -1;
        // After the script, "sh" becomes $0 and the file path becomes $1, which is how sh -c
        // assigns its extra arguments.
        ASSERT_TRUE(StartProcess({"/bin/sh", "-c", c.script, "sh", folder / "grandchild"}, -1, -1, -1, pid));
        auto start = std::chrono::steady_clock::now();
        // A 300 ms limit on a 30 s sleep must report TimedOut, take at least the full limit, and
        // leave the child running for EndProcess.
        EXPECT_EQ(WaitForProcess(pid, 300), WaitOutcome::TimedOut);
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
        EXPECT_TRUE(IsProcessAlive(pid));
        // The grandchild's pid, written by the script, is what lets the test check that the sleep
        // was ended too, not only the shell.
        int grandchild = std::stoi(ReadText(folder / "grandchild"));
        EXPECT_TRUE(EndProcess(pid, c.graceMs));
        // Reaped: the pid no longer names a process, not even a zombie.
        EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1);
        EXPECT_EQ(errno, ECHILD);
        EXPECT_TRUE(ProcessGone(pid));
        EXPECT_TRUE(ProcessGone(grandchild));
    }
}

TEST(WaitForProcess, NoLimitWaitsForTheEnd) {
    int pid = -1;
    ASSERT_TRUE(StartProcess({"/bin/sh", "-c", "sleep 0.3"}, -1, -1, -1, pid));
    // A limit of 0 means no limit: the call blocks until the 0.3 s sleep ends.
    EXPECT_EQ(WaitForProcess(pid, 0), WaitOutcome::Exited);
    EXPECT_FALSE(IsProcessAlive(pid));
}

TEST(IsProcessAlive, ReapsAnEndedChild) {
    int pid = -1;
    ASSERT_TRUE(StartProcess({"/bin/true"}, -1, -1, -1, pid));
    bool alive = true;
    // Polls for at most 500 × 10 ms = 5 s while /bin/true finishes.
    for (int i = 0; i < 500 && alive; ++i) {
        alive = IsProcessAlive(pid);
        if (alive) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(alive);
    // The false answer from IsProcessAlive already reaped the zombie, so neither waitpid nor a
    // later WaitForProcess finds the child; the latter reports Failed.
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1);
    EXPECT_EQ(WaitForProcess(pid, 100), WaitOutcome::Failed);
}

TEST(EndProcess, AnEndedChildIsReapedWithoutSignals) {
    int pid = -1;
    ASSERT_TRUE(StartProcess({"/bin/true"}, -1, -1, -1, pid));
    // The 200 ms pause lets /bin/true exit first, so EndProcess meets a zombie and only has to
    // collect it.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(EndProcess(pid, 100));
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1);
}

TEST(ProcessEnd, TellsAnExitFromAKill) {
    struct Case {
        std::vector<std::string> argv;
        bool succeeded;
        std::string text;
    };
    const Case cases[] = {
        {{"/bin/true"}, true, "exit status 0"},
        {{"/bin/sh", "-c", "exit 3"}, false, "exit status 3"},
        {{"/bin/sh", "-c", "kill -9 $$"}, false, "killed by signal 9 (Killed)"},
        {{"/bin/sh", "-c", "kill -SEGV $$"}, false, "killed by signal 11 (Segmentation fault)"},
    };
    for (const Case& c : cases) {
        int pid = -1;
        ASSERT_TRUE(StartProcess(c.argv, -1, -1, -1, pid));
        int status = 0;
        ASSERT_EQ(WaitForProcess(pid, 0, &status), WaitOutcome::Exited);
        // ProcessEndOf decodes the raw status. Only exit status 0 counts as success, and a kill is
        // named by its signal number and the system's description.
        const ProcessEnd end = ProcessEndOf(status);
        EXPECT_EQ(end.Succeeded(), c.succeeded) << c.argv.back();
        EXPECT_EQ(end.Text(), c.text);
    }
    // A default ProcessEnd stands for no known end and is never a success.
    EXPECT_EQ(ProcessEnd{}.Text(), "ended in an unknown way");
    EXPECT_FALSE(ProcessEnd{}.Succeeded());
}

TEST(PipedProcess, AnswersEachExchangeUpToItsMarkerLine) {
    PipedProcess child;
    // A line-by-line echo that says "end" for each "mark" line, and complains on stderr.
    ASSERT_TRUE(child.Start({"/bin/sh", "-c",
                             "while IFS= read -r l; do if [ \"$l\" = mark ]; then echo end; "
                             "elif [ \"$l\" = bad ]; then echo oops >&2; else echo \"got $l\"; fi; done"}));
    std::string out, err;
    // Exchange writes the input and gathers stdout up to a line equal to the marker; the marker
    // line itself is left out. The stderr text gathered meanwhile goes to err, and 5000 is the
    // limit in milliseconds.
    EXPECT_EQ(child.Exchange("a\nb\nmark\n", "end", out, err, 5000), PipedProcess::Answer::Complete);
    EXPECT_EQ(out, "got a\ngot b\n");
    EXPECT_EQ(err, "");
    // A line that only ends with the marker text is no marker.
    EXPECT_EQ(child.Exchange("legend\nbad\nmark\n", "end", out, err, 5000), PipedProcess::Answer::Complete);
    EXPECT_EQ(out, "got legend\n");
    EXPECT_EQ(err, "oops\n");
    // Far more than a pipe holds, in and out, in one exchange.
    std::string big;
    for (int i = 0; i < 20000; ++i) big += "line " + std::to_string(i) + "\n";
    // With 20000 lines going in and coming out, writing all the input before reading any output
    // would stall, so Exchange has to move both ways at once.
    EXPECT_EQ(child.Exchange(big + "mark\n", "end", out, err, 30000), PipedProcess::Answer::Complete);
    // Each "line N\n" comes back as "got line N\n", four bytes longer, so out has big.size() plus
    // 4 × 20000 bytes.
    EXPECT_EQ(out.size(), big.size() + 20000 * 4);
    // The read loop exits only at end of input, so Finish must end the child's input for it to
    // exit with status 0 within 5000 ms.
    const ProcessEnd end = child.Finish(5000);
    EXPECT_TRUE(end.Succeeded()) << end.Text();
    EXPECT_FALSE(child.Running());
}

TEST(PipedProcess, AChildThatDiesOrHangsEndsTheExchange) {
    {
        PipedProcess child;
        ASSERT_TRUE(child.Start(
            {"/bin/sh", "-c", "head -c 10 >/dev/null; echo partial; echo dying >&2; kill -9 $$"}));
        std::string out, err;
        // The child dies with input still unread: no SIGPIPE ends this program.
        EXPECT_EQ(child.Exchange(std::string(1 << 20, 'x') + "\nmark\n", "end", out, err, 5000),
                  PipedProcess::Answer::Ended);
        EXPECT_EQ(out, "partial\n");
        EXPECT_EQ(err, "dying\n");
        // After Ended, Finish reports how the child ended: killed by signal 9.
        EXPECT_EQ(child.Finish(5000).Text(), "killed by signal 9 (Killed)");
    }
    {
        PipedProcess child;
        ASSERT_TRUE(child.Start({"/bin/sh", "-c", "exec sleep 30"}));
        std::string out, err;
        // The sleep never reads or answers, so a 200 ms limit gives TimedOut and leaves the child
        // running.
        EXPECT_EQ(child.Exchange("mark\n", "end", out, err, 200), PipedProcess::Answer::TimedOut);
        EXPECT_TRUE(child.Running());
        // Kill ends the child with SIGKILL and reaps it; the returned ProcessEnd carries the
        // signal.
        EXPECT_EQ(child.Kill().Signal, SIGKILL);
        EXPECT_FALSE(child.Running());
    }
    PipedProcess missing;
    // Start reports a missing program through errno ENOENT, like StartProcess does.
    EXPECT_FALSE(missing.Start({"/no/such/program"}));
    EXPECT_EQ(errno, ENOENT);
}

}  // namespace
}  // namespace velmora::platform
