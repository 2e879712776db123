/*
 * Tests the small system queries. GetEnv tells an unset variable from an empty one and returns
 * long values whole, ProgramPath and ProgramFolder name the running executable, ProgramArguments
 * reads the process's own arguments unless SetProgramArguments has supplied them, and
 * IsProcessMainThread tells the main thread from others. The argument test runs a separate probe
 * program through StartProcess and compares what it prints.
 */
#include "platform/System.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

#include "TempFolder.h"
#include "platform/Process.h"

namespace velmora::platform {
namespace {

using velmora::testing::EnvGuard;
using velmora::testing::ReadText;
using velmora::testing::TempFolder;

TEST(GetEnv, TellsUnsetFromEmpty) {
    std::string value = "untouched";
    {
        EnvGuard env("VELMORA_TEST_VARIABLE", nullptr);
        EXPECT_FALSE(GetEnv("VELMORA_TEST_VARIABLE", value));
        // For an unset variable, GetEnv returns false and leaves the output string as it was.
        EXPECT_EQ(value, "untouched");
    }
    {
        EnvGuard env("VELMORA_TEST_VARIABLE", "");
        EXPECT_TRUE(GetEnv("VELMORA_TEST_VARIABLE", value));
        EXPECT_EQ(value, "");
    }
    // A 5000-character value must come back whole.
    std::string longValue(5000, 'v');
    EnvGuard env("VELMORA_TEST_VARIABLE", longValue.c_str());
    EXPECT_TRUE(GetEnv("VELMORA_TEST_VARIABLE", value));
    EXPECT_EQ(value, longValue);
    // An empty name reads as unset.
    EXPECT_FALSE(GetEnv("", value));
}

TEST(ProgramPath, NamesThisTestProgram) {
    std::string path = ProgramPath();
    EXPECT_EQ(path.substr(path.rfind('/') + 1), "test_System");
    EXPECT_EQ(ProgramFolder() + "/test_System", path);
    EXPECT_EQ(access(path.c_str(), X_OK), 0);
}

TEST(ProgramArguments, ComeFromTheProcessUnlessGiven) {
    // A real program started with known arguments reads them from the process itself.
    TempFolder folder;
    int out = open((folder / "out").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    int pid = -1;
    // The arguments include one starting with a dash, one with a space and an empty one. The probe
    // prints each on its own line, so the empty one shows as an empty line.
    ASSERT_TRUE(StartProcess({ARGUMENTS_PROBE, "-Pellow", "two words", "", "last"}, -1, out, -1, pid));
    EXPECT_EQ(WaitForProcess(pid, 30000), WaitOutcome::Exited);
    close(out);
    EXPECT_EQ(ReadText(folder / "out"), "-Pellow\ntwo words\n\nlast\n");

    // Arguments given this way replace what would otherwise be read from the process.
    SetProgramArguments({"-Pellow", "x y"});
    EXPECT_EQ(ProgramArguments(), (std::vector<std::string>{"-Pellow", "x y"}));
}

TEST(IsProcessMainThread, OnlyOnTheMainThread) {
    EXPECT_TRUE(IsProcessMainThread());
    bool other = true;
    // join comes before the check, so the thread's write to other is complete when it is read.
    std::thread([&] { other = IsProcessMainThread(); }).join();
    EXPECT_FALSE(other);
}

}  // namespace
}  // namespace velmora::platform
