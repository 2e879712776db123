// The settings in the Windows registry under HKEY_CURRENT_USER. A store file
// named by VELMORA_REGISTRY takes the registry's place (for tests, or to carry
// the settings on a stick).
#include "platform/SystemRegistry.h"

#include <cerrno>
#include <cstring>

#include "platform/windows/Wide.h"

namespace velmora::platform {

namespace {

// "\software\Velmora Veziz\Settings" as the registry names the key below the root.
std::wstring SubKey(const std::string& keyPath) {
    // Drops any leading backslashes, because the path is taken relative to HKEY_CURRENT_USER;
    // "\software\Velmora Veziz\Settings" becomes "software\Velmora Veziz\Settings".
    std::string path = keyPath;
    while (!path.empty() && path.front() == '\\') path.erase(0, 1);
    return Widen(path);
}

bool Fail(LSTATUS status) {
    // A missing key or value gives ENOENT; answering false lets callers write "return
    // Fail(status);".
    errno = status == ERROR_FILE_NOT_FOUND ? ENOENT : ErrnoFromWin32(static_cast<DWORD>(status));
    return false;
}

}  // namespace

bool SystemRegistryInUse() {
    // With no buffer the call returns the size the text needs, counting its terminator: 0 when
    // VELMORA_REGISTRY is unset, 1 when it is set but empty; in both cases the registry is used.
    return GetEnvironmentVariableW(L"VELMORA_REGISTRY", nullptr, 0) <= 1;
}

bool ReadSystemRegistryValue(const std::string& keyPath, const std::string& name, RegValue& value) {
    HKEY key = nullptr;
    LSTATUS status = RegOpenKeyExW(HKEY_CURRENT_USER, SubKey(keyPath).c_str(), 0, KEY_QUERY_VALUE, &key);
    if (status != ERROR_SUCCESS) return Fail(status);
    const std::wstring wideName = Widen(name);
    DWORD type = 0, size = 0;
    // This first query passes no buffer and learns only the type and the byte size.
    status = RegQueryValueExW(key, wideName.c_str(), nullptr, &type, nullptr, &size);
    std::wstring data;
    if (status == ERROR_SUCCESS) {
        // One spare character gives room for an odd byte count; if the value grew since the first
        // query, the second query fails and goes to Fail.
        data.assign(size / sizeof(wchar_t) + 1, L'\0');
        status = RegQueryValueExW(key, wideName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                                  &size);
    }
    // The key is closed before the status is checked, so every path below has already released it.
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) return Fail(status);
    switch (type) {
        case REG_SZ:
        case REG_EXPAND_SZ: {
            // The size now holds the bytes actually written; for "ab", stored as 6 bytes, that is
            // 3 characters, and popping the terminator leaves "ab".
            data.resize(size / sizeof(wchar_t));
            // The stored terminator is not part of the text; an inner NUL is kept.
            if (!data.empty() && data.back() == L'\0') data.pop_back();
            value = RegValue::FromString(Narrow(data));
            return true;
        }
        case REG_DWORD: {
            uint32_t number = 0;
            // A DWORD shorter than four bytes falls through and is reported as Other.
            if (size < sizeof number) break;
            std::memcpy(&number, data.data(), sizeof number);
            value = RegValue::FromDword(number);
            return true;
        }
        default:
            break;
    }
    // An unknown type still counts as found, but it comes back as Other with no data.
    value = RegValue{};
    value.Type = RegValueType::Other;
    return true;
}

bool WriteSystemRegistryValue(const std::string& keyPath, const std::string& name, const RegValue& value) {
    // Other holds no data that could be written back.
    if (value.Type == RegValueType::Other) {
        errno = EINVAL;
        return false;
    }
    HKEY key = nullptr;
    // Opens the key, creating it and any missing parents first.
    LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, SubKey(keyPath).c_str(), 0, nullptr,
                                     REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS) return Fail(status);
    const std::wstring wideName = Widen(name);
    if (value.Type == RegValueType::Dword) {
        const DWORD number = value.Dword;
        status = RegSetValueExW(key, wideName.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                                sizeof number);
    } else {
        const std::wstring text = Widen(value.Text);
        // The byte count includes the terminator.
        status = RegSetValueExW(key, wideName.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    }
    RegCloseKey(key);
    return status == ERROR_SUCCESS || Fail(status);
}

}  // namespace velmora::platform
