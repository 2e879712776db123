// Inside platform/ only: what the Linux and the Windows units share. Defined in
// Common.cpp, except CurrentProcessNumber (each system's System.cpp).
#pragma once

#include <cerrno>
#include <string>
#include <vector>

namespace velmora::platform::detail {

// Keeps errno of the failure that matters across clean-up calls.
class ErrnoKeeper {
  public:
    ErrnoKeeper() : saved_(errno) {}
    ~ErrnoKeeper() { errno = saved_; }
    ErrnoKeeper(const ErrnoKeeper&) = delete;
    ErrnoKeeper& operator=(const ErrnoKeeper&) = delete;

  private:
    int saved_;
};

// This process's id.
unsigned long CurrentProcessNumber();

// A hidden name for a temporary file beside base in folder (folder ends with a
// separator), different for every call in every process.
std::string UniqueTempName(const std::string& folder, const std::string& base);

// A short hidden name for a copy in progress in folder (no separator at its
// end): a long song name plus a suffix would pass FAT's 255 units.
std::string CopyTempNameIn(const std::string& folder);

// True when text ends with a whole line equal to marker, which is then cut off.
bool TakeMarker(std::string& text, const std::string& marker);

// True, with pid -1 and errno ENOENT, when argv names no program to start.
bool NamesNoProgram(const std::vector<std::string>& argv, int& pid);

// Starts argv with its standard input, output and error on three new pipes made
// by makePipe, whose ends for the child are closed (closeFd) once it runs. True
// with the child's pid and this side's three ends; false (errno set) with every
// end closed.
using MakePipeFunction = int (*)(int ends[2]);
using CloseFunction = int (*)(int fd);
bool StartOnPipes(const std::vector<std::string>& argv, MakePipeFunction makePipe, CloseFunction closeFd,
                  int& pid, int& input, int& output, int& error);

}  // namespace velmora::platform::detail
