#pragma once
// What the process costs the machine, read from the kernel: resident memory from /proc/self/status
// and CPU time of the whole process and of the calling thread.

#include <cstdint>

namespace tarvik::soak {

struct ProcessUsage {
    std::int64_t rssKiB = -1;  // VmRSS: resident now
    std::int64_t peakKiB = -1; // VmHWM: highest resident so far
    double processCpuSeconds = 0;
    double threadCpuSeconds = 0;
};

// Reads the figures of this process; the thread figure is the calling thread's.
ProcessUsage ReadProcessUsage();

} // namespace tarvik::soak
