// Typed settings in the settings store, one key per section under
// "\software\" + the application name. No operation throws: a failed read
// answers not found (or the default), a failed write is lost.
#pragma once

#include <cstdint>
#include <string>

namespace velmora {

// "\software\Velmora Veziz" and, when section is not empty, "\" + section.
std::string SettingsKeyPath(const std::string& section);

bool TryReadRegString(const std::string& section, const std::string& name, std::string& value);
std::string ReadRegString(const std::string& section, const std::string& name,
                          const std::string& defaultValue);
void ReadRegString(const std::string& section, const std::string& name, const std::string& defaultValue,
                   std::string& value);
void WriteRegString(const std::string& section, const std::string& name, const std::string& value);

bool TryReadRegInteger(const std::string& section, const std::string& name, int32_t& value);
int32_t ReadRegInteger(const std::string& section, const std::string& name, int32_t defaultValue);
void WriteRegInteger(const std::string& section, const std::string& name, int32_t value);

}  // namespace velmora
