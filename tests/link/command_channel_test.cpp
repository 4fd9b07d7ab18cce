/*
 * Checks how CommandChannel shares one serial link between user commands and a repeating poll
 * timer. A command stops the timer, discards input and output, writes, and starts the timer again;
 * a poll only writes, and only while the link is open. A failed command throws to its caller, a
 * failed poll is reported by a signal, and both leave the timer stopped. The fake link records its
 * calls in order and can be told to fail those that start with a given text.
 */
#include "fake_serial_link.h"
#include "link/command_channel.h"

#include <QSignalSpy>
#include <QTest>

using tarvik::FakeSerialLink;
using tarvik::link::CommandChannel;
using tarvik::link::LinkError;

class CommandChannelTest : public QObject {
    Q_OBJECT
private slots:
    void sendStopsTimerDiscardsWritesAndRestarts()
    {
        FakeSerialLink link;
        link.setOpen(true);
        // Makes the recorded writes carry their kind, as in "write user G2" or "write poll CS1?",
        // so a command and a poll can be told apart.
        link.recordWriteKinds = true;
        CommandChannel channel(link);
        channel.startPolling();
        QStringList pollingAtCall;
        // The timer's state is read inside each link call. Looking after SendCommand() returns
        // would show only the restarted timer and miss that it stood still meanwhile.
        link.setOnCall([&](const QString &call) {
            pollingAtCall << call + (channel.isPolling() ? " (timer running)" : " (timer stopped)");
        });

        channel.SendCommand("G2");

        QCOMPARE(pollingAtCall, (QStringList{"discardInput (timer stopped)", "discardOutput (timer stopped)",
                                             "write user G2 (timer stopped)"}));
        QVERIFY(channel.isPolling());
        QCOMPARE(channel.pollTimer().interval(), CommandChannel::kPollIntervalMs);
    }

    // Polling was never started here, so the timer runs only because a successful send starts it
    // and does not merely restore its earlier state.
    void sendStartsPollingEvenWhenItWasStopped()
    {
        FakeSerialLink link;
        link.setOpen(true);
        link.recordWriteKinds = true;
        CommandChannel channel(link);
        channel.SendCommand("E");
        QVERIFY(channel.isPolling());
    }

    void pollWritesOnlyWhileOpen_data()
    {
        QTest::addColumn<bool>("open");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("open") << true << QStringList{"write poll CS1?"};
        QTest::newRow("closed") << false << QStringList{};
    }

    void pollWritesOnlyWhileOpen()
    {
        QFETCH(bool, open);
        QFETCH(QStringList, calls);
        FakeSerialLink link;
        link.setOpen(open);
        link.recordWriteKinds = true;
        CommandChannel channel(link);
        QSignalSpy ticks(&channel.pollTimer(), &QTimer::timeout);
        channel.startPolling();

        // Waits for a real tick, which the closed case needs too: an empty list before the timer
        // fired would prove nothing. The timer runs on afterwards even though the link is closed.
        QVERIFY(ticks.wait(3000));
        QCOMPARE(link.operations, calls); // a poll discards nothing
        QVERIFY(channel.isPolling());
    }

    void pollNowWritesAtOnceAndKeepsTheTimersState_data()
    {
        QTest::addColumn<bool>("polling");
        QTest::addColumn<bool>("failing");
        QTest::newRow("polling") << true << false;
        QTest::newRow("not polling") << false << false;
        QTest::newRow("failing poll") << true << true;
    }

    void pollNowWritesAtOnceAndKeepsTheTimersState()
    {
        QFETCH(bool, polling);
        QFETCH(bool, failing);
        FakeSerialLink link;
        link.setOpen(true);
        link.recordWriteKinds = true;
        CommandChannel channel(link);
        int before = 0;
        if (polling) {
            channel.startPolling();
            // Lets most of the interval pass first. Just after a start the remaining time is
            // already near its maximum, and a restart could not be told from no restart.
            QTRY_VERIFY_WITH_TIMEOUT(channel.pollTimer().remainingTime() < 200, 3000);
            before = channel.pollTimer().remainingTime();
        }
        if (failing)
            link.failCallsStartingWith(QStringLiteral("write poll"),
                                       QStringLiteral("The serial port is not open."));
        QSignalSpy failures(&channel, &CommandChannel::pollFailed);

        // The call is not guarded, as a failing poll emits pollFailed instead of throwing the way
        // SendCommand() does.
        channel.pollNow();

        QCOMPARE(link.operations, QStringList{"write poll CS1?"}); // a poll discards nothing
        QCOMPARE(failures.count(), failing ? 1 : 0);
        // A running timer starts again, so the rhythm goes on from this poll; a failed one stops.
        QCOMPARE(channel.isPolling(), polling && !failing);
        // Asked only of a running timer, because a stopped QTimer reports -1 as its remaining
        // time.
        if (channel.isPolling())
            QVERIFY(channel.pollTimer().remainingTime() > before);
    }

    void sendRestartsTheInterval()
    {
        FakeSerialLink link;
        link.setOpen(true);
        link.recordWriteKinds = true;
        CommandChannel channel(link);
        channel.startPolling();
        QTRY_VERIFY_WITH_TIMEOUT(channel.pollTimer().remainingTime() < 200, 3000);
        const int before = channel.pollTimer().remainingTime();

        channel.SendCommand("G1");

        const int after = channel.pollTimer().remainingTime();
        // With 150 ms left before the send, for example, anything above 150 and up to the full
        // interval shows that the timer was started anew.
        QVERIFY2(after > before,
                 qPrintable(QStringLiteral("%1 ms left before, %2 after").arg(before).arg(after)));
        QVERIFY(after <= CommandChannel::kPollIntervalMs);
    }

    // Each row names the step that fails and the calls expected up to it. The failing call is
    // itself recorded, so it stands last in its list.
    void failedSendLeavesTimerStopped_data()
    {
        QTest::addColumn<QString>("failingCall");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("discard input") << "discardInput" << QStringList{"discardInput"};
        QTest::newRow("discard output") << "discardOutput" << QStringList{"discardInput", "discardOutput"};
        QTest::newRow("write") << "write" << QStringList{"discardInput", "discardOutput", "write user T1"};
    }

    void failedSendLeavesTimerStopped()
    {
        QFETCH(QString, failingCall);
        QFETCH(QStringList, calls);
        FakeSerialLink link;
        link.setOpen(true);
        link.recordWriteKinds = true;
        CommandChannel channel(link);
        channel.startPolling();
        link.failCallsStartingWith(failingCall,
                                   QStringLiteral("Output buffer is full. Please check comm status."));

        // The error leaves SendCommand() before the timer is started again, so the caller decides
        // what happens next and polling stays off until something starts it.
        QVERIFY_THROWS_EXCEPTION(LinkError, channel.SendCommand("T1"));

        QCOMPARE(link.operations, calls); // the steps after the failing one do not run
        QVERIFY(!channel.isPolling());
    }

    void failedPollStopsTimerAndIsReportedOnce()
    {
        FakeSerialLink link;
        link.setOpen(true);
        link.recordWriteKinds = true;
        CommandChannel channel(link);
        // Only polls match this beginning; a user command on the same link would still succeed.
        link.failCallsStartingWith(QStringLiteral("write poll"),
                                   QStringLiteral("The serial port is not open."));
        QSignalSpy failures(&channel, &CommandChannel::pollFailed);
        channel.startPolling();

        QVERIFY(failures.wait(3000));
        QCOMPARE(failures.first().first().toString(), QStringLiteral("The serial port is not open."));
        QVERIFY(!channel.isPolling());
        // One full interval and a little more: a timer still running would have fired again by
        // then and raised the count to 2.
        QTest::qWait(CommandChannel::kPollIntervalMs + 100);
        QCOMPARE(failures.count(), 1);
        QCOMPARE(link.operations, QStringList{"write poll CS1?"});
    }
};

// No widgets are used, so an application object without a GUI is enough. It still provides the
// event loop that the timer needs.
QTEST_GUILESS_MAIN(CommandChannelTest)
#include "command_channel_test.moc"
