// veziz copy: files and folders put on the player as a drop on the window does.
#pragma once

#include <ostream>

#include "cli/Command.h"

namespace velmora {

int RunCopyCommand(const TCommandArgs& args, std::ostream& out, std::ostream& err);

}  // namespace velmora
