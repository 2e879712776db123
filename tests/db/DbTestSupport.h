// Helpers for the db tests: temporary folders, a private settings store, and
// runs of Debian's sqlite3 shell as a neutral judge of a database's content.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "TempFolder.h"
#include "corvutil/CatalogueHost.h"
#include "db/SqlEngine.h"
#include "db/SqlRunner.h"

namespace velmora::test {

using TTempDir = velmora::testing::TempFolder;

// Points the settings store at a file of its own for the life of the object, so
// no test reads or writes the user's settings.
class TPrivateSettings {
  public:
    TPrivateSettings() {
        const char* old = getenv("VELMORA_REGISTRY");
        if (old) old_ = old, hadOld_ = true;
        setenv("VELMORA_REGISTRY", dir_.File("registry.reg").c_str(), 1);
    }
    ~TPrivateSettings() {
        if (hadOld_) {
            setenv("VELMORA_REGISTRY", old_.c_str(), 1);
        } else {
            unsetenv("VELMORA_REGISTRY");
        }
    }

  private:
    TTempDir dir_;
    std::string old_;
    bool hadOld_ = false;
};

inline std::string ReadFileText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

inline bool FileExists(const std::string& path) {
    return std::filesystem::exists(path);
}

// Debian's sqlite3 shell; on Windows the sqlite3.exe that the build puts beside
// the tests, found there by the system.
#ifdef _WIN32
inline constexpr const char* kDebianShell = "sqlite3";
#else
inline constexpr const char* kDebianShell = "/usr/bin/sqlite3";
#endif

// Runs a script through Debian's sqlite3 shell directly (no ".echo OFF" added).
inline std::string RunDebianShell(const std::string& databasePath, const std::string& script,
                                  bool* ok = nullptr) {
    TShellSqlEngine shell(kDebianShell);
    std::string output;
    std::string errors;
    bool ran = shell.Run(databasePath, script, output, errors);
    if (ok) *ok = ran;
    return output;
}

// The database's content as Debian's sqlite3 dumps it; "<no file>" when it is missing.
inline std::string DebianDump(const std::string& databasePath) {
    if (!FileExists(databasePath)) return "<no file>";
    return RunDebianShell(databasePath, ".dump\n");
}

// Test stand-ins for the sqlite3 program (see the scripts for what they do).
inline std::string DyingSqliteShell() {
    return std::string(VELMORA_FIXTURES_DIR) + "/../support/dying-sqlite3.sh";
}
inline std::string NotSqliteShell() {
    return std::string(VELMORA_FIXTURES_DIR) + "/../support/not-sqlite3.sh";
}

inline const char* EngineName(TSqlEngineKind kind) {
    return SqlEngineKindName(kind);
}

// The set-up the tests run through each engine share: a private settings
// store, a folder that holds MyDb, a host that finds it, and a runner over the
// engine under test; and MyDb's content as Debian's sqlite3 prints it.
class TEngineTest : public ::testing::TestWithParam<TSqlEngineKind> {
  protected:
    std::string Query(const std::string& sql) { return RunDebianShell(dir.File("MyDb"), sql + "\n"); }

    // First: a runner must never read the user's settings.
    TPrivateSettings settings;
    TTempDir dir;
    TPlainCatalogueHost services{dir.Path()};
    TSqlRunner runner{services, GetParam()};
};

}  // namespace velmora::test
