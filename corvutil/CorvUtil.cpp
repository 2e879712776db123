// The support library's hooks into the application, start-up and shut-down,
// developer mode and diagnostics. The runner and the file helpers declared in
// CorvUtil.h live in CorvUtilRunner.cpp and CorvUtilFiles.cpp.
#include "corvutil/CorvUtil.h"

#include <cxxabi.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <mutex>
#include <typeinfo>
#include <utility>

#include "corvutil/CorvReg.h"
#include "platform/Process.h"
#include "platform/System.h"

namespace velmora {

namespace {

// Replaced whole by InstallCorvUtilHooks without a lock; every reader here tests a hook for being
// set before calling it.
TCorvUtilHooks hooks;
// Guards applicationTitle, which SetApplicationTitle and GetApplicationTitle copy only under this
// lock.
std::mutex titleMutex;
std::string applicationTitle;

// Guards cachedHostName, which GetLocalHostName both reads and fills in.
std::mutex hostMutex;
std::string cachedHostName;

// Startup errors and ShowDiagnostic both end here: the ShowMessage hook when it is set, else one
// line on stderr.
void ShowMessageText(const std::string& text) {
    if (hooks.ShowMessage) {
        hooks.ShowMessage(text);
    } else {
        std::cerr << text << std::endl;
    }
}

// Folds only A to Z, by adding 32, to lower case, so "-PELLOW" equals "-Pellow" while bytes
// outside that range must match exactly; strings of different length never match.
bool EqualsIgnoreAsciiCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

// Names the type of the exception being handled: demangled when __cxa_demangle reports status 0,
// else the raw mangled name; the demangled buffer is malloc'ed, hence free.
std::string ExceptionClassName() {
    const std::type_info* type = abi::__cxa_current_exception_type();
    if (type == nullptr) return "unknown";
    int status = 0;
    char* demangled = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
    std::string name = (status == 0 && demangled != nullptr) ? demangled : type->name();
    std::free(demangled);
    return name;
}

// Installed by CorvUtilStartup as the terminate handler. With an active exception it rethrows it
// only to read what() from a std::exception; any other thrown type leaves the message empty.
// Without one, the defaults describe a bare std::terminate.
[[noreturn]] void LastChanceHandler() {
    std::string errorClass = "std::terminate";
    std::string message = "terminate called without an active exception";
    if (std::exception_ptr error = std::current_exception()) {
        errorClass = ExceptionClassName();
        message.clear();
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            message = e.what();
        } catch (...) {
        }
    }
    // A null address leaves the " at ..." part out of the text.
    std::string text = UnhandledExceptionHook(errorClass, message, nullptr);
    // No message box, as for any unhandled error; the line on stderr is for whoever
    // started the program from a terminal.
    text += "\n";
    (void)!write(STDERR_FILENO, text.data(), text.size());
    // A terminate handler must not return, so it ends the process here.
    std::abort();
}

}  // namespace

// The previous set of hooks is dropped, not merged: an unset member in newHooks unsets that hook.
void InstallCorvUtilHooks(TCorvUtilHooks newHooks) {
    hooks = std::move(newHooks);
}

const TCorvUtilHooks& CorvUtilHooks() {
    return hooks;
}

void SetApplicationTitle(const std::string& title) {
    std::lock_guard<std::mutex> lock(titleMutex);
    applicationTitle = title;
}

std::string GetApplicationTitle() {
    std::lock_guard<std::mutex> lock(titleMutex);
    return applicationTitle;
}

// Reseeds the shared generator from the clock's tick count cut to 32 bits; a std::exception from
// either step is shown and start-up goes on.
void CorvUtilStartup() {
    try {
        std::set_terminate(LastChanceHandler);
        SeedRandomGenerator(
            static_cast<uint32_t>(std::chrono::system_clock::now().time_since_epoch().count()));
    } catch (const std::exception& e) {
        ShowMessageText(std::string("Exception detected in Corv Util initialization code:") + e.what());
    }
}

void CorvUtilShutdown() {
    if (hooks.ShutDown) hooks.ShutDown();
}

bool IsMainThread() {
    return platform::IsProcessMainThread();
}

// Checks three sources in order and stops at the first match: the stored DeveloperHost, when set
// and not empty, against this host's name; any argument equal to -Pellow in any ASCII case;
// IsPellow being exactly "Yes". Nothing is cached, so each call reads the store again.
bool IsDeveloperMode() {
    std::string developerHost;
    if (TryReadRegString("Settings", "DeveloperHost", developerHost) && !developerHost.empty() &&
        GetLocalHostName() == developerHost)
        return true;
    for (const auto& argument : platform::ProgramArguments())
        if (EqualsIgnoreAsciiCase(argument, "-Pellow")) return true;
    return GetEnvVar("IsPellow") == "Yes";
}

std::string GetLocalHostName() {
    std::lock_guard<std::mutex> lock(hostMutex);
    // Asks the system again while the cache is empty or holds the fall-back, so a name that
    // becomes available later replaces "LocalHost"; a real name, once cached, is kept.
    if (cachedHostName.empty() || cachedHostName == "LocalHost") {
        std::string name;
        if (platform::GetHostName(name)) cachedHostName = name;
    }
    if (cachedHostName.empty()) cachedHostName = "LocalHost";
    return cachedHostName;
}

std::string GetEnvVar(const std::string& name) {
    std::string value;
    // An unset variable and one set to "" both answer "".
    if (!platform::GetEnv(name, value)) return {};
    return value;
}

void ShowDiagnostic(const std::string& text, bool developerOnly) {
    // Developer-only texts check IsDeveloperMode on every call, store read included.
    if (developerOnly && !IsDeveloperMode()) return;
    ShowMessageText(text);
}

// Example: class E, program /opt/x/app, no address, message "bad" gives "Exception E in module
// app.\nbad."; an empty message leaves the text ending in ".\n".
std::string UnhandledExceptionHook(const std::string& errorClass, const std::string& message,
                                   const void* address) {
    std::string program = platform::ProgramPath();
    // With no slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is kept.
    program = program.substr(program.rfind('/') + 1);
    std::string text = "Exception " + errorClass + " in module " + program;
    if (address != nullptr) {
        char where[32];
        std::snprintf(where, sizeof where, " at %p", address);
        text += where;
    }
    text += ".\n" + message;
    if (!message.empty() && message.back() != '.') text += '.';
    // Cut after the final period is added, so a long message may lose it.
    if (text.size() > 1023) text.resize(1023);
    // Tested on the finished text, so the words may come from the class or the message; nothing is
    // requested when RequestTerminate is unset.
    if (text.find("Stack overflow") != std::string::npos && hooks.RequestTerminate) hooks.RequestTerminate();
    return text;
}

}  // namespace velmora
