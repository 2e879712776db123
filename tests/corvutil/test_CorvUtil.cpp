/*
 * Tests the support library: the redirected child-process runner, naming of unique paths,
 * character and string helpers, recursive file listing, developer-mode detection, diagnostics, and
 * the startup and shutdown hooks. CorvUtilTest gives each test its own TMPDIR, registry file and
 * working folder, clears program arguments and the IsPellow variable, and resets the installed
 * hooks before and after. This keeps a hook or setting from one test out of the next. Most runner
 * tests end by checking that the temporary folder is empty, because the runner creates its In, Out
 * and Err files there. ListingTest builds a fixed tree holding hidden entries, a fifo, a dangling
 * link and a link back to its own root.
 */
#include "corvutil/CorvUtil.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <regex>
#include <thread>

#include "TempFolder.h"
#include "corvutil/CorvReg.h"
#include "platform/Files.h"
#include "platform/System.h"

namespace velmora {
namespace {

using velmora::testing::EnvGuard;
using velmora::testing::NamesIn;
using velmora::testing::NamesInDirectoryOrder;
using velmora::testing::ProcessGone;
using velmora::testing::ReadText;
using velmora::testing::TempFolder;
using velmora::testing::WriteText;

// Every test gets private temporary and settings locations, no developer-mode
// indicator, and no hooks left over from another test.
class CorvUtilTest : public ::testing::Test {
  protected:
    // TempFolder supplies only the root, so the temporary and working subfolders are made here,
    // private to the user.
    void SetUp() override {
        mkdir(tmp.c_str(), 0700);
        mkdir(work.c_str(), 0700);
        // Clears the arguments so that a switch given to the test binary itself cannot turn
        // developer mode on.
        platform::SetProgramArguments({});
        InstallCorvUtilHooks({});
    }
    void TearDown() override { InstallCorvUtilHooks({}); }

    // Hooks that record the messages shown.
    void CaptureMessages() {
        // Installing a new set replaces all hooks, so only ShowMessage is set while a test records
        // messages.
        TCorvUtilHooks hooks;
        hooks.ShowMessage = [this](const std::string& text) { messages.push_back(text); };
        InstallCorvUtilHooks(hooks);
    }

    TempFolder root;
    std::string tmp = root / "tmp";
    std::string work = root / "work";
    EnvGuard tmpdir{"TMPDIR", tmp.c_str()};
    // Kept outside tmp, so a settings write never shows up in the checks that tmp is empty.
    EnvGuard registry{"VELMORA_REGISTRY", (root / "registry.reg").c_str()};
    // A null value unsets the variable for the fixture's lifetime.
    EnvGuard pellow{"IsPellow", nullptr};
    std::vector<std::string> messages;
};

// --- Redirected child process runner ---

struct RunCase {
    const char* name;
    std::string commandLine;
    std::string input;
    std::string output;
    std::string error;
    // The expected return of the runner.
    bool result;
    // The expected failure message; it is empty when the run succeeds.
    std::string message;
};

TEST_F(CorvUtilTest, RunnerPassesTextsThroughAndLeavesNoTemporaryFile) {
    std::string binary;
    // All 256 byte values followed by CRLF, so any text translation or early stop at a NUL would
    // show in the round trip.
    for (int i = 0; i < 256; ++i) binary += static_cast<char>(i);
    binary += "\r\nend";
    const std::string longArgument(400, 'L');
    // Output goes to a file rather than a pipe, so a child that writes a megabyte cannot block on
    // a full buffer. A non-zero exit code still counts as a run that succeeded.
    const RunCase cases[] = {
        {"exactly 512 bytes", "/bin/sh -c \"printf '%512s' '' | tr ' ' x\"", "", std::string(512, 'x'), "",
         true, ""},
        {"only standard error", "/bin/sh -c \"echo complaint >&2\"", "", "", "complaint\n", true, ""},
        {"empty input", "/bin/cat", "", "", "", true, ""},
        {"bytes as they are", "/bin/cat", binary, binary, "", true, ""},
        {"a megabyte, no pipe to fill", "/bin/sh -c \"head -c 1048576 /dev/zero\"", "",
         std::string(1048576, '\0'), "", true, ""},
        {"exit code is not judged", "/bin/sh -c \"echo out; exit 7\"", "", "out\n", "", true, ""},
        {"a command line past 260 characters", "/bin/echo " + longArgument, "", longArgument + "\n", "", true,
         ""},
        {"no such program", "/no/such/program --flag", "x", "", "", false, "Failed to create process"},
        {"program not on PATH", "velmora-no-such-program", "", "", "", false, "Failed to create process"},
        {"empty command line", "", "", "", "", false, "Failed to create process"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // "stale" proves that the runner overwrites all three outputs, on failure as well as on
        // success.
        std::string output = "stale", error = "stale", message = "stale";
        EXPECT_EQ(CreateDOSProcessRedirected(c.commandLine, c.input, output, error, message, 30000),
                  c.result);
        // The size check gives a readable failure, while the plain equality avoids printing a
        // megabyte of output when the texts differ.
        EXPECT_EQ(output.size(), c.output.size());
        EXPECT_TRUE(output == c.output);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(message, c.message);
        EXPECT_TRUE(NamesIn(tmp).empty());
    }
}

TEST_F(CorvUtilTest, RunnerDrivesTheSqliteShell) {
    std::string output, error, message;
    // Needs sqlite3 on PATH. The space in the database name makes the quoting in the command line
    // matter.
    const std::string commandLine = "sqlite3 \"" + work + "/My Db\"";
    ASSERT_TRUE(CreateDOSProcessRedirected(commandLine,
                                           ".echo OFF\r\nCREATE TABLE t(a);\r\nINSERT INTO t VALUES(1);\r\n"
                                           "INSERT INTO t VALUES('x|y');\r\nINSERT INTO t VALUES(NULL);\r\n"
                                           "SELECT a FROM t;\r\n",
                                           output, error, message, 30000));
    // The NULL row prints as an empty line, and the pipe inside 'x|y' comes through unchanged.
    EXPECT_EQ(output, "1\nx|y\n\n");
    EXPECT_EQ(error, "");
    EXPECT_EQ(message, "");
    EXPECT_TRUE(platform::FileExists(work + "/My Db"));

    // A failing script is still a run that ended: the complaint is in the error text.
    ASSERT_TRUE(CreateDOSProcessRedirected(commandLine, "SELEC nothing;\n", output, error, message, 30000));
    EXPECT_EQ(output, "");
    EXPECT_NE(error.find("syntax error"), std::string::npos) << error;
    EXPECT_EQ(message, "");
    EXPECT_TRUE(NamesIn(tmp).empty());
}

TEST_F(CorvUtilTest, RunnerFilesArePrivateAndNamedApart) {
    // The child reports which files it holds as 0, 1 and 2, and their modes.
    std::string output, error, message;
    // The child resolves its descriptors 0, 1 and 2 through /proc and prints each target followed
    // by its octal mode.
    ASSERT_TRUE(CreateDOSProcessRedirected(
        "/bin/sh -c \"for f in 0 1 2; do readlink /proc/$$/fd/$f; stat -L -c %a /proc/$$/fd/$f; done\"", "",
        output, error, message, 30000))
        << message;
    std::smatch m;
    // Each line must name a file in tmp whose base is In, Out or Err followed by a five-character
    // alphanumeric tag, and each mode must be 600. The order shows that 0 is the input, 1 the
    // output and 2 the error file.
    const std::regex pattern(tmp + R"(/CorvantaIn\(([A-Za-z0-9]{5})\)\.tmp\n600\n)" + tmp +
                             R"(/CorvantaOut\(([A-Za-z0-9]{5})\)\.tmp\n600\n)" + tmp +
                             R"(/CorvantaErr\(([A-Za-z0-9]{5})\)\.tmp\n600\n)");
    EXPECT_TRUE(std::regex_match(output, m, pattern)) << output;
    EXPECT_TRUE(NamesIn(tmp).empty());
}

TEST_F(CorvUtilTest, RunnerNeverWritesThroughAPlantedName) {
    // Plant something under every name the first draws of a known seed would give,
    // for all three files: files, links to files (present or not), a link to a
    // folder and a folder (names GetUniquePath lets through, so only the exclusive
    // creation keeps them safe).
    const uint32_t seed = 20240611;
    // Seeding first records the exact names the runner will try. The generator is seeded again
    // just before the run so that the runner repeats the same sequence.
    SeedRandomGenerator(seed);
    std::vector<std::string> draws;
    for (int i = 0; i < 20; ++i) draws.push_back(RandomAlnumString(5));
    // The first 12 draws are occupied for all three bases, so every name the runner would try
    // first is already taken.
    const size_t plantedDraws = 12;
    WriteText(work + "/victim", "victim");
    mkdir((work + "/folder").c_str(), 0700);
    std::set<std::string> planted;
    int kind = 0;
    for (size_t i = 0; i < plantedDraws; ++i) {
        const std::string& draw = draws[i];
        for (const char* base : {"CorvantaIn", "CorvantaOut", "CorvantaErr"}) {
            std::string name = std::string(base) + "(" + draw + ").tmp";
            std::string path = tmp + "/" + name;
            // kind keeps counting across bases, so draw i gives kinds 3i, 3i+1 and 3i+2 mod 5.
            // Because 3 and 5 share no factor, every base meets all five kinds over the 12 draws.
            switch (kind++ % 5) {
                case 0:
                    WriteText(path, "planted");
                    break;
                case 1:
                    ASSERT_EQ(symlink((work + "/victim").c_str(), path.c_str()), 0);
                    break;
                case 2:
                    // The link points to a path that does not exist, so following it would create
                    // work/created; a check after the run looks for that.
                    ASSERT_EQ(symlink((work + "/created").c_str(), path.c_str()), 0);
                    break;
                case 3:
                    ASSERT_EQ(symlink((work + "/folder").c_str(), path.c_str()), 0);
                    break;
                case 4:
                    ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
                    break;
            }
            planted.insert(name);
        }
    }
    SeedRandomGenerator(seed);
    std::string output, error, message;
    EXPECT_TRUE(CreateDOSProcessRedirected("/bin/sh -c \"cat; echo err >&2\"", "input text", output, error,
                                           message, 30000));
    EXPECT_EQ(output, "input text");
    EXPECT_EQ(error, "err\n");
    EXPECT_EQ(message, "");
    // Every planted name was drawn and passed over: the input file took the first free
    // draw, the other two the next ones.
    EXPECT_EQ(RandomAlnumString(5), draws[plantedDraws + 3]);
    EXPECT_EQ(ReadText(work + "/victim"), "victim");
    EXPECT_FALSE(platform::PathExists(work + "/created"));
    EXPECT_TRUE(NamesIn(work + "/folder").empty());
    EXPECT_EQ(NamesIn(tmp), planted);  // nothing planted was removed, nothing of ours was left
    for (const auto& name : planted) {
        struct stat st {};
        // lstat with S_ISREG skips links and folders, so only the planted regular files are read
        // back.
        if (lstat((tmp + "/" + name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            EXPECT_EQ(ReadText(tmp + "/" + name), "planted") << name;
        }
    }
}

TEST_F(CorvUtilTest, RunnerEndsAndReapsAChildThatRunsOver) {
    std::string output, error, message;
    auto start = std::chrono::steady_clock::now();
    // The shell records its own pid and the pid of a background sleep, then waits far past the 500
    // ms limit.
    EXPECT_FALSE(CreateDOSProcessRedirected("/bin/sh -c \"echo started; echo $$ > '" + work +
                                                "/pid'; sleep 30 & echo $! > '" + work + "/gpid'; wait\"",
                                            "", output, error, message, 500));
    auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(message, "Timed out waiting for process to complete");
    EXPECT_EQ(output, "started\n");  // what it wrote before the end is still read
    // The lower bound shows the runner waited out the limit, and the upper bound shows it did not
    // wait for the 30-second sleep.
    EXPECT_GE(elapsed, std::chrono::milliseconds(500));
    EXPECT_LT(elapsed, std::chrono::seconds(10));
    int pid = std::stoi(ReadText(work + "/pid"));
    int grandchild = std::stoi(ReadText(work + "/gpid"));
    // Signal 0 only tests for existence. Since a zombie still answers, ESRCH also shows the child
    // was reaped.
    EXPECT_TRUE(kill(pid, 0) != 0 && errno == ESRCH) << "the child is still there";
    // The test expects the grandchild to be gone too, not only the shell.
    EXPECT_TRUE(ProcessGone(grandchild));
    EXPECT_TRUE(NamesIn(tmp).empty());
}

TEST_F(CorvUtilTest, RunnerReportsHowTheChildEnded) {
    struct Case {
        const char* commandLine;
        bool exited;
        int exitCode;
        int signal;
    };
    // The run itself succeeds in every case: judging the end is the caller's business.
    const Case cases[] = {
        {"/bin/sh -c \"echo ok\"", true, 0, 0},
        {"/bin/sh -c \"echo partial; exit 3\"", true, 3, 0},
        {"/bin/sh -c \"echo partial; kill -9 $$\"", false, -1, 9},
    };
    for (const Case& c : cases) {
        std::string output, error, message;
        platform::ProcessEnd end;
        EXPECT_TRUE(CreateDOSProcessRedirected(c.commandLine, "", output, error, message, 30000, &end));
        EXPECT_TRUE(end.Known) << c.commandLine;
        EXPECT_EQ(end.Exited, c.exited) << c.commandLine;
        EXPECT_EQ(end.ExitCode, c.exitCode) << c.commandLine;
        EXPECT_EQ(end.Signal, c.signal) << c.commandLine;
    }
    // Never started, or ended by the runner: no end to tell.
    std::string output, error, message;
    platform::ProcessEnd end;
    // Preset to true to prove that a run that never started resets it.
    end.Known = true;
    EXPECT_FALSE(CreateDOSProcessRedirected("/no/such/program", "", output, error, message, 30000, &end));
    EXPECT_FALSE(end.Known);
}

TEST_F(CorvUtilTest, RunnerWithoutALimitWaitsForTheEnd) {
    std::string output, error, message;
    // A limit of 0 means no limit, so the half-second sleep runs to its end.
    EXPECT_TRUE(
        CreateDOSProcessRedirected("/bin/sh -c \"sleep 0.5; echo done\"", "", output, error, message, 0));
    EXPECT_EQ(output, "done\n");
    EXPECT_EQ(message, "");
}

TEST_F(CorvUtilTest, RunnerWorksWithPathsPast260Characters) {
    // The two 200-character levels give a temporary folder path well past 260 characters.
    std::string deep = tmp + "/" + std::string(200, 'a') + "/" + std::string(200, 'b');
    ASSERT_TRUE(platform::CreateDirectories(deep));
    EnvGuard longTmp("TMPDIR", deep.c_str());
    std::string output, error, message;
    EXPECT_TRUE(CreateDOSProcessRedirected("/bin/sh -c \"readlink /proc/$$/fd/1\"", "", output, error,
                                           message, 30000));
    // rfind from position 0 is a prefix test: the output file must sit directly in the deep
    // folder.
    EXPECT_EQ(output.rfind(deep + "/CorvantaOut(", 0), 0u) << output;
    EXPECT_TRUE(NamesIn(deep).empty());
}

TEST_F(CorvUtilTest, RunnerReportsATemporaryFileThatCannotBeCreated) {
    WriteText(work + "/file", "x");
    // TMPDIR names a regular file, so no temporary file can be created beneath it.
    EnvGuard badTmp("TMPDIR", (work + "/file").c_str());  // a file, not a folder
    std::string output, error, message;
    EXPECT_FALSE(CreateDOSProcessRedirected("/bin/cat", "x", output, error, message, 30000));
    EXPECT_EQ(
        message.rfind("WinApi function CreateFile returned an invalid file handle for " + work + "/file/", 0),
        0u)
        << message;
}

// The caller keeps ownership of the descriptors, which are opened close-on-exec and closed only by
// the test itself.
TEST_F(CorvUtilTest, HandleOverloadUsesTheCallersDescriptors) {
    WriteText(work + "/in", "abc");
    int in = open((work + "/in").c_str(), O_RDONLY | O_CLOEXEC);
    int out = open((work + "/out").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    int err = open((work + "/err").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    std::string message = "stale";
    EXPECT_TRUE(CreateDOSProcessRedirected("/bin/sh -c \"cat; echo e >&2\"", in, out, err, message, 30000));
    EXPECT_EQ(message, "");
    // The failed start and the timed-out sleep write nothing, so the files still hold only the
    // first run's output.
    EXPECT_FALSE(CreateDOSProcessRedirected("/no/such/program", in, out, err, message, 30000));
    EXPECT_EQ(message, "Failed to create process");
    EXPECT_FALSE(CreateDOSProcessRedirected("/bin/sleep 30", in, out, err, message, 200));
    EXPECT_EQ(message, "Timed out waiting for process to complete");
    close(in);
    close(out);
    close(err);
    // Read after closing, so the test sees the complete contents.
    EXPECT_EQ(ReadText(work + "/out"), "abc");
    EXPECT_EQ(ReadText(work + "/err"), "e\n");
}

TEST_F(CorvUtilTest, RunnerShowsTheBusyCursorOnTheMainThreadOnly) {
    int begun = 0, ended = 0;
    TCorvUtilHooks hooks;
    hooks.BeginBusyCursor = [&] { ++begun; };
    hooks.EndBusyCursor = [&] { ++ended; };
    InstallCorvUtilHooks(hooks);
    std::string output, error, message;
    // Each begin must be matched by an end, on success as on a failed start.
    EXPECT_TRUE(CreateDOSProcessRedirected("/bin/true", "", output, error, message, 30000));
    EXPECT_GT(begun, 0);
    EXPECT_EQ(begun, ended);
    EXPECT_FALSE(CreateDOSProcessRedirected("/no/such/program", "", output, error, message, 30000));
    EXPECT_EQ(begun, ended);
    int before = begun;
    bool ok = false;
    // On another thread neither hook may run, so the begin count stays where it was.
    std::thread([&] {
        ok = CreateDOSProcessRedirected("/bin/true", "", output, error, message, 30000);
    }).join();
    EXPECT_TRUE(ok);
    EXPECT_EQ(begun, before);
}

TEST_F(CorvUtilTest, AnExceptionInsideTheRunnerBecomesAMessage) {
    TCorvUtilHooks hooks;
    // The throwing hook shows that both overloads turn an exception into a false return with a
    // message. The tmp check afterwards shows that nothing is left behind.
    hooks.BeginBusyCursor = [] { throw std::runtime_error("no cursor"); };
    hooks.EndBusyCursor = [] {};
    InstallCorvUtilHooks(hooks);
    std::string output, error, message;
    EXPECT_FALSE(CreateDOSProcessRedirected("/bin/true", "", output, error, message, 30000));
    EXPECT_EQ(message, "CreateDOSProcess excepted with: no cursor");
    EXPECT_FALSE(CreateDOSProcessRedirected("/bin/true", -1, -1, -1, message, 30000));
    EXPECT_EQ(message, "CreateDOSProcessRedirected 1 excepted with: no cursor");
    EXPECT_TRUE(NamesIn(tmp).empty());
}

// --- GetUniquePath and the small helpers ---

TEST_F(CorvUtilTest, GetUniquePathCleansTheBaseName) {
    // A space becomes "_" unless keepSpaces is set. Characters that are invalid in file names,
    // tabs and non-ASCII bytes are dropped, so "Ñu tab\there" gives "u_tabhere".
    struct Case {
        const char* folder;
        const char* base;
        bool keepSpaces;
        const char* expectedBase;
    } cases[] = {
        {"", "my file", false, "my_file"},
        {"/", "my file", true, "my file"},
        {"", "a:b?c*d\"e<f>g|h\\i/j", false, "abcdefghij"},
        {"", "Ñu tab\there", false, "u_tabhere"},  // bytes outside printable ASCII go
    };
    for (const auto& c : cases) {
        std::string path;
        // With folder "/" the directory ends in a slash, yet the expected path still has a single
        // separator.
        GetUniquePath(work + c.folder, c.base, ".tmp", c.keepSpaces, path);
        // The part after the cleaned base must be a five-character alphanumeric tag in parentheses
        // followed by the extension.
        EXPECT_EQ(path.substr(0, work.size() + 1 + std::strlen(c.expectedBase)), work + "/" + c.expectedBase)
            << path;
        EXPECT_TRUE(std::regex_match(path.substr(work.size() + 1 + std::strlen(c.expectedBase)),
                                     std::regex(R"(\([A-Za-z0-9]{5}\)\.tmp)")))
            << path;
    }
}

TEST_F(CorvUtilTest, GetUniquePathSkipsFilesButNotFolders) {
    // Seed 7 yields first, second and third. Reseeding before each GetUniquePath call makes it try
    // them in that order.
    SeedRandomGenerator(7);
    std::string first = RandomAlnumString(5), second = RandomAlnumString(5), third = RandomAlnumString(5);
    mkdir((work + "/x(" + first + ").tmp").c_str(), 0700);
    std::string path;
    SeedRandomGenerator(7);
    GetUniquePath(work, "x", ".tmp", false, path);
    // A folder under the first name does not count as taken, so the first draw is used.
    EXPECT_EQ(path, work + "/x(" + first + ").tmp");  // a folder of that name does not count

    WriteText(work + "/y(" + first + ").tmp", "");
    // A regular file and a dangling link both count as taken, which leaves the third draw.
    ASSERT_EQ(symlink("nowhere", (work + "/y(" + second + ").tmp").c_str()), 0);
    SeedRandomGenerator(7);
    GetUniquePath(work, "y", ".tmp", false, path);
    EXPECT_EQ(path, work + "/y(" + third + ").tmp");
}

TEST_F(CorvUtilTest, GetUniquePathOnAMissingFolderCreatesIt) {
    std::string folder = work + "/new/deeper";
    std::string path;
    GetUniquePath(folder, "Base Name", ".txt", false, path);
    // Expects the plain cleaned name with no tag when the folder had to be created.
    EXPECT_EQ(path, folder + "/Base_Name.txt");
    EXPECT_TRUE(platform::DirectoryExists(folder));
}

TEST_F(CorvUtilTest, GetUniquePathMisuseIsShownInDeveloperModeOnly) {
    CaptureMessages();
    std::string path;
    // Outside developer mode, misuse is silent and a missing folder is still created.
    GetUniquePath("", "a", ".tmp", false, path);
    GetUniquePath(work + "/missing1", "a", ".tmp", false, path);
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(platform::DirectoryExists(work + "/missing1"));

    EnvGuard developer("IsPellow", "Yes");
    GetUniquePath("", "a", ".tmp", false, path);
    // A blank directory falls back to the temporary folder.
    EXPECT_EQ(path.rfind(tmp + "/a(", 0), 0u) << path;
    GetUniquePath(work + "/missing2", "a", ".tmp", false, path);
    EXPECT_EQ(messages,
              (std::vector<std::string>{"CorvUtil.GetUniquePath called with blank directory",
                                        "CorvUtil.GetUniquePath called with non-existant directory"}));
}

TEST(CorvUtilHelpers, RandomAlnumStringDrawsEveryLetterAndDigit) {
    // A zero or negative length gives the empty string.
    EXPECT_EQ(RandomAlnumString(0), "");
    EXPECT_EQ(RandomAlnumString(-3), "");
    // 62 letters and digits, 200 draws each on average, so a missing character would be very
    // unlikely.
    std::string text = RandomAlnumString(62 * 200);
    ASSERT_EQ(text.size(), 62u * 200);
    std::set<char> seen(text.begin(), text.end());
    EXPECT_EQ(seen.size(), 62u);
    for (char c : seen) EXPECT_TRUE(IsAsciiLetter(c) || IsAsciiDigit(c)) << c;
}

TEST(CorvUtilHelpers, CharacterClasses) {
    struct Case {
        char c;
        bool letter, digit, printable, fileName;
    } cases[] = {
        {'A', true, false, true, true},       {'z', true, false, true, true},
        {'5', false, true, true, true},       {' ', false, false, false, true},
        {'!', false, false, true, true},      {'~', false, false, true, true},
        {'.', false, false, true, true},      {'_', false, false, true, true},
        {'\t', false, false, false, false},   {'\0', false, false, false, false},
        {'\x7f', false, false, false, false}, {'\xe9', false, false, false, false},
        {'"', false, false, true, false},     {'*', false, false, true, false},
        {'/', false, false, true, false},     {':', false, false, true, false},
        {'<', false, false, true, false},     {'>', false, false, true, false},
        {'?', false, false, true, false},     {'\\', false, false, true, false},
        {'|', false, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(c.c)));
        EXPECT_EQ(IsAsciiLetter(c.c), c.letter);
        EXPECT_EQ(IsAsciiDigit(c.c), c.digit);
        EXPECT_EQ(IsPrintableAscii(c.c), c.printable);
        EXPECT_EQ(IsValidFileNameChar(c.c), c.fileName);
    }
}

TEST(CorvUtilHelpers, AppendBackslashAddsTheSeparatorOnce) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""}, {"/media/a", "/media/a/"}, {"/media/a/", "/media/a/"}, {"a\\", "a\\/"}, {"/", "/"}};
    for (const auto& [in, out] : cases) EXPECT_EQ(AppendBackslash(in), out) << in;
}

TEST_F(CorvUtilTest, GetTempDirFollowsTmpdir) {
    EXPECT_EQ(GetTempDir(), tmp + "/");
}

TEST(CorvUtilHelpers, IsMainThreadOnlyOnTheMainThread) {
    EXPECT_TRUE(IsMainThread());
    bool other = true;
    std::thread([&] { other = IsMainThread(); }).join();
    EXPECT_FALSE(other);
}

// --- StringReplaceAll ---

TEST(StringReplaceAll, ReplacesForwardWithoutOverlap) {
    struct Case {
        std::string oldText, newText, text, expected;
    } cases[] = {
        {"ab", "", "aabbab", "ab"},  // the "ab" formed before the resume point stays
        {"'", "''", "it's 'x'", "it''s ''x''"},
        {"CREATE", "\r\nCREATE", "CREATE TABLE a;CREATE INDEX b;", "\r\nCREATE TABLE a;\r\nCREATE INDEX b;"},
        {" ", "_", "a b  c ", "a_b__c_"},
        {"a", "ba", "aaa", "bababa"},  // a replacement holding the old text is not searched again
        {"aa", "a", "aaaa", "aa"},
        {"xyz", "Q", "xyzxyz", "QQ"},
        {"abc", "x", "ab", "ab"},
        {"x", "y", "", ""},
        {"", "x", "abc", "abc"},
        {"a", "a", "aaa", "aaa"},
        {"A", "b", "aAa", "aba"},  // case-sensitive
        {std::string("\0", 1), "0", std::string("a\0b\0", 4), "a0b0"},
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        StringReplaceAll(c.oldText, c.newText, text);
        EXPECT_EQ(text, c.expected) << "'" << c.oldText << "' -> '" << c.newText << "' in '" << c.text << "'";
    }
}

// --- ListFilesRecursive and ListSubfolders ---

class ListingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // top/  b.mp3 A.MP3 .hidden.mp3 notes.txt song.wma dir.mp3/ fifo.mp3 dangling.mp3
        //       sub/ (x.mp3, deeper/ (y.Mp3)), .hiddendir/ (h.mp3), other/ (o.mp3), loop -> top
        for (const char* name : {"b.mp3", "A.MP3", ".hidden.mp3", "notes.txt", "song.wma"})
            WriteText(top / name, "");
        for (const char* name : {"dir.mp3", "sub", "sub/deeper", ".hiddendir", "other"})
            mkdir((top / name).c_str(), 0700);
        for (const char* name : {"sub/x.mp3", "sub/deeper/y.Mp3", ".hiddendir/h.mp3", "other/o.mp3"})
            WriteText(top / name, "");
        mkfifo((top / "fifo.mp3").c_str(), 0600);
        symlink("nowhere", (top / "dangling.mp3").c_str());
        symlink(top.Path().c_str(), (top / "loop").c_str());
    }

    // The files of a folder in the directory's own order.
    std::vector<std::string> FilesInOrder(const std::string& folder, const std::vector<std::string>& names) {
        // Keeps the order the directory itself returns, which the listing functions are expected
        // to follow.
        std::vector<std::string> out;
        for (const auto& name : NamesInDirectoryOrder(folder))
            if (std::find(names.begin(), names.end(), name) != names.end())
                out.push_back(folder + "/" + name);
        return out;
    }

    std::vector<std::string> SubfoldersInOrder(const std::string& folder,
                                               const std::vector<std::string>& names) {
        std::vector<std::string> out;
        // Folder entries are expected with a trailing separator.
        for (const auto& path : FilesInOrder(folder, names)) out.push_back(path + "/");
        return out;
    }

    TempFolder top;
    // INT32_MAX, so the limit never cuts a listing short.
    const int32_t all = 0x7fffffff;
};

TEST_F(ListingTest, ListsMatchingFilesInDirectoryOrder) {
    // The hidden file matches, but the fifo, the dangling link and the folder named dir.mp3 do
    // not.
    std::vector<std::string> expected = FilesInOrder(top.Path(), {"b.mp3", "A.MP3", ".hidden.mp3"});
    for (const std::string& folder : {top.Path(), top.Path() + "/"}) {
        std::vector<std::string> files;
        ListFilesRecursive(folder, "*.mp3", false, all, files);
        EXPECT_EQ(files, expected) << folder;
    }
}

// Subfolders exclude the hidden folder and the loop link, and each subfolder's own subfolders
// follow it directly.
TEST_F(ListingTest, RecursionListsTheFolderFirstThenSubfoldersInPreOrder) {
    std::vector<std::string> subfolders;
    ListSubfolders(top.Path(), true, subfolders);
    std::vector<std::string> expectedFolders;
    for (const auto& folder : SubfoldersInOrder(top.Path(), {"dir.mp3", "sub", "other"})) {
        expectedFolders.push_back(folder);
        if (folder == top / "sub/") expectedFolders.push_back(top / "sub/deeper/");
    }
    EXPECT_EQ(subfolders, expectedFolders);

    std::vector<std::string> expectedFiles = FilesInOrder(top.Path(), {"b.mp3", "A.MP3", ".hidden.mp3"});
    for (const auto& folder : expectedFolders) {
        std::string bare = folder.substr(0, folder.size() - 1);
        for (const auto& file : FilesInOrder(bare, {"x.mp3", "y.Mp3", "o.mp3"}))
            expectedFiles.push_back(file);
    }
    // Collapses any doubled separator so the expected paths match the single-slash paths from the
    // listing.
    for (auto& file : expectedFiles) StringReplaceAll("//", "/", file);
    std::vector<std::string> files;
    // The upper-case mask still matches y.Mp3 and b.mp3, so matching ignores case.
    ListFilesRecursive(top.Path(), "*.MP3", true, all, files);
    EXPECT_EQ(files, expectedFiles);

    std::vector<std::string> direct;
    ListSubfolders(top.Path() + "/", false, direct);
    EXPECT_EQ(direct, SubfoldersInOrder(top.Path(), {"dir.mp3", "sub", "other"}));
}

TEST_F(ListingTest, AppendsToTheCallersListUpToTheLimit) {
    std::vector<std::string> files{"already"};
    ListFilesRecursive(top.Path(), "*.mp3", false, all, files);
    ListFilesRecursive(top.Path(), "*.wma", false, all, files);
    // "already", three .mp3 files and song.wma: the list is appended to, never cleared.
    ASSERT_EQ(files.size(), 5u);
    EXPECT_EQ(files[0], "already");
    EXPECT_EQ(files[4], top / "song.wma");

    struct Case {
        size_t before;
        int32_t maxCount;
        bool recurse;
        size_t after;
    } cases[] = {{0, 2, false, 2}, {1, 2, false, 2}, {0, 4, true, 4}, {3, 3, true, 3},
                 {5, 3, false, 5}, {0, 0, true, 0},  {0, -1, true, 0}};
    for (const auto& c : cases) {
        std::vector<std::string> list(c.before, "x");
        ListFilesRecursive(top.Path(), "*", c.recurse, c.maxCount, list);
        EXPECT_EQ(list.size(), c.after) << c.before << " " << c.maxCount;
    }
}

TEST_F(ListingTest, ShortOrMissingFoldersGiveNothing) {
    for (const std::string& folder :
         {std::string(), std::string("/"), std::string("a"), top / "missing", top / "b.mp3"}) {
        std::vector<std::string> files, folders;
        ListFilesRecursive(folder, "*", true, all, files);
        ListSubfolders(folder, true, folders);
        EXPECT_TRUE(files.empty()) << folder;
        EXPECT_TRUE(folders.empty()) << folder;
    }
}

// --- Developer mode and diagnostics ---

TEST_F(CorvUtilTest, DeveloperModeFromTheSwitch) {
    const std::pair<std::vector<std::string>, bool> cases[] = {
        {{}, false},           {{"-Pellow"}, true},      {{"-pellow"}, true},
        {{"-PELLOW"}, true},   {{"--Pellow"}, false},    {{"Pellow"}, false},
        {{"-Pellowx"}, false}, {{"x", "-pElLoW"}, true}, {{"/Pellow"}, false},
    };
    for (const auto& [arguments, expected] : cases) {
        platform::SetProgramArguments(arguments);
        EXPECT_EQ(IsDeveloperMode(), expected) << (arguments.empty() ? "(none)" : arguments.back());
    }
}

TEST_F(CorvUtilTest, DeveloperModeFromTheVariable) {
    // Only the exact, case-sensitive value "Yes" turns the mode on.
    const std::pair<const char*, bool> cases[] = {{"Yes", true},   {"yes", false}, {"YES", false},
                                                  {"Yes ", false}, {"", false},    {"1", false},
                                                  {nullptr, false}};
    for (const auto& [value, expected] : cases) {
        EnvGuard env("IsPellow", value);
        EXPECT_EQ(IsDeveloperMode(), expected) << (value ? value : "(unset)");
    }
}

TEST_F(CorvUtilTest, DeveloperModeFromTheDeveloperHost) {
    std::string host = GetLocalHostName();
    std::string otherCase = host;
    for (auto& c : otherCase)
        c = static_cast<char>(std::islower(static_cast<unsigned char>(c)) ? std::toupper(c)
                                                                          : std::tolower(c));
    EXPECT_FALSE(IsDeveloperMode());
    struct Case {
        std::string developerHost;
        bool expected;
    } cases[] = {{host, true}, {"", false}, {host + "x", false}, {"LocalHost", host == "LocalHost"}};
    for (const auto& c : cases) {
        WriteRegString("Settings", "DeveloperHost", c.developerHost);
        EXPECT_EQ(IsDeveloperMode(), c.expected) << c.developerHost;
    }
    if (otherCase != host) {
        WriteRegString("Settings", "DeveloperHost", otherCase);
        EXPECT_FALSE(IsDeveloperMode());
    }
    // The same value name stored as an integer must not count as a host name.
    WriteRegInteger("Settings", "DeveloperHost", 1);  // not a text: no developer host
    EXPECT_FALSE(IsDeveloperMode());
}

TEST_F(CorvUtilTest, DeveloperModeReadsTheRealCommandLine) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "0\n"}, {" -PELLOW", "1\n"}, {" --Pellow", "0\n"}, {" other \"-pellow\"", "1\n"}};
    for (const auto& [arguments, expected] : cases) {
        std::string output, error, message;
        // DEVMODE_PROBE is the path of the probe program. Running it as a real process makes the
        // library read an actual command line, and the quotes around -pellow must not stop it from
        // matching.
        ASSERT_TRUE(CreateDOSProcessRedirected(std::string("\"") + DEVMODE_PROBE + "\"" + arguments, "",
                                               output, error, message, 60000))
            << message;
        EXPECT_EQ(output, expected) << arguments;
    }
}

// The developer host is matched against this name: a constant or a cached name
// of another machine would turn developer mode on where it does not belong.
TEST(GetLocalHostName, IsTheSystemsName) {
    char expected[256] = {};
    // Passing one byte less than the buffer keeps a terminating NUL even if the name is truncated.
    ASSERT_EQ(gethostname(expected, sizeof expected - 1), 0);
    // An empty system name falls back to "LocalHost".
    EXPECT_EQ(GetLocalHostName(), expected[0] ? expected : "LocalHost");
}

TEST(GetEnvVar, AnswersEmptyWhenUnset) {
    {
        EnvGuard env("VELMORA_TEST_VAR", nullptr);
        EXPECT_EQ(GetEnvVar("VELMORA_TEST_VAR"), "");
    }
    std::string longValue(1000, 'x');
    EnvGuard env("VELMORA_TEST_VAR", longValue.c_str());
    EXPECT_EQ(GetEnvVar("VELMORA_TEST_VAR"), longValue);
}

TEST_F(CorvUtilTest, ShowDiagnosticUsesTheHookOrStderr) {
    ::testing::internal::CaptureStderr();
    // Without a hook, plain text goes to stderr, and text meant for developers is dropped outside
    // developer mode.
    ShowDiagnostic("plain text", false);
    ShowDiagnostic("developer text", true);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "plain text\n");

    CaptureMessages();
    ShowDiagnostic("plain text", false);
    ShowDiagnostic("developer text", true);
    // Once developer mode is on, developer text also reaches the hook.
    EnvGuard developer("IsPellow", "Yes");
    ShowDiagnostic("developer text", true);
    EXPECT_EQ(messages, (std::vector<std::string>{"plain text", "developer text"}));
}

TEST_F(CorvUtilTest, UnhandledExceptionHookAsksToTerminateOnStackOverflowOnly) {
    int terminateRequests = 0;
    TCorvUtilHooks hooks;
    hooks.RequestTerminate = [&] { ++terminateRequests; };
    InstallCorvUtilHooks(hooks);
    // Termination is requested for the EStackOverflow class name only. A message that merely
    // mentions a stack overflow does not count.
    std::string text = UnhandledExceptionHook("EStackOverflow", "Stack overflow", nullptr);
    EXPECT_NE(text.find("EStackOverflow"), std::string::npos);
    EXPECT_EQ(terminateRequests, 1);
    text =
        UnhandledExceptionHook("std::runtime_error", "stack overflow", reinterpret_cast<const void*>(0x1234));
    EXPECT_NE(text.find("0x1234"), std::string::npos);
    EXPECT_EQ(terminateRequests, 1);
    text = UnhandledExceptionHook("std::runtime_error", std::string(5000, 'm'), nullptr);
    // The report is cut to 1023 characters.
    EXPECT_EQ(text.size(), 1023u);
    EXPECT_EQ(terminateRequests, 1);
}

TEST(CorvUtilStartup, AnUnhandledErrorEndsTheProgramWithoutAMessageBox) {
    // The threadsafe style runs the death test in a freshly started copy of the binary. A thread
    // that lets an exception escape ends the program with SIGABRT and the report on stderr.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            bool shown = false;
            TCorvUtilHooks hooks;
            hooks.ShowMessage = [&](const std::string&) { shown = true; };
            InstallCorvUtilHooks(hooks);
            CorvUtilStartup();
            // An error that escapes a thread reaches the last-chance handler.
            std::thread([] { throw std::runtime_error("boom"); }).join();
        },
        ::testing::KilledBySignal(SIGABRT),
        "Exception std::runtime_error in module test_CorvUtil\\.\nboom\\.");
}

TEST(CorvUtilStartup, ShutDownRunsTheApplicationsHook) {
    int calls = 0;
    TCorvUtilHooks hooks;
    hooks.ShutDown = [&] { ++calls; };
    InstallCorvUtilHooks(hooks);
    CorvUtilStartup();
    // The hook runs once, and after the hooks are reset, a second shutdown calls nothing.
    CorvUtilShutdown();
    EXPECT_EQ(calls, 1);
    InstallCorvUtilHooks({});
    CorvUtilShutdown();
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace velmora
