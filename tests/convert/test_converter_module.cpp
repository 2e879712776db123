// The converter module: found where the program looks for it, loaded only on
// the first conversion, and a clear reason on every conversion when it cannot
// be loaded.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "convert/ConverterLoader.h"
#include "convert/Mp3Convert.h"
#include "tests/cli/VezizTest.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

std::string Fixture(const std::string& name) {
    return std::string(VELMORA_FIXTURES_DIR) + "/convert/" + name;
}

// True when a library whose file name starts with name is mapped into this process.
bool Mapped(const std::string& name) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        const size_t slash = line.rfind('/');
        if (slash != std::string::npos && line.compare(slash + 1, name.size(), name) == 0) return true;
    }
    return false;
}

TEST(ConverterModule, IsLoadedOnTheFirstConversionAndNotBefore) {
    // Nothing of FFmpeg or LAME while nothing is converted: the test links the
    // same library the programs link.
    for (const char* library : {"libavcodec", "libavformat", "libmp3lame", "velmora-convert"})
        EXPECT_FALSE(Mapped(library)) << library;
    ASSERT_TRUE(fs::is_regular_file(ConverterModulePath())) << ConverterModulePath();

    const TSourceSong song = ReadSourceSong(Fixture("tagged_cover.flac"));
    ASSERT_TRUE(song.Valid) << song.Problem;
    EXPECT_EQ(song.Tags.Title, "Flac Tone");
    EXPECT_EQ(ProgramConverter().Error, "");
    ASSERT_NE(ProgramConverter().Converter, nullptr);
    for (const char* library : {"libavcodec", "libavformat", "libmp3lame", "velmora-convert"})
        EXPECT_TRUE(Mapped(library)) << library;
}

TEST(ConverterModule, WhatIsNotTheModuleIsRefusedWithTheReason) {
    testing::TempFolder folder;
    std::ofstream(folder / "text.so") << "not a shared object\n";
    // A real shared library that is not the converter: the one dlerror lives in.
    Dl_info info{};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&dlerror), &info), 0);
    const std::string otherLibrary = info.dli_fname;
    struct TCase {
        std::string Path;
        std::string Says;
    };
    const std::vector<TCase> cases{
        {folder / "missing.so", folder / "missing.so: cannot open shared object file"},
        {folder / "text.so", folder / "text.so: "},
        {otherLibrary, otherLibrary + " is not the converter module"},
        {"velmora-convert.so", "not an absolute path"},
        {"", "the program's own folder is unknown"},
    };
    for (const TCase& c : cases) {
        const TConverterLoad load = LoadConverterModule(c.Path);
        EXPECT_EQ(load.Converter, nullptr) << c.Path;
        EXPECT_EQ(load.Error.rfind("the converter could not be loaded: ", 0), 0u) << load.Error;
        EXPECT_NE(load.Error.find(c.Says), std::string::npos) << load.Error;
    }
}

// veziz copied into a folder of its own, with the module beside it as
// installed, with something else in the module's place, or without it.
class ConverterModuleOfACopiedProgram : public TVezizTest {
  protected:
    ConverterModuleOfACopiedProgram() : TVezizTest("velmora-module") {}

    TRun RunCopied(const std::string& program, const std::string& arguments) {
        const std::string out = dir + "/stdout", err = dir + "/stderr";
        const int status =
            std::system((Quote(program) + " " + arguments + " >" + Quote(out) + " 2>" + Quote(err)).c_str());
        TRun run;
        run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.Out = ReadAll(out);
        run.Err = ReadAll(err);
        return run;
    }
};

TEST_F(ConverterModuleOfACopiedProgram, CopiesConvertOnlyWithTheModuleInItsPlace) {
    enum class TModule { Installed, NotAModule, Missing };
    struct TCase {
        TModule Module;
        int ExitCode;
        std::string Out;
        std::string Err;  // a part of it
    };
    const std::string source = dir + "/music/song.flac";
    fs::create_directories(dir + "/music");
    fs::copy_file(Fixture("tagged_cover.flac"), source);
    const std::vector<TCase> cases{
        {TModule::Installed, 0, "Copied 1 song (1 converted to MP3)\n", "copy: Converting 1 of 1 songs: "},
        {TModule::NotAModule, 1, "Copied 0 songs\n",
         "veziz copy: skipped " + source +
             ": cannot be converted to MP3: the converter could not be loaded: "},
        {TModule::Missing, 1, "Copied 0 songs\n",
         "veziz copy: skipped " + source +
             ": cannot be converted to MP3: the converter could not be loaded: "},
    };
    int round = 0;
    for (const TCase& c : cases) {
        const std::string root = dir + "/install" + std::to_string(++round);
        const std::string program = root + "/bin/veziz";
        const std::string module = root + "/bin/" + VELMORA_CONVERT_MODULE;
        fs::create_directories(root + "/bin");
        fs::copy_file(VEZIZ_PATH, program);
        fs::create_directories(fs::path(module).parent_path());
        if (c.Module == TModule::Installed) fs::copy_file(VELMORA_CONVERT_MODULE_FILE, module);
        if (c.Module == TModule::NotAModule) std::ofstream(module) << "not a shared object\n";
        const std::string audio = EmptyPlayer(root + "/player");

        const TRun copy = RunCopied(program, "copy " + Quote(audio) + " " + Quote(source) + " --convert");
        EXPECT_EQ(copy.ExitCode, c.ExitCode) << copy.Err;
        EXPECT_EQ(copy.Out, c.Out);
        EXPECT_NE(copy.Err.find(c.Err), std::string::npos) << copy.Err;
        EXPECT_EQ(fs::exists(audio + "/song.mp3"), c.Module == TModule::Installed);
        if (c.Module == TModule::Missing) {
            EXPECT_NE(copy.Err.find(module + ": cannot open shared object file"), std::string::npos)
                << copy.Err;
        }
    }
}

}  // namespace
}  // namespace velmora
