// The system's own settings store, where the system has one (the registry of
// Windows, under HKEY_CURRENT_USER). Elsewhere the settings live in the .reg text
// file of platform/RegistryStore.h alone, and these functions are never used.
#pragma once

#include <string>

#include "platform/RegistryStore.h"

namespace velmora::platform {

// True when ReadStoreValue and WriteStoreValue go to the system's store: on
// Windows unless VELMORA_REGISTRY names a store file; never elsewhere.
bool SystemRegistryInUse();

// A value under HKEY_CURRENT_USER\keyPath: REG_SZ and REG_EXPAND_SZ as String,
// REG_DWORD as Dword. False when the key or value is missing (errno ENOENT).
bool ReadSystemRegistryValue(const std::string& keyPath, const std::string& name, RegValue& value);
// Creates the key as needed and writes a REG_SZ or REG_DWORD value.
bool WriteSystemRegistryValue(const std::string& keyPath, const std::string& name, const RegValue& value);

}  // namespace velmora::platform
