// The program's text handling in one place: everything of text/TextCodec.h
// (UTF-8, UTF-16, Windows-1252, trimming, ASCII case, whole numbers) plus what
// needs Unicode's data through ICU: case folding and locale-aware comparison.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "text/TextCodec.h"

namespace velmora {

// Unicode simple case folding of one code point (one code point in, one out).
int32_t FoldCodePoint(int32_t c);

// The code points of a text (DecodeUtf8Escaped), each simply case-folded: for
// matching code point by code point while ignoring case.
std::vector<int32_t> FoldedCodePoints(std::string_view text);

// The text with Unicode full case folding ("Straße" and "STRASSE" fold alike),
// for comparisons that ignore case. Bytes that are not valid UTF-8 stay as they are.
std::string FoldCase(std::string_view text);

// Compares two UTF-8 texts ignoring case, in the user's locale (ICU collator at
// secondary strength): negative, 0 or positive.
int CompareTextLocale(std::string_view a, std::string_view b);

}  // namespace velmora
