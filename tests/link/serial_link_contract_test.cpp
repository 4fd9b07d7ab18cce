// What every serial link of the program promises, run against the real link of the platform
// (QtSerialLink on Linux, Win32SerialLink on Windows, under wine) with tarvik-sim on the other end
// of the line. The simulator runs in weight mode with 1234 g on the platform, started by the
// link_simulator fixture in the folder given as --simulator <folder>: its device is the link "port" there
// (on Windows the wine COM port COM5 mapped to it), lines appended to "console" reach its console,
// its answers land in "answers" and its traffic log in "log". Every case leaves the simulator as it
// found it.
#include "link/native_serial_link.h"
#include "link_error_text.h"
#include "protocol/frames.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <functional>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#endif

using namespace tarvik;
using namespace tarvik::link;
using namespace tarvik::protocol;
using namespace tarvik::settings;
using tarvik::test::linkErrorText;

namespace {

// The controller's answers in weight mode with 1234 g on the platform and the simulator's
// default parameters; "G2" switches to the ADC frame (zero 8000 + 1234 g x 5 counts).
const QByteArray kWeightReply = QByteArray::fromHex("572b0004d20d0a");
const QByteArray kAdcReply = QByteArray::fromHex("53312b375a");
const QByteArray kCounterReply = QByteArray::fromHex("430000000d0a");
const QByteArray kParametersReply = QByteArray::fromHex("450bb800011f403a980d0a");

const LineSettings k9600{9600, Parity::None, DataBits::Eight, StopBits::One};
constexpr int kDeadlineMs = 10000;

// A file of the simulator's folder as this program reaches it: wine shows the root as drive Z:.
QString simulatorFile(const char *name)
{
    const QStringList arguments = QCoreApplication::arguments();
    const qsizetype at = arguments.indexOf(QStringLiteral("--simulator"));
    const QString path =
        (at >= 0 ? arguments.value(at + 1) : QString()) + QLatin1Char('/') + QLatin1String(name);
#ifdef _WIN32
    return QStringLiteral("Z:") + path;
#else
    return path;
#endif
}

QString simulatorPort()
{
#ifdef _WIN32
    return QStringLiteral("COM5");
#else
    return simulatorFile("port");
#endif
}

// A port that does not exist, named as a user of the platform would name it.
QString missingPort()
{
#ifdef _WIN32
    return QStringLiteral("COM29");
#else
    return QStringLiteral("/dev/tarvik-no-such-device");
#endif
}

// CPU time this process has used, user and system, in milliseconds.
qint64 cpuTimeMs()
{
#ifdef _WIN32
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    const auto ticks = [](const FILETIME &time) {
        return (qint64(time.dwHighDateTime) << 32 | time.dwLowDateTime) / 10000;
    };
    return ticks(kernel) + ticks(user);
#else
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
#endif
}

// Runs the event loop until done() or the deadline; returns done().
bool waitFor(const std::function<bool()> &done, int milliseconds = kDeadlineMs)
{
    // The loop sleeps until an event or the next tick: a loop of processEvents() would spin, and
    // the idle-CPU checks would measure the test instead of the link.
    QElapsedTimer timer;
    timer.start();
    QEventLoop loop;
    // Over 20 ms, so that Qt on Windows makes it a window timer: a shorter one is a multimedia
    // timer, and wine's thread for those ends with the last one, killing a process that exits then.
    QTimer tick;
    tick.setInterval(25);
    QObject::connect(&tick, &QTimer::timeout, &loop, &QEventLoop::quit);
    tick.start();
    while (!done() && timer.elapsed() < milliseconds)
        loop.exec();
    return done();
}

// Runs the event loop for a quiet period in which nothing may happen. A slow machine makes such a
// period less searching, never a passing link fail.
void runEventsFor(int milliseconds)
{
    waitFor([] { return false; }, milliseconds);
}

QByteArray repeated(const QByteArray &bytes, int times)
{
    QByteArray all;
    for (int i = 0; i < times; ++i)
        all += bytes;
    return all;
}

QByteArray fileContent(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The simulator's console and traffic log.
class Simulator {
public:
    // Carries out one console command and returns the simulator's answer.
    QByteArray tell(const QByteArray &command)
    {
        const qsizetype answered = answers().size();
        QFile console(simulatorFile("console"));
        if (!console.open(QIODevice::Append) || console.write(command + '\n') != command.size() + 1)
            return "<console not writable>";
        console.close();
        QList<QByteArray> lines;
        waitFor([&] { return (lines = answers()).size() > answered; });
        return lines.size() > answered ? lines.at(answered) : QByteArray("<no answer>");
    }

    qint64 logSize() const { return fileContent(simulatorFile("log")).size(); }

    // The bytes the simulator's log shows it sent after the log had `from` bytes: garbage and
    // replies, in order; `replies` counts the replies among them.
    QByteArray sentAfter(qint64 from, int *replies) const
    {
        QByteArray sent;
        *replies = 0;
        const QByteArray log = fileContent(simulatorFile("log")).mid(from);
        for (const QByteArray &line : log.left(log.lastIndexOf('\n') + 1).split('\n')) {
            // "14:03:07.412 send 57 2B ..."
            const QList<QByteArray> words = line.split(' ');
            if (words.size() < 3 || (words.at(1) != "send" && words.at(1) != "garbage"))
                continue;
            if (words.at(1) == "send")
                ++*replies;
            for (qsizetype i = 2; i < words.size(); ++i)
                sent += QByteArray::fromHex(words.at(i));
        }
        return sent;
    }

private:
    // The answers to console commands, the device line before them left out.
    static QList<QByteArray> answers()
    {
        const QByteArray content = fileContent(simulatorFile("answers"));
        QList<QByteArray> lines = content.left(content.lastIndexOf('\n')).split('\n');
        return lines.mid(1);
    }
};

// Listens to a link as the window does, taking take(count) bytes on each notification, and keeps
// what every notification must hold: it comes on the main thread and carries the count of bytes
// then waiting.
class Receiver {
public:
    explicit Receiver(SerialLink &link) : m_link(link)
    {
        QObject::connect(&link, &SerialLink::rxChar, [this](qint64 count) {
            ++notifications;
            onMainThread = onMainThread && QThread::currentThread() == QCoreApplication::instance()->thread();
            countsWereWaiting = countsWereWaiting && count >= 1 && count == m_link.bytesAvailable();
            mostWaiting = std::max(mostWaiting, count);
            if (onNotification)
                onNotification(count);
            else
                received += m_link.read(take(count));
        });
    }

    QByteArray received;
    int notifications = 0;
    bool onMainThread = true;
    bool countsWereWaiting = true;
    qint64 mostWaiting = 0;
    std::function<qint64(qint64)> take = [](qint64 count) { return count; };
    // Replaces the taking altogether.
    std::function<void(qint64)> onNotification;

private:
    SerialLink &m_link;
};

class SerialLinkContract : public ::testing::Test {
protected:
    void SetUp() override
    {
        QObject::connect(&m_link, &SerialLink::failed,
                         [this](const QString &message) { m_failures << message; });
        m_link.open(simulatorPort(), k9600);
    }

    void TearDown() override
    {
        m_link.close();
        EXPECT_TRUE(m_receiver.onMainThread);
        EXPECT_TRUE(m_receiver.countsWereWaiting);
        if (m_hungUp)
            m_simulator.tell("restart");
        for (const char *command : {"fault none", "mode weight"})
            m_simulator.tell(command);
    }

    bool receivedAtLeast(qsizetype size, int milliseconds = kDeadlineMs)
    {
        return waitFor([&] { return m_receiver.received.size() >= size; }, milliseconds);
    }

    Simulator m_simulator;
    NativeSerialLink m_link;
    Receiver m_receiver{m_link};
    QStringList m_failures;
    bool m_hungUp = false;
};

QByteArray calibrationFrame(std::int32_t swing, std::int32_t zero)
{
    const Bytes frame = BuildCalibrationFrame(swing, zero);
    return QByteArray(reinterpret_cast<const char *>(frame.data()), static_cast<qsizetype>(frame.size()));
}

// The order shows in the answers: "G2"/"G1" switch the kind of reading, and the binary "QR" frame
// is stored only when it arrived whole, which the "E" after it shows.
TEST_F(SerialLinkContract, CommandsLeaveWholeAndInOrderAndTheAnswersAreAnnouncedOnTheMainThread)
{
    ASSERT_TRUE(m_link.isOpen());
    m_link.write("CS1?", CommandKind::Poll);
    m_link.write("G2", CommandKind::User);
    m_link.write("CS1?", CommandKind::Poll);
    m_link.write("RC", CommandKind::User);
    m_link.write("G1", CommandKind::User);
    m_link.write(calibrationFrame(15000, 7990), CommandKind::User);
    m_link.write("E", CommandKind::User);
    m_link.write("CS1?", CommandKind::Poll);
    m_link.write(calibrationFrame(15000, 8000), CommandKind::User); // the simulator's own again
    m_link.write("E", CommandKind::User);

    const QByteArray expected = kWeightReply + kAdcReply + kCounterReply +
                                QByteArray::fromHex("450bb800011f363a980d0a") + // zero 7990 stored
                                kWeightReply + kParametersReply;
    EXPECT_TRUE(receivedAtLeast(expected.size()));
    EXPECT_EQ(m_receiver.received.toHex(' '), expected.toHex(' '));
    EXPECT_GE(m_receiver.notifications, 1);
    EXPECT_TRUE(m_failures.isEmpty());
}

TEST_F(SerialLinkContract, OpeningAPortWithoutModemLinesRaisesNoFailureAndCloseCanBeRepeated)
{
    EXPECT_TRUE(m_link.isOpen()); // a pseudo-terminal refuses DTR and RTS; it is a port all the same
    runEventsFor(100);
    EXPECT_TRUE(m_failures.isEmpty());
    EXPECT_TRUE(m_link.isOpen());
    m_link.close();
    EXPECT_FALSE(m_link.isOpen());
    m_link.close();
    EXPECT_FALSE(m_link.isOpen());
}

TEST_F(SerialLinkContract, DiscardingInputDropsWhatWaitsAndReceptionGoesOn)
{
    m_receiver.take = [](qint64) { return 0; };
    m_link.write("CS1?", CommandKind::Poll);
    EXPECT_TRUE(waitFor([&] { return m_link.bytesAvailable() == kWeightReply.size(); }));

    m_link.discardInput();

    EXPECT_EQ(m_link.bytesAvailable(), 0);
    EXPECT_TRUE(m_link.read(100).isEmpty());
    m_receiver.take = [](qint64 count) { return count; };
    m_link.write("RC", CommandKind::User);
    EXPECT_TRUE(receivedAtLeast(kCounterReply.size()));
    EXPECT_EQ(m_receiver.received.toHex(' '), kCounterReply.toHex(' '));
}

TEST_F(SerialLinkContract, DiscardingOutputDropsOnlyThePollsThatWait)
{
    // Each row writes its commands in order (u = the next user command, p = a poll), discards
    // pending output at once, then writes "RC" as a mark: all before it has come when its answer has.
    const struct {
        const char *order;
        QList<QByteArray> users;
        QByteArray arrives;
    } rows[] = {
        {"upup", {"E", "E"}, kParametersReply + kParametersReply}, // a user command under way
        {"pup", {"E"}, kWeightReply + kParametersReply},           // the poll under way finishes
        {"ppp", {}, kWeightReply},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.order);
        // The mark of the row before may still be under way after its answer: the first command of
        // this row would then wait, and be dropped though the row means it to be under way.
        ASSERT_TRUE(waitFor([&] { return m_link.pendingOutputBytes() == 0; }));
        m_receiver.received.clear();
        QList<QByteArray> users = row.users;
        for (const char *kind = row.order; *kind != '\0'; ++kind) {
            if (*kind == 'u')
                m_link.write(users.takeFirst(), CommandKind::User);
            else
                m_link.write("CS1?", CommandKind::Poll);
        }

        m_link.discardOutput();
        m_link.write("RC", CommandKind::User);

        const QByteArray expected = row.arrives + kCounterReply;
        EXPECT_TRUE(receivedAtLeast(expected.size()));
        EXPECT_EQ(m_receiver.received.toHex(' '), expected.toHex(' '));
    }
}

// A link whose driver holds output back at will, as a real port at a low speed does; it counts how
// often the link asked.
class HeldBackLink : public NativeSerialLink {
public:
    qint64 m_unsent = 0;
    mutable int m_asked = 0;

protected:
    qint64 unsentOutputBytes() const override
    {
        ++m_asked;
        return m_unsent;
    }
};

TEST_F(SerialLinkContract, ACommandWaitsUntilTheDriverHasSentThePreviousOne)
{
    m_link.close();
    HeldBackLink link;
    Receiver receiver(link);
    link.open(simulatorPort(), k9600);
    link.m_unsent = 2; // "RC" is still on its way down the line
    link.write("RC", CommandKind::User);
    link.write("CS1?", CommandKind::Poll);
    link.write("E", CommandKind::User);

    EXPECT_TRUE(
        waitFor([&] { return receiver.received.size() >= kCounterReply.size() && link.m_asked >= 20; }));
    EXPECT_EQ(receiver.received.toHex(' '), kCounterReply.toHex(' ')); // nothing followed while held

    link.discardOutput(); // the poll has not begun: dropped
    link.m_unsent = 0;
    link.write("RC", CommandKind::User);

    const QByteArray expected = kCounterReply + kParametersReply + kCounterReply;
    EXPECT_TRUE(waitFor([&] { return receiver.received.size() >= expected.size(); }));
    EXPECT_EQ(receiver.received.toHex(' '), expected.toHex(' '));
    EXPECT_TRUE(receiver.onMainThread);
    EXPECT_TRUE(receiver.countsWereWaiting);
}

TEST_F(SerialLinkContract, AReceiverThatReadsPartHearsAgainForTheRest)
{
    m_receiver.take = [](qint64) { return 3; };
    m_link.write("E", CommandKind::User);
    EXPECT_TRUE(receivedAtLeast(kParametersReply.size()));
    EXPECT_EQ(m_receiver.received.toHex(' '), kParametersReply.toHex(' '));
}

// The window reads at most 100 bytes a notification: what it leaves is announced again until it
// has taken everything, one notification for each 100 bytes.
TEST_F(SerialLinkContract, BytesLeftUnreadAreAnnouncedAgainUntilTaken)
{
    m_receiver.take = [](qint64) { return 0; };
    for (int i = 0; i < 30; ++i)
        m_link.write("E", CommandKind::User);
    const QByteArray waiting = repeated(kParametersReply, 30);
    EXPECT_TRUE(waitFor([&] { return m_link.bytesAvailable() == waiting.size(); }));
    m_receiver.take = [](qint64 count) { return std::min<qint64>(count, 100); };
    m_receiver.notifications = 0;

    m_link.write("RC", CommandKind::User); // its answer announces everything that waits

    const QByteArray expected = waiting + kCounterReply;
    EXPECT_TRUE(receivedAtLeast(expected.size()));
    EXPECT_EQ(m_receiver.received.toHex(' '), expected.toHex(' '));
    EXPECT_EQ(m_receiver.notifications, (expected.size() + 99) / 100);
}

TEST_F(SerialLinkContract, AReceiverThatReadsNothingIsNotCalledInALoop)
{
    m_receiver.take = [](qint64) { return 0; };
    m_link.write("E", CommandKind::User);
    EXPECT_TRUE(waitFor([&] { return m_link.bytesAvailable() == kParametersReply.size(); }));
    EXPECT_TRUE(waitFor([&] { return m_receiver.notifications >= 1; }));
    runEventsFor(200);
    EXPECT_LT(m_receiver.notifications, 5);

    m_receiver.notifications = 0;
    m_link.write("RC", CommandKind::User); // more bytes: announced again, with everything that waits
    EXPECT_TRUE(waitFor([&] { return m_receiver.notifications >= 1; }));
    EXPECT_TRUE(
        waitFor([&] { return m_link.bytesAvailable() == kParametersReply.size() + kCounterReply.size(); }));
    EXPECT_EQ(m_link.read(100).toHex(' '), (kParametersReply + kCounterReply).toHex(' '));
}

// The window pauses before it reads so that the rest of a reply can arrive; its reads must then
// take what has arrived by now, not only what had been announced.
TEST_F(SerialLinkContract, AReadTakesWhatArrivedAfterTheAnnouncement)
{
    EXPECT_EQ(m_simulator.tell("fault split=3"), "fault split=3");
    int notificationsWhenWhole = 0;
    m_receiver.onNotification = [&](qint64) {
        if (!m_receiver.received.isEmpty())
            return;
        // No event is handled here, as in the window's pause.
        QElapsedTimer timer;
        timer.start();
        while ((m_receiver.received += m_link.read(100)).size() < kWeightReply.size() &&
               timer.elapsed() < kDeadlineMs)
            QThread::msleep(5);
        notificationsWhenWhole = m_receiver.notifications;
    };

    m_link.write("CS1?", CommandKind::Poll);

    EXPECT_TRUE(receivedAtLeast(kWeightReply.size()));
    EXPECT_EQ(m_receiver.received.toHex(' '), kWeightReply.toHex(' '));
    EXPECT_EQ(notificationsWhenWhole, 1); // all of it within the first notification
}

TEST_F(SerialLinkContract, NothingIsAnnouncedAfterTheCloseAndTheLinkOpensAgain)
{
    m_link.write("CS1?", CommandKind::Poll);
    m_link.close();
    runEventsFor(300);
    EXPECT_EQ(m_receiver.notifications, 0);
    EXPECT_FALSE(m_link.isOpen());
    EXPECT_EQ(m_link.bytesAvailable(), 0);
    EXPECT_TRUE(m_link.read(100).isEmpty());
    EXPECT_EQ(linkErrorText([&] { m_link.write("CS1?", CommandKind::Poll); }),
              "The serial port is not open.");
    m_link.discardInput(); // nothing is pending: nothing to do
    m_link.discardOutput();

    m_link.open(simulatorPort(), k9600);
    m_link.write("RC", CommandKind::User);
    // The poll written just before the close may still reach the simulator, and be answered, after
    // the reopen (under wine its bytes can outlive the close): no purge at the open can drop an
    // answer that comes after it. When it came is the simulator's thread's, which its log cannot
    // tell: it logs a read after the fact. So the answer may lead, but whole, and nothing else.
    EXPECT_TRUE(waitFor([&] { return m_receiver.received.endsWith(kCounterReply); }));
    const QByteArray received = m_receiver.received;
    EXPECT_TRUE(received == kCounterReply || received == kWeightReply + kCounterReply)
        << received.toHex(' ').constData();
}

TEST_F(SerialLinkContract, AReceiverMayCloseTheLink)
{
    m_receiver.onNotification = [&](qint64) {
        m_receiver.received += m_link.read(1);
        m_link.close(); // with bytes left unread, or still to come
    };
    m_link.write("E", CommandKind::User);
    EXPECT_TRUE(waitFor([&] { return m_receiver.notifications == 1; }));
    runEventsFor(200);
    EXPECT_EQ(m_receiver.notifications, 1);
    EXPECT_FALSE(m_link.isOpen());
    EXPECT_EQ(m_receiver.received, kParametersReply.left(1));
}

TEST_F(SerialLinkContract, AClosedLinkRefusesWritesAndHasNothingToDiscard)
{
    NativeSerialLink closed;
    EXPECT_EQ(linkErrorText([&] { closed.write("G1", CommandKind::User); }), "The serial port is not open.");
    closed.discardInput();
    closed.discardOutput();
    EXPECT_EQ(closed.bytesAvailable(), 0);
    EXPECT_TRUE(closed.read(100).isEmpty());
}

TEST_F(SerialLinkContract, AFullOutputQueueRefusesTheCommand)
{
    EXPECT_EQ(linkErrorText([&] { m_link.write(QByteArray(2049, 'x'), CommandKind::User); }),
              "Output buffer is full. Please check comm status.");
    for (int i = 0; i < 2048 / 4; ++i)
        m_link.write("CS1?", CommandKind::Poll);
    EXPECT_EQ(linkErrorText([&] { m_link.write("E", CommandKind::User); }),
              "Output buffer is full. Please check comm status.");

    const QByteArray polls = repeated(kWeightReply, 2048 / 4);
    EXPECT_TRUE(receivedAtLeast(polls.size(), 60000));
    m_link.write("E", CommandKind::User); // room again
    EXPECT_TRUE(receivedAtLeast(polls.size() + kParametersReply.size()));
    EXPECT_EQ(m_receiver.received.toHex(' '), (polls + kParametersReply).toHex(' '));
}

TEST_F(SerialLinkContract, AMissingPortIsNamedByTheProbeAndTheOpen)
{
    NativeSerialLink link;
    const PortProbe probe = link.probe(missingPort());
    EXPECT_FALSE(probe.free);
    EXPECT_EQ(probe.cause, missingPort() + " does not exist");
    EXPECT_EQ(linkErrorText([&] { link.open(missingPort(), k9600); }),
              QStringLiteral("Specified device not found (%1).").arg(missingPort()));
    EXPECT_EQ(linkErrorText([&] { link.open(QString(), k9600); }), "Specified device not found ().");
    EXPECT_FALSE(link.probe(QString()).free);
    EXPECT_FALSE(link.isOpen());

    m_link.close(); // the failed opens left nothing behind
    Receiver receiver(link);
    link.open(simulatorPort(), k9600);
    link.write("RC", CommandKind::User);
    EXPECT_TRUE(waitFor([&] { return receiver.received.size() >= kCounterReply.size(); }));
    EXPECT_EQ(receiver.received.toHex(' '), kCounterReply.toHex(' '));
}

// The adapter is pulled: the link closes itself, says so once, does not spin, and opens again when
// the device is back.
TEST_F(SerialLinkContract, APortThatVanishesClosesTheLinkOnceAndQuietly)
{
    m_link.write("RC", CommandKind::User);
    EXPECT_TRUE(receivedAtLeast(kCounterReply.size()));
    const int notificationsBefore = m_receiver.notifications;

    m_simulator.tell("hangup");
    m_hungUp = true;

    EXPECT_TRUE(waitFor([&] { return !m_failures.isEmpty(); }));
    EXPECT_FALSE(m_link.isOpen());
    ASSERT_EQ(m_failures.size(), 1);
    EXPECT_TRUE(m_failures.first().contains(simulatorPort())) << m_failures.first().toStdString();
    const qint64 cpuBefore = cpuTimeMs();
    runEventsFor(300);
    const qint64 cpuUsed = cpuTimeMs() - cpuBefore;
    EXPECT_EQ(m_failures.size(), 1);
    EXPECT_EQ(m_receiver.notifications, notificationsBefore);
    EXPECT_LT(cpuUsed, 150) << "ms of CPU while idle";
    EXPECT_EQ(linkErrorText([&] { m_link.write("RC", CommandKind::User); }), "The serial port is not open.");

    m_simulator.tell("restart"); // a new adapter
    m_hungUp = false;
    m_link.open(simulatorPort(), k9600);
    m_receiver.received.clear();
    m_link.write("RC", CommandKind::User);
    EXPECT_TRUE(receivedAtLeast(kCounterReply.size()));
    EXPECT_EQ(m_receiver.received.toHex(' '), kCounterReply.toHex(' '));
    EXPECT_EQ(m_failures.size(), 1);
}

// More than the input buffer arrives while nobody reads: the link holds at most its buffer, the
// rest waits in the driver, and after a discard the next answer arrives whole.
TEST_F(SerialLinkContract, AFloodIsBoundedAndReceptionGoesOnAfterADiscard)
{
    m_receiver.take = [](qint64) { return 0; };
    EXPECT_EQ(m_simulator.tell("fault garbage=2000"), "fault garbage=2000");
    for (int i = 0; i < 20; ++i)
        m_link.write("CS1?", CommandKind::Poll);
    EXPECT_TRUE(waitFor([&] { return m_link.bytesAvailable() >= QueuedSerialLink::kInputBufferSize; }));
    runEventsFor(50);
    EXPECT_EQ(m_link.bytesAvailable(), QueuedSerialLink::kInputBufferSize);
    EXPECT_LE(m_receiver.mostWaiting, QueuedSerialLink::kInputBufferSize);

    EXPECT_EQ(m_simulator.tell("fault none"), "fault none");
    m_link.discardInput();
    EXPECT_EQ(m_link.bytesAvailable(), 0);
    m_receiver.take = [](qint64 count) { return count; };
    m_link.write("RC", CommandKind::User);
    EXPECT_TRUE(waitFor([&] { return m_receiver.received.endsWith(kCounterReply); }));
    EXPECT_LE(m_receiver.mostWaiting, QueuedSerialLink::kInputBufferSize);
}

// A line that never ends, far longer than the input buffer, taken 100 bytes at a time as the
// window takes it: every byte the simulator sent arrives once and in order.
TEST_F(SerialLinkContract, AnEndlessLineArrivesWholeAndInOrderInSmallReads)
{
    m_receiver.take = [](qint64 count) { return std::min<qint64>(count, 100); };
    const qint64 logFrom = m_simulator.logSize();
    EXPECT_EQ(m_simulator.tell("fault garbage=3000"), "fault garbage=3000");
    constexpr int kPolls = 16;
    for (int i = 0; i < kPolls; ++i)
        m_link.write("CS1?", CommandKind::Poll);

    QByteArray sent;
    int replies = 0;
    EXPECT_TRUE(waitFor([&] {
        sent = m_simulator.sentAfter(logFrom, &replies);
        return replies == kPolls && m_receiver.received.size() >= sent.size();
    }));
    EXPECT_GT(sent.size(), QueuedSerialLink::kInputBufferSize);
    EXPECT_EQ(m_receiver.received.size(), sent.size());
    EXPECT_TRUE(m_receiver.received == sent);
    EXPECT_LE(m_receiver.mostWaiting, QueuedSerialLink::kInputBufferSize);
}

// Every answer cut after each of its bytes, the pieces some time apart: each arrives whole and in
// order.
TEST_F(SerialLinkContract, RepliesCutAtEveryByteArriveWhole)
{
    EXPECT_EQ(m_simulator.tell("fault split=1,2,3,4,5,6,7,8,9,10"), "fault split=1,2,3,4,5,6,7,8,9,10");
    m_link.write("CS1?", CommandKind::Poll);
    m_link.write("RC", CommandKind::User);
    m_link.write("E", CommandKind::User);

    const QByteArray expected = kWeightReply + kCounterReply + kParametersReply;
    EXPECT_TRUE(receivedAtLeast(expected.size()));
    EXPECT_EQ(m_receiver.received.toHex(' '), expected.toHex(' '));
    EXPECT_GT(m_receiver.notifications, 3); // pieces were announced as they came
}

} // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
