// Windows only, put before every test source by the build (-include): the few
// POSIX calls that the shared test helpers use, over the Win32 API, so that the
// same tests run on both systems. Nothing here is used outside the tests.
#pragma once

#include <direct.h>
#include <io.h>

#include "text/WindowsApi.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

// The C runtime's copy of the environment and the process's own (what
// GetEnvironmentVariableW and child processes see) are both changed.
inline int setenv(const char* name, const char* value, int overwrite) {
    if (!overwrite && std::getenv(name) != nullptr) return 0;
    if (_putenv_s(name, value) != 0) return -1;
    const int wideLength = MultiByteToWideChar(CP_UTF8, 0, value, -1, nullptr, 0);
    std::wstring wideValue(static_cast<size_t>(wideLength), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, value, -1, wideValue.data(), wideLength);
    const int nameLength = MultiByteToWideChar(CP_UTF8, 0, name, -1, nullptr, 0);
    std::wstring wideName(static_cast<size_t>(nameLength), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, name, -1, wideName.data(), nameLength);
    return SetEnvironmentVariableW(wideName.c_str(), wideValue.c_str()) ? 0 : -1;
}

inline int unsetenv(const char* name) {
    _putenv_s(name, "");
    return SetEnvironmentVariableA(name, nullptr) || GetLastError() == ERROR_ENVVAR_NOT_FOUND ? 0 : -1;
}

// A new folder from a pattern ending in "XXXXXX".
inline char* mkdtemp(char* pattern) {
    const std::string original = pattern;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::strcpy(pattern, original.c_str());
        if (_mktemp_s(pattern, original.size() + 1) != 0) return nullptr;
        if (_mkdir(pattern) == 0) return pattern;
        if (errno != EEXIST) return nullptr;
    }
    return nullptr;
}

// Only the question "is the process still there" (signal 0) has a meaning here.
inline int kill(int pid, int sig) {
    if (sig != 0) {
        errno = EINVAL;
        return -1;
    }
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (process == nullptr) {
        errno = ESRCH;
        return -1;
    }
    DWORD code = 0;
    const bool alive = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    CloseHandle(process);
    if (alive) return 0;
    errno = ESRCH;
    return -1;
}

// utimensat for the modification time alone (the access time is left as it is,
// UTIME_OMIT); a folder too. The path is UTF-8.
#ifndef AT_FDCWD
#define AT_FDCWD (-100)
#endif
#ifndef UTIME_OMIT
#define UTIME_OMIT ((1L << 30) - 2L)
#endif
inline int utimensat(int, const char* path, const struct timespec times[2], int) {
    const int length = MultiByteToWideChar(CP_UTF8, 0, path, -1, nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, path, -1, wide.data(), length);
    HANDLE h = CreateFileW(wide.c_str(), FILE_WRITE_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        errno = ENOENT;
        return -1;
    }
    // 100 ns steps since 1601.
    const unsigned long long ticks =
        (static_cast<unsigned long long>(times[1].tv_sec) + 11644473600ULL) * 10000000ULL +
        static_cast<unsigned long long>(times[1].tv_nsec) / 100;
    FILETIME written{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    const bool ok = times[1].tv_nsec == UTIME_OMIT || SetFileTime(h, nullptr, nullptr, &written);
    CloseHandle(h);
    if (ok) return 0;
    errno = EACCES;
    return -1;
}
