// Windows only: the UTF-8 paths and texts of the program meet the wide-character
// (UTF-16) API here, and Win32 error codes become errno values.
#pragma once

#include "text/WindowsApi.h"

#include <string>
#include <string_view>

namespace velmora::platform {

// UTF-8 to UTF-16; invalid bytes become U+FFFD.
std::wstring Widen(std::string_view text);
// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Narrow(std::wstring_view text);

// A path for the wide API: UTF-16, "/" turned into "\".
std::wstring WidePath(std::string_view path);

// The errno value closest to a Win32 error code.
int ErrnoFromWin32(DWORD error);
// Sets errno from GetLastError() and answers false, for "return Win32Failure();".
bool Win32Failure();

// 100-nanosecond ticks since 1601 to nanoseconds since 1970.
int64_t FileTimeToUnixNs(const FILETIME& time);

}  // namespace velmora::platform
