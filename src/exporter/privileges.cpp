/*
 * Reads and clears the process's Linux capability sets through the raw capget and capset system
 * calls with the version-3 layout, whose two data structs hold capability bits 0 to 31 and 32 to
 * 63. HoldsCapabilities reports whether any effective or permitted bit is set. DropCapabilities
 * first clears the ambient set, then writes all-zero sets only when some bit is present.
 */
#include "exporter/privileges.h"

#include <cerrno>
#include <cstring>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Zeroes both structs first, so a failed call leaves no stale bits; pid 0 in the header means the
// calling process.
bool Capabilities(__user_cap_data_struct (&data)[2]) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    std::memset(data, 0, sizeof data);
    return ::syscall(SYS_capget, &header, data) == 0;
}

} // namespace

bool HoldsCapabilities() {
    __user_cap_data_struct data[2];
    if (!Capabilities(data))
        return false;
    for (const __user_cap_data_struct& d : data)
        if (d.effective || d.permitted)
            return true;
    return false;
}

QString DropCapabilities() {
    // Older kernels know no ambient set: nothing to clear there.
    if (::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0 && errno != EINVAL)
        return QString::fromLocal8Bit(std::strerror(errno));
    __user_cap_data_struct data[2];
    if (!Capabilities(data))
        return QString::fromLocal8Bit(std::strerror(errno));
    bool any = false;
    for (const __user_cap_data_struct& d : data)
        any = any || d.effective || d.permitted || d.inheritable;
    if (!any)
        return {};
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct none[2];
    std::memset(none, 0, sizeof none);
    if (::syscall(SYS_capset, &header, none) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    return {};
}
