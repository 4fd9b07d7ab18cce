/*
 * Reduces samples to their count, extremes and nearest-rank percentiles, and formats these as one
 * line of text.
 */
#include "sample_stats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tarvik::bench {

namespace {

double NearestRank(const std::vector<double> &sorted, double percent)
{
    // With 5 samples, 50 percent gives 2.5, rounded up to rank 3, which is index 2.
    const auto rank = static_cast<std::size_t>(std::ceil(percent / 100.0 * static_cast<double>(sorted.size())));
    // Needs at least one sample, or the clamp's upper bound would fall below its lower one;
    // Summarize returns early for an empty set.
    return sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1];
}

} // namespace

SampleStats Summarize(std::vector<double> samples)
{
    SampleStats stats;
    if (samples.empty())
        return stats;
    std::sort(samples.begin(), samples.end());
    stats.count = samples.size();
    stats.min = samples.front();
    stats.median = NearestRank(samples, 50);
    stats.p90 = NearestRank(samples, 90);
    stats.p99 = NearestRank(samples, 99);
    stats.max = samples.back();
    return stats;
}

std::string Describe(const SampleStats &stats)
{
    char text[160];
    std::snprintf(text, sizeof text, "count %zu  min %.3f  median %.3f  p90 %.3f  p99 %.3f  max %.3f",
                  stats.count, stats.min, stats.median, stats.p90, stats.p99, stats.max);
    return text;
}

} // namespace tarvik::bench
