// The verdict a run's record takes, and the status the command line ends with, for each way a
// procedure or the conversation can end.

#include "cli/command_runner.h"
#include "procedures/procedure.h"

#include <gtest/gtest.h>

using namespace tarvik;
using namespace tarvik::cli;
using session::FailureKind;

namespace {

TEST(RecordSaving, EachEndHasItsVerdict)
{
    const struct {
        FailureKind kind;
        ExitStatus status;
        const char *verdict;
    } cases[] = {
        {FailureKind::Refused, ExitStatus::Refused, "refused"},
        // An input that ended before its answer: nothing was written.
        {FailureKind::Unanswered, ExitStatus::BadUsage, "refused"},
        {FailureKind::WrittenRestored, ExitStatus::WrittenRestored, "fail"},
        {FailureKind::RestoreFailed, ExitStatus::RestoreFailed, "fail"},
        {FailureKind::ReadBackDiffers, ExitStatus::ReadBackDiffers, "fail"},
        {FailureKind::LinkFailure, ExitStatus::LinkFailure, "link failure"},
        {FailureKind::Interrupted, ExitStatus::Interrupted, "interrupted"},
        {FailureKind::OutputFailed, ExitStatus::OutputFailed, "output failed"},
        // Only the log can fail while a run goes on.
        {FailureKind::LogFailed, ExitStatus::RecordFailed, "log failed"},
    };
    EXPECT_EQ(records::Verdict(records::RunEnd::Pass), QStringLiteral("pass"));
    for (const auto &row : cases) {
        EXPECT_EQ(StatusOf(row.kind), row.status) << row.verdict;
        EXPECT_EQ(records::Verdict(procedures::RunEndOf(row.kind)), QLatin1String(row.verdict))
            << static_cast<int>(row.status);
    }
}

} // namespace
