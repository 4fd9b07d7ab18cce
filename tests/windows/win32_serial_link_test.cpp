// The Win32 serial link against the simulator through a real COM port: under wine, a port mapped
// to tarvik-sim's pseudo-terminal by with_simulator_port, which also starts the simulator (weight
// mode, a load of 1234 g). The port's name comes in TARVIK_TEST_PORT.
#include "link/win32_serial_link.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <cstdlib>
#include <functional>

using namespace tarvik;

namespace {

// The controller's answers in weight mode with 1234 g on the platform and the simulator's
// default parameters.
const QByteArray kWeightReply = QByteArray::fromHex("572b0004d20d0a");
// The simulator's answer to RC, 6 bytes; the tests below compare it byte for byte.
const QByteArray kCounterReply = QByteArray::fromHex("430000000d0a");
// The answer to E, 11 bytes.
const QByteArray kParametersReply = QByteArray::fromHex("450bb800011f403a980d0a");

// The one Qt application, built at the first call and shared by all the tests. Its arguments are
// static because QCoreApplication keeps references to argc and argv for as long as it lives.
QCoreApplication &Application()
{
    static int argc = 1;
    static char name[] = "win32_serial_link_tests";
    static char *argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
    return application;
}

// The port under test; COM5 when the variable is not set.
QString TestPort()
{
    const char *port = std::getenv("TARVIK_TEST_PORT");
    return QString::fromLocal8Bit(port != nullptr ? port : "COM5");
}

// Runs the event loop until done() or the time is up; returns done().
bool WaitFor(const std::function<bool()> &done, int milliseconds = 3000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Asked once more after the loop, so a condition met during the last round of events still
    // counts when the time has run out.
    return done();
}

// Lets events run for the whole time, since the condition never holds; used before checking that
// nothing more has come.
void Settle(int milliseconds)
{
    WaitFor([] { return false; }, milliseconds);
}

class Win32SerialLinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Application();
        // Connected before the port opens, so no notification is missed. Without a context object
        // the slot runs directly in the thread that emits, which is what makes the thread check
        // below meaningful.
        QObject::connect(&m_link, &SerialLink::rxChar, [this](qint64 count) {
            // Once false it stays false: a single notification from another thread is enough to
            // fail the test.
            m_notifiedOnMainThread = m_notifiedOnMainThread && QThread::currentThread() == Application().thread();
            ++m_notifications;
            // With reading off, the bytes stay in the link, where bytesAvailable() and
            // discardInput() can be tested.
            if (m_reading)
                m_received += m_link.read(count);
        });
        m_link.open(TestPort(), LineSettings{9600});
    }

    Win32SerialLink m_link;
    QByteArray m_received;
    int m_notifications = 0;
    bool m_reading = true;
    bool m_notifiedOnMainThread = true;
};

TEST_F(Win32SerialLinkTest, CommandsLeaveWholeAndInOrderAndTheAnswersArriveOnTheMainThread)
{
    ASSERT_TRUE(m_link.isOpen());
    m_link.write("CS1?", CommandKind::Poll);
    m_link.write("RC", CommandKind::User);
    m_link.write("E", CommandKind::User);
    const QByteArray expected = kWeightReply + kCounterReply + kParametersReply;
    // Waits for 7 + 6 + 11 = 24 bytes. Waiting for "at least" lets a surplus end the wait too, and
    // the comparison then shows it.
    EXPECT_TRUE(WaitFor([&] { return m_received.size() >= expected.size(); }));
    EXPECT_EQ(m_received.toHex(' '), expected.toHex(' '));
    // The thread flag starts out true, so it proves something only if a notification came.
    EXPECT_GE(m_notifications, 1);
    EXPECT_TRUE(m_notifiedOnMainThread);
}

TEST_F(Win32SerialLinkTest, DiscardingOutputDropsOnlyThePollsThatWait)
{
    m_link.write("RC", CommandKind::User);
    m_link.write("CS1?", CommandKind::Poll);
    m_link.write("CS1?", CommandKind::Poll);
    m_link.write("E", CommandKind::User);
    m_link.discardOutput();
    const QByteArray expected = kCounterReply + kParametersReply;
    EXPECT_TRUE(WaitFor([&] { return m_received.size() >= expected.size(); }));
    // The wait above can end at 17 bytes; this gives the answer to a poll that was not dropped
    // time to show up.
    Settle(500);
    EXPECT_EQ(m_received.toHex(' '), expected.toHex(' '));
}

TEST_F(Win32SerialLinkTest, DiscardingInputDropsWhatArrivedUnread)
{
    m_reading = false;
    m_link.write("CS1?", CommandKind::Poll);
    // Waits for the whole 7-byte reply, because bytes still on their way would arrive after the
    // discard and spoil the zero count.
    EXPECT_TRUE(WaitFor([&] { return m_link.bytesAvailable() == kWeightReply.size(); }));
    m_link.discardInput();
    EXPECT_EQ(m_link.bytesAvailable(), 0);
    EXPECT_TRUE(m_link.read(100).isEmpty());
}

TEST_F(Win32SerialLinkTest, AReceiverThatReadsPartHearsAgainForTheRest)
{
    m_reading = false;
    // Takes over from the fixture's reader, which is switched off. At 3 bytes a call, the 7-byte
    // reply needs three notifications: 3, 3 and 1.
    QObject::connect(&m_link, &SerialLink::rxChar, [this] { m_received += m_link.read(3); });
    m_link.write("CS1?", CommandKind::Poll);
    EXPECT_TRUE(WaitFor([&] { return m_received.size() >= kWeightReply.size(); }));
    EXPECT_EQ(m_received.toHex(' '), kWeightReply.toHex(' '));
}

TEST_F(Win32SerialLinkTest, NothingIsHeardAfterTheClose)
{
    m_link.write("CS1?", CommandKind::Poll);
    m_link.close();
    // Counted after the close, so a notification that was still queued and gets delivered during
    // the wait would raise the number.
    const int before = m_notifications;
    Settle(500);
    EXPECT_EQ(m_notifications, before);
    EXPECT_FALSE(m_link.isOpen());
    EXPECT_EQ(m_link.bytesAvailable(), 0);
    try {
        m_link.write("CS1?", CommandKind::Poll);
        FAIL() << "a closed link took a command";
    } catch (const LinkError &error) {
        EXPECT_STREQ(error.what(), "The serial port is not open.");
    }
}

TEST_F(Win32SerialLinkTest, AFullOutputQueueRefusesTheCommand)
{
    try {
        // One command too large by itself, so the outcome does not hang on how fast earlier ones
        // leave.
        m_link.write(QByteArray(2049, 'x'), CommandKind::User);
        FAIL() << "the queue took more than it holds";
    } catch (const LinkError &error) {
        EXPECT_STREQ(error.what(), "Output buffer is full. Please check comm status.");
    }
}

TEST_F(Win32SerialLinkTest, TheOpenPortCanBeOpenedAgainAfterItsClose)
{
    m_link.close();
    m_link.open(TestPort(), LineSettings{9600});
    // The fixture's connection belongs to the link object, not to the open port, so it still
    // collects the answer.
    m_link.write("RC", CommandKind::User);
    EXPECT_TRUE(WaitFor([&] { return m_received.size() >= kCounterReply.size(); }));
    EXPECT_EQ(m_received.toHex(' '), kCounterReply.toHex(' '));
}

// Uses no fixture, whose SetUp would open the real port first.
TEST(Win32SerialLinkNames, AMissingPortIsNamedInTheProbeAndTheOpen)
{
    Application();
    Win32SerialLink link;
    const PortProbe probe = link.probe("COM29");
    EXPECT_FALSE(probe.free);
    EXPECT_EQ(probe.cause, "COM29 does not exist");
    try {
        link.open("COM29", LineSettings{});
        FAIL() << "opened a missing port";
    } catch (const LinkError &error) {
        EXPECT_STREQ(error.what(), "Specified device not found (COM29).");
    }
    // A failed open must leave the link closed.
    EXPECT_FALSE(link.isOpen());
}

} // namespace
