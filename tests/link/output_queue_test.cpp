/*
 * Checks how OutputQueue orders commands, limits their bytes and drops polls, with no real port
 * behind it. A command goes through three calls: push() queues it, startNext() hands it out and
 * makes it current, finishCurrent() marks it as gone. Until that last call startNext() gives
 * nothing, and the command's bytes still count in pendingBytes(). Each test builds its own queue,
 * so no state passes between them.
 */
#include "link/output_queue.h"

#include <QTest>

using tarvik::link::CommandKind;
using tarvik::link::OutputQueue;

namespace {

// Hands every command to the "port" and drains it at once, collecting what went out.
QByteArray drainAll(OutputQueue &queue)
{
    QByteArray sent;
    while (const auto next = queue.startNext()) {
        sent += *next;
        // Without this the next startNext() would give nothing and the loop would stop after one
        // command. For the same reason a caller must finish a command already under way before it
        // calls drainAll().
        queue.finishCurrent();
    }
    return sent;
}

} // namespace

class OutputQueueTest : public QObject {
    Q_OBJECT
private slots:
    void commandsLeaveWholeInOrder()
    {
        OutputQueue queue;
        QVERIFY(queue.push("G1", CommandKind::User));
        QVERIFY(queue.push("CS1?", CommandKind::Poll));
        QVERIFY(queue.push("E", CommandKind::User));
        QCOMPARE(queue.startNext().value_or("<none>"), QByteArray("G1"));
        QVERIFY(!queue.startNext()); // one at a time: "G1" has not drained
        queue.finishCurrent();
        QCOMPARE(drainAll(queue), QByteArray("CS1?E"));
        QCOMPARE(queue.pendingBytes(), 0);
    }

    void discardDropsOnlyWaitingPolls()
    {
        OutputQueue queue;
        queue.push("CS1?", CommandKind::Poll);
        queue.push("G2", CommandKind::User);
        queue.push("CS1?", CommandKind::Poll);
        queue.push("T1", CommandKind::User);
        queue.push("CS1?", CommandKind::Poll);
        QCOMPARE(queue.startNext().value_or("<none>"), QByteArray("CS1?")); // under way: it finishes

        queue.dropWaitingPolls();
        QCOMPARE(queue.waitingCount(), 2);
        // The poll under way still counts: 4 bytes of "CS1?" plus "G2" and "T1" at 2 each, 8 in
        // all, while waitingCount() leaves it out and says 2.
        QCOMPARE(queue.pendingBytes(), 4 + 2 + 2);
        queue.finishCurrent();
        QCOMPARE(drainAll(queue), QByteArray("G2T1"));
    }

    void capacityCountsTheCommandUnderWay()
    {
        OutputQueue queue;
        const QByteArray half(OutputQueue::kCapacity / 2, 'x');
        QVERIFY(queue.push(half, CommandKind::User));
        QVERIFY(queue.startNext());
        QVERIFY(queue.push(half, CommandKind::User)); // exactly full
        QVERIFY(!queue.push("E", CommandKind::User));
        QCOMPARE(queue.pendingBytes(), OutputQueue::kCapacity);
        QCOMPARE(queue.waitingCount(), 1);

        queue.finishCurrent(); // the first half has left: room again
        QVERIFY(queue.push("E", CommandKind::User));
    }

    void refusedCommandLeavesTheQueueAsItWas()
    {
        OutputQueue queue;
        // Leaves 3 bytes free: the 4 of "CS1?" do not fit, the 2 of "G1" do, so the refusal in
        // between must have taken no room.
        QVERIFY(queue.push(QByteArray(OutputQueue::kCapacity - 3, 'x'), CommandKind::Poll));
        QVERIFY(!queue.push("CS1?", CommandKind::Poll));
        QVERIFY(queue.push("G1", CommandKind::User));
        QCOMPARE(queue.waitingCount(), 2);
    }

    void droppedPollsFreeTheirRoom()
    {
        OutputQueue queue;
        // Fills the queue with four-byte polls, none of them started, so dropWaitingPolls() can
        // bring the pending bytes down to 0.
        for (int i = 0; i < OutputQueue::kCapacity / 4; ++i)
            QVERIFY(queue.push("CS1?", CommandKind::Poll));
        QVERIFY(!queue.push("G1", CommandKind::User));
        queue.dropWaitingPolls();
        QCOMPARE(queue.pendingBytes(), 0);
        QVERIFY(queue.push("G1", CommandKind::User));
    }

    void oversizedCommandIsRefused()
    {
        OutputQueue queue;
        QVERIFY(!queue.push(QByteArray(OutputQueue::kCapacity + 1, 'x'), CommandKind::User));
        QCOMPARE(queue.pendingBytes(), 0);
    }

    void emptyCommandQueuesNothing()
    {
        OutputQueue queue;
        // An empty command is accepted, not refused, yet leaves nothing for startNext() to hand
        // out.
        QVERIFY(queue.push(QByteArray(), CommandKind::User));
        QVERIFY(!queue.startNext());
    }

    void clearForgetsEverything()
    {
        OutputQueue queue;
        queue.push("G1", CommandKind::User);
        queue.push("T1", CommandKind::User);
        QVERIFY(queue.startNext());
        queue.clear();
        QVERIFY(!queue.hasCurrent());
        QCOMPARE(queue.pendingBytes(), 0);
        QVERIFY(!queue.startNext());
    }
};

QTEST_GUILESS_MAIN(OutputQueueTest)
#include "output_queue_test.moc"
