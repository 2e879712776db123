// Shared modules the program opens while it runs (dlopen on Linux; a Windows
// build would use LoadLibraryW and GetProcAddress behind the same header). A
// module in use is never closed: its threads and the objects it hands out may
// outlive any one caller.
#pragma once

#include <string>

namespace velmora::platform {

// Opens the module at path (an absolute path: no search of the system's
// library folders or the current folder) with every symbol it needs bound
// now, so that a module missing a library fails here and not in the middle of
// its work. Answers nullptr with the system's reason in error.
void* OpenSharedModule(const std::string& path, std::string& error);

// Lets go of a module that turned out not to be the one wanted.
void CloseSharedModule(void* module);

// The address of the exported symbol name in a module OpenSharedModule gave;
// nullptr with the reason in error when it has none.
void* SharedModuleSymbol(void* module, const char* name, std::string& error);

}  // namespace velmora::platform
