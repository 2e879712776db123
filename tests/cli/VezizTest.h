// What the end-to-end tests of veziz share: the real program run through a
// shell with its output in files, in a fresh temporary folder that holds the
// settings and the state the program writes, and a look into MyDb beside it.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "db/SqlEngine.h"

namespace velmora {

// What one run of veziz did.
struct TRun {
    int ExitCode = -1;
    std::string Out, Err;
};

// A word for the shell, in single quotes.
inline std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

inline std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class TVezizTest : public ::testing::Test {
  protected:
    // prefix: the temporary folder's name before its random letters.
    explicit TVezizTest(const char* prefix = "velmora-cli") : prefix_(prefix) {}

    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix_ + "-XXXXXX")).string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        // The settings and the per-player state stay inside the test's folder.
        setenv("VELMORA_REGISTRY", (dir + "/registry.reg").c_str(), 1);
        setenv("XDG_STATE_HOME", (dir + "/state").c_str(), 1);
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    // veziz with these arguments (shell words, quoted by the caller).
    TRun Run(const std::string& arguments) {
        const std::string out = dir + "/stdout", err = dir + "/stderr";
        const std::string command =
            Quote(VEZIZ_PATH) + " " + arguments + " >" + Quote(out) + " 2>" + Quote(err);
        const int status = std::system(command.c_str());
        TRun run;
        run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.Out = ReadAll(out);
        run.Err = ReadAll(err);
        return run;
    }
    // The demo player made by `veziz demo-player` at dir/player; its audio directory.
    std::string Demo() {
        TRun made = Run("demo-player " + Quote(dir + "/player"));
        EXPECT_EQ(made.ExitCode, 0) << made.Err;
        return dir + "/player/_system/media/audio";
    }
    // An empty player at root/_system/media/audio with the database `veziz
    // rebuild` makes; its audio directory.
    std::string EmptyPlayer(const std::string& root) {
        const std::string audio = root + "/_system/media/audio";
        std::filesystem::create_directories(audio);
        EXPECT_EQ(Run("rebuild " + Quote(audio)).ExitCode, 0);
        return audio;
    }
    // The lines of a program's output.
    static int Lines(const std::string& text) {
        return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    }
    // What the embedded engine prints for sql run on the MyDb of audioDir.
    std::string Db(const std::string& audioDir, const std::string& sql) {
        TEmbeddedSqlEngine engine;
        std::string output, error;
        EXPECT_TRUE(engine.Run(audioDir + "/MyDb", sql, output, error)) << error;
        return output;
    }

    std::string dir;

  private:
    std::string prefix_;
};

}  // namespace velmora
