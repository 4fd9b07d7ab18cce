// The pause on link loss: with it on, a pulled adapter holds the conversation instead of ending
// it, until the session is opened again; the waits in progress keep waiting and their time-outs
// start again from the reopen, a send waits for the reopen, and a cancel or endPause() still ends
// everything at once. Off, the link's failure ends every wait as it always has.

#include "session_bench.h"

#include <QSignalSpy>

#include <chrono>
#include <functional>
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

TEST(ConversationPause, IsOffByDefaultAndALinkFailureEndsTheWait)
{
    SessionBench bench;
    QSignalSpy paused(&bench.conversation, &session::Conversation::paused);
    EXPECT_FALSE(bench.conversation.pausesOnLinkLoss());
    Task<bool> wait = bench.conversation.until([] { return false; }, 10s);
    bench.start(wait);
    bench.pullTheAdapter();
    ASSERT_TRUE(bench.ended());
    const std::optional<Failure> failure = FailureOf(wait);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), FailureKind::LinkFailure);
    EXPECT_EQ(failure->message(), kPulledOut);
    EXPECT_FALSE(bench.conversation.isPaused());
    EXPECT_EQ(paused.count(), 0);
}

TEST(ConversationPause, AReadingAwaitedWhenTheAdapterGoesComesAfterTheReopen)
{
    SessionBench bench;
    bench.conversation.setPauseOnLinkLoss(true);
    QSignalSpy paused(&bench.conversation, &session::Conversation::paused);
    QSignalSpy resumed(&bench.conversation, &session::Conversation::resumed);
    bench.controller.platform.weight = 1250;
    Task<Reading> reading = bench.conversation.nextReading(bench.clock.now());
    bench.start(reading);
    bench.pullTheAdapter();
    ASSERT_FALSE(bench.ended()) << "the failed link ended the wait";
    EXPECT_TRUE(bench.conversation.isPaused());
    ASSERT_EQ(paused.count(), 1);
    EXPECT_EQ(paused.at(0).at(0).toString(), kPulledOut);
    EXPECT_FALSE(bench.conversation.endedBy());

    // Far beyond the reply time-out, and the wait goes on.
    bench.clock.advance(20 * kReplyTimeout);
    ASSERT_FALSE(bench.ended());

    const qsizetype receivedBefore = bench.controller.received.size();
    bench.session.open(kPort, settings::LineSettings{});
    EXPECT_FALSE(bench.conversation.isPaused());
    EXPECT_EQ(resumed.count(), 1);
    EXPECT_EQ(bench.controller.received.mid(receivedBefore), QList<QByteArray>{"CS1?"})
        << "the reopen did not poll at once";
    ASSERT_TRUE(bench.pump(5));
    EXPECT_EQ(reading.result().value, 1250);
    EXPECT_TRUE(bench.trace.lines.contains(QStringLiteral("paused until the port is open again")));
    EXPECT_TRUE(bench.trace.lines.contains(QStringLiteral("resumed")));
}

TEST(ConversationPause, HoldsTheDeadlineAndStartsTheTimeOutAgainFromTheReopen)
{
    SessionBench bench;
    bench.conversation.setPauseOnLinkLoss(true);
    Task<bool> wait = bench.conversation.until([] { return false; }, 500ms);
    bench.start(wait);
    bench.clock.advance(300ms);
    bench.pullTheAdapter();
    bench.clock.advance(1h);
    // Something the wait looks at changed meanwhile (an answer came): it is looked at again.
    bench.conversation.recheck();
    ASSERT_FALSE(bench.ended()) << "the deadline ran out while the link was away";

    bench.session.open(kPort, settings::LineSettings{});
    bench.clock.advance(499ms);
    EXPECT_FALSE(bench.ended()) << "only the rest of the time-out was left after the reopen";
    bench.clock.advance(1ms);
    ASSERT_TRUE(bench.ended());
    EXPECT_FALSE(wait.result());
}

TEST(ConversationPause, ACancelEndsAPausedWaitAtOnceAndNothingWaitsForTheLinkAfterIt)
{
    SessionBench bench;
    bench.conversation.setPauseOnLinkLoss(true);
    Task<bool> wait = bench.conversation.until([] { return false; }, 10s);
    bench.start(wait);
    bench.pullTheAdapter();
    ASSERT_FALSE(bench.ended());
    bench.conversation.cancel(FailureKind::Interrupted, QStringLiteral("interrupted"));
    ASSERT_TRUE(bench.ended()) << "a paused run could not be cancelled";
    const std::optional<Failure> failure = FailureOf(wait);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), FailureKind::Interrupted);

    // The steps every run ends with wait through a cancel, but not for a port that is closed.
    Task<bool> closing = bench.conversation.untilEvenIfEnded([] { return false; }, 10s);
    bench.start(closing);
    ASSERT_TRUE(bench.ended()) << "the ending steps waited for the link to come back";
    EXPECT_FALSE(closing.result());
    Task<> sent = bench.conversation.send(std::string_view("G1"));
    bench.start(sent);
    ASSERT_TRUE(bench.ended());
    EXPECT_EQ(FailureOf(sent)->kind(), FailureKind::Interrupted);
    EXPECT_TRUE(bench.commands().isEmpty());
}

// A command waits for the reopen whether the link went before the send began or while it was
// letting a poll's reply land; it is sent once, after the reopen.
struct HeldSend {
    const char *name;
    std::function<void(SessionBench &, Task<> &)> startIt; // starts the send and pulls the adapter
};

void PrintTo(const HeldSend &row, std::ostream *out)
{
    *out << row.name;
}

const HeldSend kHeldSends[] = {
    {"SentDuringThePause",
     [](SessionBench &bench, Task<> &send) {
         bench.pullTheAdapter();
         bench.start(send);
     }},
    {"WaitingForAPollsReplyWhenTheAdapterGoes",
     [](SessionBench &bench, Task<> &send) {
         bench.step(); // a poll leaves, its reply due
         bench.start(send);
         ASSERT_FALSE(bench.ended()) << "the command did not wait for the poll's reply";
         bench.pullTheAdapter();
     }},
};

class ConversationPauseSend : public testing::TestWithParam<HeldSend> {};

TEST_P(ConversationPauseSend, WaitsForTheReopenThenSends)
{
    SessionBench bench;
    bench.conversation.setPauseOnLinkLoss(true);
    Task<> send = bench.conversation.send(std::string_view("G1"));
    GetParam().startIt(bench, send);
    bench.clock.advance(1h);
    QCoreApplication::processEvents();
    ASSERT_FALSE(bench.ended()) << "the send ended while the link was away";
    EXPECT_TRUE(bench.commands().isEmpty());

    bench.link.writes.clear();
    bench.session.open(kPort, settings::LineSettings{});
    ASSERT_TRUE(bench.pump(5));
    EXPECT_FALSE(FailureOf(send));
    ASSERT_FALSE(bench.link.writes.empty());
    EXPECT_EQ(bench.link.writes.front(), std::make_pair(QByteArray("G1"), CommandKind::User))
        << "a poll went before the command after the reopen";
    EXPECT_EQ(bench.commands(), QList<QByteArray>{"G1"});
}

INSTANTIATE_TEST_SUITE_P(Sends, ConversationPauseSend, testing::ValuesIn(kHeldSends),
                         [](const testing::TestParamInfo<HeldSend> &info) { return std::string(info.param.name); });

TEST(ConversationPause, ARequestWhoseAnswerWentWithTheLinkAsksAgainAfterTheReopen)
{
    SessionBench bench;
    bench.conversation.setPauseOnLinkLoss(true);
    bench.controller.held = {600, 5, 7000, 12345, 2, 3};
    Task<ScaleParameters> parameters = bench.conversation.requestParameters();
    bench.start(parameters);
    ASSERT_EQ(bench.commands(), QList<QByteArray>{"E"});
    bench.pullTheAdapter();
    bench.clock.advance(1h);
    ASSERT_FALSE(bench.ended());

    bench.session.open(kPort, settings::LineSettings{});
    ASSERT_TRUE(bench.pump(10));
    EXPECT_EQ(parameters.result(), (ScaleParameters{600, 5, 7000, 12345}));
    EXPECT_EQ(bench.commands(), (QList<QByteArray>{"E", "E"}));
}

TEST(ConversationPause, AWriteThatFailsDuringASendStillEndsWithALinkFailure)
{
    SessionBench bench;
    bench.conversation.setPauseOnLinkLoss(true);
    bench.link.writeError = QStringLiteral("write failed");
    Task<> send = bench.conversation.send(std::string_view("G1"));
    bench.start(send);
    ASSERT_TRUE(bench.ended());
    const std::optional<Failure> failure = FailureOf(send);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), FailureKind::LinkFailure);
    EXPECT_EQ(failure->message(), QStringLiteral("write failed"));
    EXPECT_FALSE(bench.conversation.isPaused());
}

// A front end that gives up on the adapter's return ends the pause as the failed link would
// have ended the waits.
struct GivingUp {
    const char *name;
    std::function<void(session::Conversation &)> giveUp;
    QString message;
};

void PrintTo(const GivingUp &row, std::ostream *out)
{
    *out << row.name;
}

const GivingUp kGivingUp[] = {
    {"EndPause",
     [](session::Conversation &conversation) {
         conversation.endPause(QStringLiteral("the adapter did not come back"));
     },
     QStringLiteral("the adapter did not come back")},
    {"ThePauseTurnedOff", [](session::Conversation &conversation) { conversation.setPauseOnLinkLoss(false); },
     kPulledOut},
};

class ConversationPauseEnded : public testing::TestWithParam<GivingUp> {};

TEST_P(ConversationPauseEnded, EndsTheWaitAndEveryLaterOneWithALinkFailure)
{
    SessionBench bench;
    bench.conversation.setPauseOnLinkLoss(true);
    QSignalSpy resumed(&bench.conversation, &session::Conversation::resumed);
    Task<bool> wait = bench.conversation.until([] { return false; }, 10s);
    bench.start(wait);
    bench.pullTheAdapter();
    ASSERT_FALSE(bench.ended());
    GetParam().giveUp(bench.conversation);
    ASSERT_TRUE(bench.ended());
    std::optional<Failure> failure = FailureOf(wait);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), FailureKind::LinkFailure);
    EXPECT_EQ(failure->message(), GetParam().message);
    EXPECT_FALSE(bench.conversation.isPaused());

    // The end holds: a reopen resumes nothing, and the next wait ends at once.
    bench.session.open(kPort, settings::LineSettings{});
    EXPECT_EQ(resumed.count(), 0);
    Task<Reading> reading = bench.conversation.nextReading(bench.clock.now());
    bench.start(reading);
    ASSERT_TRUE(bench.ended());
    failure = FailureOf(reading);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message(), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(GivingUp, ConversationPauseEnded, testing::ValuesIn(kGivingUp),
                         [](const testing::TestParamInfo<GivingUp> &info) { return std::string(info.param.name); });

TEST(ConversationPause, EndPauseDoesNothingWhileTheLinkHolds)
{
    SessionBench bench;
    bench.conversation.setPauseOnLinkLoss(true);
    bench.conversation.endPause(QStringLiteral("given up"));
    EXPECT_FALSE(bench.conversation.endedBy());
    Task<std::int32_t> count = bench.conversation.requestCount();
    ASSERT_TRUE(bench.drive(count, 10));
    EXPECT_EQ(count.result(), 0);
}

} // namespace
