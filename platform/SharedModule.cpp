#include "platform/SharedModule.h"

#include <dlfcn.h>

#include <mutex>

namespace velmora::platform {
namespace {

// dlerror's text is per thread but its state is shared by every dl call of
// that thread; taking it under one lock keeps each caller's reason its own.
std::mutex dlMutex;

std::string LastDlError(const char* fallback) {
    const char* text = dlerror();
    return text != nullptr ? text : fallback;
}

}  // namespace

void* OpenSharedModule(const std::string& path, std::string& error) {
    if (path.empty() || path.front() != '/') {
        error = "not an absolute path: \"" + path + "\"";
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(dlMutex);
    dlerror();
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) error = LastDlError("the module could not be opened");
    return module;
}

void CloseSharedModule(void* module) {
    if (module == nullptr) return;
    std::lock_guard<std::mutex> lock(dlMutex);
    dlclose(module);
}

void* SharedModuleSymbol(void* module, const char* name, std::string& error) {
    std::lock_guard<std::mutex> lock(dlMutex);
    dlerror();
    void* symbol = dlsym(module, name);
    if (symbol == nullptr) error = LastDlError((std::string("no symbol ") + name).c_str());
    return symbol;
}

}  // namespace velmora::platform
