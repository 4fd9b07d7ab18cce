#pragma once
// The check the fuzz targets state their invariants with. A failed check prints what failed and
// aborts, so libFuzzer keeps the input as a crash and the corpus replay under ctest fails.

#include <cstdio>
#include <cstdlib>

namespace tarvik::fuzz {

[[noreturn]] inline void CheckFailed(const char *condition, const char *file, int line)
{
    std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
    std::fflush(stderr);
    std::abort();
}

} // namespace tarvik::fuzz

#define FUZZ_CHECK(condition)                                                                                \
    ((condition) ? static_cast<void>(0) : ::tarvik::fuzz::CheckFailed(#condition, __FILE__, __LINE__))
