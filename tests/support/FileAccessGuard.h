// Makes file permissions apply to this process even when it runs as root: the
// capabilities that override them are taken out of the effective set for the
// life of the guard and put back afterwards. A process without them is not
// changed. Lets a test make a folder unreadable (mode 0311) and see what a
// listing that fails does.
#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace velmora::testing {

class FileAccessGuard {
  public:
    FileAccessGuard() {
        header_.version = _LINUX_CAPABILITY_VERSION_3;
        header_.pid = 0;
        if (syscall(SYS_capget, &header_, saved_) != 0) return;
        __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        active_ = syscall(SYS_capset, &header_, reduced) == 0;
    }
    ~FileAccessGuard() {
        if (active_) (void)syscall(SYS_capset, &header_, saved_);
    }
    FileAccessGuard(const FileAccessGuard&) = delete;
    FileAccessGuard& operator=(const FileAccessGuard&) = delete;

  private:
    __user_cap_header_struct header_{};
    __user_cap_data_struct saved_[2]{};
    bool active_ = false;
};

}  // namespace velmora::testing
