// Small text helpers of the catalogue: accent stripping, trimming, file-name
// parts, whole-number parsing and locale-aware case handling (ICU).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// Replaces the accented letters U+00A2..U+00FF of a UTF-8 text by plain ASCII
// letters, in place, with the catalogue's replacement table (the same result as
// on Windows-1252 text). A text longer than 100000 characters is left unchanged.
// Bytes that are not valid UTF-8 are kept as they are.
void StripAccents(std::string& text);

// Removes every character with a code of 32 or less from both ends.
std::string TrimControl(std::string_view text);

// Removes leading and trailing white space (blank, tab, CR, LF, VT, FF).
std::string TrimWhite(std::string_view text);

// The folder part of a path: the text before the last "/" ("" when there is none).
std::string FolderPart(const std::string& path);

// The extension of a file name, from its last "." on, in ASCII upper case; "" when none.
std::string ExtensionUpper(const std::string& path);

// A whole decimal number in 32-bit range with an optional sign and nothing else.
std::optional<int32_t> ParseInt32(std::string_view text);

// ParseInt32 with a fallback value.
int32_t ParseInt32Or(std::string_view text, int32_t fallback);

// Case folding for case-insensitive comparison of UTF-8 texts (ICU full folding).
std::string FoldCase(std::string_view text);

// Compares two UTF-8 texts ignoring case, in the user's locale (ICU collator at
// secondary strength): negative, 0 or positive.
int CompareTextLocale(std::string_view a, std::string_view b);

// True when a text is valid UTF-8.
bool IsValidUtf8(std::string_view text);

}  // namespace velmora
