// The shape every veziz command has: its arguments (without the command's own
// name) and the streams for results and for messages. The answer is the exit code.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace velmora {

using TCommandArgs = std::vector<std::string>;
using TCommandFunc = int (*)(const TCommandArgs& args, std::ostream& out, std::ostream& err);

// Exit codes shared by the commands.
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;  // the work failed for at least one input
constexpr int kExitUsage = 2;    // wrong command line

}  // namespace velmora
