// Writing JSON values for the command-line output.
#pragma once

#include <string>
#include <string_view>

namespace velmora {

// `text` as a JSON string literal, quotes included. Control characters are
// escaped; bytes that are not valid UTF-8 become U+FFFD, so every line is valid JSON.
std::string JsonString(std::string_view text);

}  // namespace velmora
