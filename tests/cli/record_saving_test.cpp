// The verdict a run's record takes from the status the run ended with.

#include "cli/record_saving.h"

#include <gtest/gtest.h>

#include <utility>

using namespace tarvik;
using namespace tarvik::cli;

namespace {

TEST(RecordSaving, EachEndHasItsVerdict)
{
    const std::pair<ExitStatus, const char *> cases[] = {
        {ExitStatus::Success, "pass"},
        {ExitStatus::Refused, "refused"},
        // An input that ended before its answer: nothing was written.
        {ExitStatus::BadUsage, "refused"},
        {ExitStatus::WrittenRestored, "fail"},
        {ExitStatus::RestoreFailed, "fail"},
        {ExitStatus::ReadBackDiffers, "fail"},
        {ExitStatus::LinkFailure, "link failure"},
        {ExitStatus::Interrupted, "interrupted"},
        {ExitStatus::OutputFailed, "output failed"},
        // Only the log can fail while a run goes on.
        {ExitStatus::RecordFailed, "log failed"},
    };
    for (const auto &[status, verdict] : cases)
        EXPECT_EQ(FailureVerdict(status), QLatin1String(verdict)) << static_cast<int>(status);
}

} // namespace
