/*
 * Takes one snapshot of memory and CPU time; a figure that cannot be read stays at -1 for memory
 * or 0 for CPU.
 */
#include "process_usage.h"

#include <cstdio>
#include <cstring>
#include <ctime>

namespace tarvik::soak {

namespace {

double CpuSeconds(clockid_t clock)
{
    timespec now{};
    if (::clock_gettime(clock, &now) != 0)
        return 0;
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

} // namespace

ProcessUsage ReadProcessUsage()
{
    ProcessUsage usage;
    if (std::FILE *status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, status)) {
            long long kib = 0;
            // The result is 1 only if the label matched and a number followed, so other lines
            // change nothing.
            if (std::sscanf(line, "VmRSS: %lld kB", &kib) == 1)
                usage.rssKiB = kib;
            else if (std::sscanf(line, "VmHWM: %lld kB", &kib) == 1)
                usage.peakKiB = kib;
        }
        std::fclose(status);
    }
    usage.processCpuSeconds = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    // Differences between two snapshots are meaningful only if the same thread took both.
    usage.threadCpuSeconds = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    return usage;
}

} // namespace tarvik::soak
