/*
 * Converts between the program's UTF-8 strings and the UTF-16 strings of the wide Windows API,
 * turns Win32 error codes into errno values, and turns FILETIME stamps into Unix nanoseconds. Both
 * text conversions call the system twice: once to measure the output, then again to fill a buffer
 * of exactly that length.
 */
#include "platform/windows/Wide.h"

#include <cerrno>

namespace velmora::platform {

std::wstring Widen(std::string_view text) {
    // An empty input returns at once, since a zero length would make the conversion call fail.
    if (text.empty()) return {};
    // Passing the length explicitly means no terminator is needed, and inner NULs are converted
    // like any other character.
    const int size = static_cast<int>(text.size());
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring out(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, out.data(), length);
    return out;
}

std::string Narrow(std::wstring_view text) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, out.data(), length, nullptr, nullptr);
    return out;
}

// Only the separators change: "C:/a/b" becomes L"C:\a\b".
std::wstring WidePath(std::string_view path) {
    std::wstring wide = Widen(path);
    for (wchar_t& c : wide)
        if (c == L'/') c = L'\\';
    return wide;
}

// Any code not listed here becomes EIO.
int ErrnoFromWin32(DWORD error) {
    switch (error) {
        case ERROR_SUCCESS:
            return 0;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_PATHNAME:
        case ERROR_NOT_READY:
        case ERROR_DIRECTORY:
            return ENOENT;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_CURRENT_DIRECTORY:
            return EACCES;
        case ERROR_WRITE_PROTECT:
            return EROFS;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_DIR_NOT_EMPTY:
            return ENOTEMPTY;
        case ERROR_NOT_SAME_DEVICE:
            return EXDEV;
        case ERROR_INVALID_NAME:
        case ERROR_INVALID_PARAMETER:
            return EINVAL;
        case ERROR_FILENAME_EXCED_RANGE:
            return ENAMETOOLONG;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return ENOMEM;
        case ERROR_TOO_MANY_OPEN_FILES:
            return EMFILE;
        case ERROR_BROKEN_PIPE:
        case ERROR_NO_DATA:
            return EPIPE;
        case ERROR_INVALID_HANDLE:
            return EBADF;
        case ERROR_NOT_SUPPORTED:
            return ENOSYS;
        case ERROR_WAIT_NO_CHILDREN:
            return ECHILD;
        default:
            return EIO;
    }
}

// Must run before any other call that could overwrite the last error.
bool Win32Failure() {
    errno = ErrnoFromWin32(GetLastError());
    return false;
}

int64_t FileTimeToUnixNs(const FILETIME& time) {
    const int64_t ticks =
        static_cast<int64_t>((static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
    // The 100-nanosecond ticks between the two epochs; a FILETIME equal to this gives 0, one tick
    // more gives 100, and earlier times give negative values.
    constexpr int64_t kTicksFrom1601To1970 = 116444736000000000LL;
    return (ticks - kTicksFrom1601To1970) * 100;
}

}  // namespace velmora::platform
