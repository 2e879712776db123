/*
 * Answers the product name and version, fixed at build time by macros.
 */
#include "corvutil/CorvVersionInfo.h"

namespace velmora {

std::string GetProductName() {
    return VELMORA_PRODUCT_NAME;
}

std::string GetProductVersion() {
    return VELMORA_PRODUCT_VERSION;
}

}  // namespace velmora
