// Product data compiled into the program.
#pragma once

#include <string>

namespace velmora {

// "Velmora Veziz".
std::string GetProductName();
// The project's version, for example "0.1.0".
std::string GetProductVersion();

}  // namespace velmora
