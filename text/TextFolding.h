// What the two implementations of text/Text.h (Text.cpp through ICU,
// TextWindows.cpp through Windows) give the part they share (TextFolding.cpp).
// Used inside text/ only.
#pragma once

#include <string>
#include <string_view>

namespace velmora::text_detail {

// Appends the full case folding of valid UTF-8 to out.
void AppendFolded(std::string& out, std::string_view validUtf8);

// The order of two texts by their folded bytes (FoldCase): negative, 0 or
// positive. What CompareTextLocale answers when the system cannot compare.
int CompareFoldedBytes(std::string_view a, std::string_view b);

}  // namespace velmora::text_detail
