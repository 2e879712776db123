// veziz info FILE...: each file as the catalogue would store it (texts trimmed,
// accents stripped, fallbacks applied), with the tag each field came from; one
// JSON object a line. Each file is opened once.
#pragma once

#include <ostream>
#include <string>

#include "cli/Command.h"

namespace velmora {

int RunInfoCommand(const TCommandArgs& args, std::ostream& out, std::ostream& err);

// The JSON line for one file (without the line end). False, with a message in
// `error`, when the file cannot be opened.
bool DescribeAudioFile(const std::string& path, std::string& json, std::string& error);

}  // namespace velmora
