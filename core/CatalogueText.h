// The catalogue's own text rule: accent stripping with its replacement table.
// The general text handling (conversions, trimming, case, numbers) is
// text/Text.h and the parts of a path are text/PathText.h, both included here
// for the catalogue's code.
#pragma once

#include <string>

#include "text/PathText.h"
#include "text/Text.h"

namespace velmora {

// Replaces the accented letters U+00A2..U+00FF of a UTF-8 text by plain ASCII
// letters, in place, with the catalogue's replacement table (the same result as
// on Windows-1252 text). A text longer than 100000 characters is left unchanged.
// Bytes that are not valid UTF-8 are kept as they are.
void StripAccents(std::string& text);

}  // namespace velmora
