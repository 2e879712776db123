// UTF-8 decoding and case folding shared by the wildcard match and the settings
// store (internal to platform/).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velmora::platform::detail {

// Code points of a UTF-8 text; a byte that does not start a valid sequence
// stands for itself as U+DC80..U+DCFF (0xDC00 + byte).
std::vector<int32_t> DecodeUtf8(const std::string& text);

// Encodes code points as UTF-8; U+DC80..U+DCFF become the byte they stand for.
std::string EncodeUtf8(const std::vector<int32_t>& codePoints);

// Unicode simple case folding of one code point.
int32_t FoldCodePoint(int32_t c);

// The text with every code point case-folded, for comparisons that ignore case.
std::string FoldCase(const std::string& text);

}  // namespace velmora::platform::detail
