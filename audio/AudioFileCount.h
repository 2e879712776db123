// A process-wide count of the files the readers opened. Tests use it to show
// that an operation reads each file's tags once.
#pragma once

#include <cstdint>

namespace velmora {

// Number of TAudioInfo::AnalyzeFile and TWMAfile::LoadFile calls so far that
// tried to open a file (a blank name opens nothing and is not counted).
int64_t AudioFileLoadCount();

}  // namespace velmora
