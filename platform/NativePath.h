// Paths for the standard library's file streams and std::filesystem.
#pragma once

#include <filesystem>
#include <string>

namespace velmora::platform {

// The UTF-8 path as the system's own: the bytes as they are on Linux, UTF-16 on
// Windows (where a std::string would be read in the ANSI code page).
std::filesystem::path NativePath(const std::string& path);

// The other way: a native path as the program's UTF-8 text.
std::string PathText(const std::filesystem::path& path);

}  // namespace velmora::platform
