// Environment, host, program location, threads.
#pragma once

#include <string>
#include <vector>

namespace velmora::platform {

// The value of an environment variable; false when it is not set.
bool GetEnv(const std::string& name, std::string& value);

// The network host name; false when the system cannot tell.
bool GetHostName(std::string& name);

// The full path of the running program (from /proc/self/exe), "" when unknown.
std::string ProgramPath();
// The folder of the running program, without a trailing separator, "" when unknown.
std::string ProgramFolder();

// The command-line arguments after the program path. Read from the process
// itself unless SetProgramArguments gave them.
std::vector<std::string> ProgramArguments();
void SetProgramArguments(std::vector<std::string> arguments);

// True on the process's main thread.
bool IsProcessMainThread();

// The folder for the program's own state ("velmora-veziz" in the user's state
// folder): $XDG_STATE_HOME when it is an absolute path, else ~/.local/state;
// on Windows %LOCALAPPDATA% when XDG_STATE_HOME is not set. "" when none is
// known. Not created here.
std::string StateFolder();

}  // namespace velmora::platform
