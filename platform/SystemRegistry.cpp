// Linux has no system settings store: the settings live in the store file.
#include "platform/SystemRegistry.h"

#include <cerrno>

namespace velmora::platform {

bool SystemRegistryInUse() {
    return false;
}

bool ReadSystemRegistryValue(const std::string&, const std::string&, RegValue&) {
    errno = ENOSYS;
    return false;
}

bool WriteSystemRegistryValue(const std::string&, const std::string&, const RegValue&) {
    errno = ENOSYS;
    return false;
}

}  // namespace velmora::platform
