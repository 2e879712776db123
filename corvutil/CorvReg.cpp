#include "corvutil/CorvReg.h"

#include <exception>
#include <mutex>

#include "corvutil/CorvUtil.h"
#include "corvutil/CorvVersionInfo.h"
#include "platform/RegistryStore.h"

namespace velmora {

namespace {

// The name that keys the settings, found on the first call and kept.
const std::string& ApplicationName() {
    static const std::string name = [] {
        std::string product = GetProductName();
        return product.empty() ? GetApplicationTitle() : product;
    }();
    return name;
}

// Says once per program that the settings file was refused (not a regular file,
// too large, unreadable); the defaults are used meanwhile.
void ReportRefusedStore() {
    static std::once_flag reported;
    const std::string problem = platform::LastStoreReadProblem();
    if (problem.empty()) return;
    std::call_once(reported, [&] { ShowDiagnostic("The settings file is not read: " + problem, false); });
}

bool ReadValue(const std::string& section, const std::string& name, platform::RegValue& value) {
    try {
        if (platform::ReadStoreValue(SettingsKeyPath(section), name, value)) return true;
        ReportRefusedStore();
        return false;
    } catch (const std::exception&) {
        return false;  // an unreadable store reads as "not set"
    }
}

void WriteValue(const std::string& section, const std::string& name, const platform::RegValue& value) {
    try {
        (void)platform::WriteStoreValue(SettingsKeyPath(section), name, value);
    } catch (const std::exception&) {
        // A write that fails is lost, as the callers expect.
    }
}

}  // namespace

std::string SettingsKeyPath(const std::string& section) {
    std::string path = "\\software\\" + ApplicationName();
    if (!section.empty()) path += "\\" + section;
    return path;
}

bool TryReadRegString(const std::string& section, const std::string& name, std::string& value) {
    platform::RegValue stored;
    if (!ReadValue(section, name, stored) || stored.Type != platform::RegValueType::String) return false;
    // A stored string ends at its first NUL, as the registry reads it.
    value = stored.Text.substr(0, stored.Text.find('\0'));
    return true;
}

std::string ReadRegString(const std::string& section, const std::string& name,
                          const std::string& defaultValue) {
    std::string value;
    return TryReadRegString(section, name, value) ? value : defaultValue;
}

void ReadRegString(const std::string& section, const std::string& name, const std::string& defaultValue,
                   std::string& value) {
    value = ReadRegString(section, name, defaultValue);
}

void WriteRegString(const std::string& section, const std::string& name, const std::string& value) {
    WriteValue(section, name, platform::RegValue::FromString(value));
}

bool TryReadRegInteger(const std::string& section, const std::string& name, int32_t& value) {
    platform::RegValue stored;
    if (!ReadValue(section, name, stored) || stored.Type != platform::RegValueType::Dword) return false;
    value = static_cast<int32_t>(stored.Dword);
    return true;
}

int32_t ReadRegInteger(const std::string& section, const std::string& name, int32_t defaultValue) {
    int32_t value = 0;
    return TryReadRegInteger(section, name, value) ? value : defaultValue;
}

void WriteRegInteger(const std::string& section, const std::string& name, int32_t value) {
    WriteValue(section, name, platform::RegValue::FromDword(static_cast<uint32_t>(value)));
}

}  // namespace velmora
