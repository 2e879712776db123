// Finding and loading the converter module (convert/Converter.h). The program
// loads it once, on the first ReadSourceSong or ConvertToMp3, and keeps it.
//
// The module is looked for in one place only, relative to the running program:
// ProgramFolder()/VELMORA_CONVERT_MODULE_DIR/velmora-convert.so, where the
// folder is the installed layout's path from the programs' folder to the
// module's (../lib/velmora-veziz, or ../lib/<multiarch>/velmora-veziz). The
// build tree keeps the same layout under build/, so the programs and tests of
// a build load the module of that build. Neither the current folder nor an
// environment variable can point the program at another module.
#pragma once

#include <string>

#include "convert/Converter.h"

namespace velmora {

// The reason a conversion gives when the module cannot be loaded, followed by
// ": " and why.
inline constexpr const char* kConverterNotLoadedText = "the converter could not be loaded";

struct TConverterLoad {
    // The module's converter; nullptr when it could not be loaded.
    const TConverter* Converter = nullptr;
    // Why not: kConverterNotLoadedText, ": ", and the system's reason.
    std::string Error;
};

// Where the program looks for the module; "" when the program's own folder is unknown.
std::string ConverterModulePath();

// Opens the module at path and takes its converter (the module stays loaded).
TConverterLoad LoadConverterModule(const std::string& path);

// The module at ConverterModulePath(), loaded on the first call; every later
// call answers the same, loaded or not. Safe from any thread.
const TConverterLoad& ProgramConverter();

}  // namespace velmora
