// The catalogue's own text rules: accent stripping and the parts of a file
// name. The general text handling (conversions, trimming, case, numbers) is
// text/Text.h, included here for the catalogue's code.
#pragma once

#include <string>

#include "text/Text.h"

namespace velmora {

// Replaces the accented letters U+00A2..U+00FF of a UTF-8 text by plain ASCII
// letters, in place, with the catalogue's replacement table (the same result as
// on Windows-1252 text). A text longer than 100000 characters is left unchanged.
// Bytes that are not valid UTF-8 are kept as they are.
void StripAccents(std::string& text);

// The folder part of a path: the text before the last "/" ("" when there is none).
std::string FolderPart(const std::string& path);

// The extension of a file name, from its last "." on, in ASCII upper case; "" when none.
std::string ExtensionUpper(const std::string& path);

}  // namespace velmora
