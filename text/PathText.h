// The parts of a path as text, nothing asked of the file system: the file name,
// the folder, the extension. One place for every layer (db/, core/, cli/).
// Header-only and standard library only, as text/TextCodec.h.
#pragma once

#include <string>
#include <string_view>

#include "text/TextCodec.h"

namespace velmora {

// The file name part of a path: the text after the last separator ("/" here;
// also "\" and ":" on Windows).
inline std::string FileNamePart(const std::string& path) {
#ifdef _WIN32
    const size_t cut = path.find_last_of("\\/:");
#else
    const size_t cut = path.find_last_of('/');
#endif
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The folder part of a path: the text before the last "/" ("" when there is none).
inline std::string FolderPart(const std::string& path) {
    const size_t p = path.rfind('/');
    return p == std::string::npos ? std::string() : path.substr(0, p);
}

// The extension of a file name, from its last "." on, in ASCII upper case; "" when none.
inline std::string ExtensionUpper(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t p = name.rfind('.');
    if (p == std::string::npos) return {};
    return AsciiUpper(std::string_view(name).substr(p));
}

}  // namespace velmora
