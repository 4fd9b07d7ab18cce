#pragma once
// Order statistics of a set of durations in milliseconds, as the benchmarks report them.

#include <cstddef>
#include <string>
#include <vector>

namespace tarvik::bench {

struct SampleStats {
    std::size_t count = 0;
    double min = 0;
    double median = 0;
    double p90 = 0;
    double p99 = 0;
    double max = 0;
};

// Nearest-rank percentiles: the p-th percentile is the smallest sample with at least p % of the
// samples at or below it. All zero for an empty set.
SampleStats Summarize(std::vector<double> samples);

// "count 1801  min 331.912  median 333.004  p90 333.101  p99 333.398  max 334.117" (milliseconds).
std::string Describe(const SampleStats &stats);

} // namespace tarvik::bench
