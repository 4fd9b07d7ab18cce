// The conversation every procedure waits with: what ends a wait (a cancel, a failed link, a failed
// trace, the reply time-out by the conversation's clock), what does not (untilEvenIfEnded through a
// cancel), and the requests it makes of the controller.

#include "procedure_bench.h"

#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <functional>
#include <ostream>
#include <string_view>

using namespace tarvik;
using namespace tarvik::test;
using namespace tarvik::link;
using namespace tarvik::protocol;
using namespace std::chrono_literals;
using session::Failure;
using session::FailureKind;
using session::Task;

namespace {

// The failure a finished task ended with; empty when it ended well.
template <typename T> std::optional<Failure> FailureOf(Task<T> &task)
{
    // Reads the outcome by calling result() and catching the Failure it throws; a value, if there
    // is one, is dropped. An exception of another type passes through and fails the test. Callers
    // first make sure the task is done.
    try {
        task.result();
    } catch (const Failure &failure) {
        return failure;
    }
    return std::nullopt;
}

TEST(Conversation, UntilEvenIfEndedRunsOnThroughACancel)
{
    ProcedureBench bench;
    // Declared before the task because the condition holds a reference to it: locals are destroyed
    // in reverse order, so the flag and the bench both outlive the wait.
    bool done = false;
    Task<bool> wait = bench.conversation.untilEvenIfEnded([&done] { return done; }, 10s);
    wait.start([] {});
    bench.conversation.cancel(FailureKind::Interrupted, QStringLiteral("interrupted"));
    // Steps are run before the check so that a wait which notices the cancel late would be caught
    // too.
    for (int i = 0; i < 5; ++i)
        bench.step();
    EXPECT_FALSE(wait.done()) << "a cancel ended the wait that must run through it";

    // Changing the flag tells the wait nothing by itself. recheck() makes it look at the condition
    // again, and with no step in between the wait has to end inside that call.
    done = true;
    bench.conversation.recheck();
    ASSERT_TRUE(wait.done());
    EXPECT_TRUE(wait.result());
}

TEST(Conversation, UntilEvenIfEndedEndsWithFalseOnceTheLinkHasFailed)
{
    ProcedureBench bench;
    // The condition can never hold, so a true result is impossible here. The wait has to end
    // because of the pulled adapter.
    Task<bool> wait = bench.conversation.untilEvenIfEnded([] { return false; }, 10s);
    bench.at({"poll"}, Act::PullTheAdapter);
    ASSERT_TRUE(bench.drive(wait, 20)) << "a closed session still held the wait";
    EXPECT_FALSE(wait.result());
}

TEST(Conversation, ACancelEndsTheWaitInProgressAndEveryLaterOne)
{
    ProcedureBench bench;
    Task<bool> waiting = bench.conversation.until([] { return false; }, 10s);
    waiting.start([] {});
    bench.step();
    // Shows that the wait was still pending before the cancel; otherwise the next check could pass
    // on a wait that had ended for another reason.
    ASSERT_FALSE(waiting.done());
    bench.conversation.cancel(FailureKind::Interrupted, QStringLiteral("stopped by the technician"));
    ASSERT_TRUE(waiting.done()) << "the cancel did not end the wait in progress";
    std::optional<Failure> failure = FailureOf(waiting);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), FailureKind::Interrupted);
    EXPECT_EQ(failure->message(), QStringLiteral("stopped by the technician"));

    // The first cancel holds, and every later request ends at once, sending nothing.
    bench.conversation.cancel(FailureKind::Interrupted, QStringLiteral("a second cancel"));
    // Taken after both cancels and compared at the end, so a command sent by either later request
    // would show up as a difference.
    const QList<QByteArray> before = bench.commands();
    Task<ScaleParameters> parameters = bench.conversation.requestParameters();
    parameters.start([] {});
    ASSERT_TRUE(parameters.done());
    failure = FailureOf(parameters);
    ASSERT_TRUE(failure);
    // The text of the first cancel, not "a second cancel": a later cancel doesn't replace the
    // failure already recorded.
    EXPECT_EQ(failure->message(), QStringLiteral("stopped by the technician"));
    Task<Reading> reading = bench.conversation.nextReading(bench.clock.now());
    reading.start([] {});
    ASSERT_TRUE(reading.done());
    EXPECT_TRUE(FailureOf(reading));
    EXPECT_EQ(bench.commands(), before);
}

// A session outlives the procedures run on it (the window keeps showing the live reading): a wait
// that holds the poll must give it back however it ends.
struct HeldPoll {
    // Used as the last part of the test's name, so it must be unique among the rows and fit for a
    // GoogleTest name: letters and digits, no spaces.
    const char *name;
    // Starts the request under test. The coroutine keeps the conversation by reference, so the
    // conversation must outlive the returned task.
    std::function<Task<>(session::Conversation &)> request;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name for a failed case,
// where it would otherwise dump the raw bytes of the struct.
void PrintTo(const HeldPoll &row, std::ostream *out)
{
    *out << row.name;
}

Task<> AskForTheParameters(session::Conversation &conversation)
{
    // The parameters are dropped so that every row has the same Task<> type. A Failure thrown by
    // the inner wait still passes through co_await into this task, where the test reads it.
    co_await conversation.requestParameters();
}

Task<> AskForTheCounter(session::Conversation &conversation)
{
    co_await conversation.requestCount();
}

Task<> SwitchToWeightMode(session::Conversation &conversation)
{
    // The view points at a string literal, which lives as long as the program, so it stays valid
    // while the coroutine is suspended.
    co_await conversation.send(std::string_view("G1"));
}

const HeldPoll kHeldPolls[] = {
    {"TheParametersRequest", AskForTheParameters},
    {"TheCounterRequest", AskForTheCounter},
    // Sent after a poll whose reply is still due: the command waits for it first.
    {"ACommandWaitingForAPollsReply", SwitchToWeightMode},
};

// Carries the row and nothing else: each case builds its own bench, so no state passes from one
// row to the next.
class ConversationCancelled : public testing::TestWithParam<HeldPoll> {};

TEST_P(ConversationCancelled, GivesThePollBack)
{
    ProcedureBench bench;
    bench.step(); // the first poll leaves
    // Set between the two steps, so that the first poll goes out to a controller that still
    // answers and the next one stays unanswered, which keeps the request waiting until the cancel.
    bench.controller.silent = true;
    bench.step(); // and the next, whose reply never comes
    Task<> request = GetParam().request(bench.conversation);
    bench.start(request);
    bench.step();
    // This check and the next are preconditions: the request must still be waiting and must have
    // stopped the polling, or the final check would pass without anything having been given back.
    ASSERT_FALSE(request.done());
    ASSERT_FALSE(bench.session.channel().isPolling()) << "the wait holds no poll: nothing to give back";
    bench.conversation.cancel(FailureKind::Interrupted, QStringLiteral("interrupted"));
    ASSERT_TRUE(request.done());
    const std::optional<Failure> failure = FailureOf(request);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), FailureKind::Interrupted);
    EXPECT_TRUE(bench.session.channel().isPolling()) << "the session was left without its poll";
}

INSTANTIATE_TEST_SUITE_P(Waits, ConversationCancelled, testing::ValuesIn(kHeldPolls),
                         [](const testing::TestParamInfo<HeldPoll> &info) {
                             return std::string(info.param.name);
                         });

TEST(Conversation, TheReplyTimeOutPassesByTheConversationsClockAlone)
{
    ProcedureBench bench;
    bench.controller.silent = true;
    Task<ScaleParameters> parameters = bench.conversation.requestParameters();
    parameters.start([] {});
    // The command is out as soon as the task starts, before the clock has moved, so the time-out
    // is measured from here.
    ASSERT_EQ(bench.commands(), QList<QByteArray>{"E"});
    // No event loop runs and no real time passes: the clock alone ends the wait.
    bench.clock.advance(kReplyTimeout - 1ms);
    // The limit is tested from both sides: with the 500 ms the message names, the wait is still
    // pending at 499 ms and has failed at exactly 500 ms.
    EXPECT_FALSE(parameters.done());
    bench.clock.advance(1ms);
    ASSERT_TRUE(parameters.done());
    const std::optional<Failure> failure = FailureOf(parameters);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), FailureKind::LinkFailure);
    EXPECT_EQ(failure->message(),
              kPortText +
                  QStringLiteral(": no parameters from the controller within 500 ms: nothing arrived"));
}

TEST(Conversation, BytesThatMakeNoReplyAreCountedInTheTimeOut)
{
    ProcedureBench bench;
    bench.controller.garbles = true;
    Task<std::int32_t> count = bench.conversation.requestCount();
    ASSERT_TRUE(bench.drive(count, 20));
    const std::optional<Failure> failure = FailureOf(count);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), FailureKind::LinkFailure);
    // The message has to tell a line that carries unusable bytes from a dead one: it gives the
    // count, 3 here, where a silent controller yields "nothing arrived".
    EXPECT_EQ(failure->message(),
              kPortText + QStringLiteral(": no counter from the controller within 500 ms: 3 "
                                         "bytes arrived, but none of them made one (a wrong "
                                         "line speed or framing, or noise on the line)"));
}

TEST(Conversation, ATraceThatCannotBeWrittenEndsTheWaitInProgress)
{
    ProcedureBench bench;
    Task<bool> waiting = bench.conversation.until([] { return false; }, 10s);
    waiting.start([] {});
    bench.line.failedTrace = QStringLiteral("the log's disk is full");
    // The failed trace is noticed when the wait looks again. The condition is still false at that
    // point, so the failure alone ends the wait.
    bench.conversation.recheck();
    ASSERT_TRUE(waiting.done());
    const std::optional<Failure> failure = FailureOf(waiting);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), FailureKind::LogFailed);
    // The text of the trace's failure reaches the caller unchanged, with no port name put before
    // it as there is for a link failure.
    EXPECT_EQ(failure->message(), QStringLiteral("the log's disk is full"));
}

TEST(Conversation, TheFirstWaitAfterTheOpenPollsAtOnce)
{
    ProcedureBench bench;
    bench.controller.platform.weight = 1250;
    Task<Reading> reading = bench.conversation.nextReading(bench.clock.now());
    bench.start(reading);
    // Checked straight after the start and before any pumping, so the poll must have been sent by
    // the start itself.
    EXPECT_EQ(bench.controller.received, QList<QByteArray>{"CS1?"}) << "no poll before the first tick";
    ASSERT_TRUE(bench.pump(20));
    const Reading got = reading.result();
    EXPECT_EQ(got.kind, ReadingKind::Weight);
    EXPECT_EQ(got.value, 1250);
}

TEST(Conversation, ARequestGivesWhatTheControllerAnswers)
{
    ProcedureBench bench;
    bench.controller.counter = 4611;
    // Six values are held, but the expected parameters below name just the first four: 600, 5,
    // 7000 and 12345.
    bench.controller.held = {600, 5, 7000, 12345, 2, 3};
    Task<std::int32_t> count = bench.conversation.requestCount();
    ASSERT_TRUE(bench.drive(count, 20));
    EXPECT_EQ(count.result(), 4611);
    Task<ScaleParameters> parameters = bench.conversation.requestParameters();
    ASSERT_TRUE(bench.drive(parameters, 20));
    // The extra parentheses keep the commas inside the braces from being read as separators of the
    // macro's arguments.
    EXPECT_EQ(parameters.result(), (ScaleParameters{600, 5, 7000, 12345}));
    // Compares the whole list, so a repeated command, an extra one or a changed order fails as
    // well.
    EXPECT_EQ(bench.commands(), (QList<QByteArray>{"RC", "E"}));
}

TEST(Conversation, AReadingOfAKindWaitsForThatKind)
{
    ProcedureBench bench;
    bench.controller.platform = {9000, 40, 0};
    Task<Reading> weight = bench.conversation.nextReading(bench.clock.now());
    ASSERT_TRUE(bench.drive(weight, 20));
    // Confirms the starting point: with no kind asked for, the reading that comes is a weight, so
    // the later Adc reading is a real change of kind.
    ASSERT_EQ(weight.result().kind, ReadingKind::Weight);

    // The controller is switched by hand: the readings before it are weights.
    Task<> adcMode = bench.conversation.send(std::string_view("G2"));
    ASSERT_TRUE(bench.drive(adcMode, 20));
    // The kind is named because a weight may still turn up around the switch; the wait must pass
    // over it and end with an Adc reading, here 9000.
    Task<Reading> adc = bench.conversation.nextReading(bench.clock.now(), ReadingKind::Adc);
    ASSERT_TRUE(bench.drive(adc, 20));
    EXPECT_EQ(adc.result().kind, ReadingKind::Adc);
    EXPECT_EQ(adc.result().value, 9000);
}

} // namespace
