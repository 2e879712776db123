// veziz export-m3u: the player's play lists written out as M3U files.
#pragma once

#include <ostream>

#include "cli/Command.h"

namespace velmora {

int RunExportM3uCommand(const TCommandArgs& args, std::ostream& out, std::ostream& err);

}  // namespace velmora
