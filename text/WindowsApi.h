// Windows only: <windows.h> as every Windows source of the program includes it,
// without the parts nobody uses, without the min and max macros, and without
// the ReplaceFile macro (platform/DurableFiles.h has a ReplaceFile of its own).
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#undef ReplaceFile
