#pragma once
// Makes file modes bind the calling thread even when it runs as root, so a test can meet a file
// the user really cannot read. Root reads a mode-000 file through the capabilities that override
// file modes; while this object lives they are left out of the thread's effective set (they stay
// permitted, and are taken back at the end). Capabilities belong to each thread: the window's own
// file access happens on the thread that creates this object.

#include <cstdint>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tarvik::test {

class OwnerRightsOnly {
public:
    OwnerRightsOnly()
    {
        if (::syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        m_active = ::syscall(SYS_capset, &m_header, reduced) == 0;
    }

    ~OwnerRightsOnly()
    {
        if (m_active)
            ::syscall(SYS_capset, &m_header, m_saved);
    }

    OwnerRightsOnly(const OwnerRightsOnly &) = delete;
    OwnerRightsOnly &operator=(const OwnerRightsOnly &) = delete;

    // False when the capabilities could not be changed; file modes may then not bind root.
    bool active() const { return m_active; }

private:
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2]{};
    bool m_active = false;
};

} // namespace tarvik::test
