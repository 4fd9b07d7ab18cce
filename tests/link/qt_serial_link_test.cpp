#include "link/device_probe.h"
#include "link/qt_serial_link.h"
#include "owner_rights_only.h"
#include "qt_pty.h"

#include <QFile>
#include <QLockFile>
#include <QSignalSpy>
#include <QTest>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

using tarvik::CommandKind;
using tarvik::LinkError;
using tarvik::QtSerialLink;
using tarvik::test::QtPty;

namespace {

const tarvik::LineSettings k9600{9600, tarvik::Parity::None, tarvik::DataBits::Eight, tarvik::StopBits::One};

QString linkErrorText(const std::function<void()> &action)
{
    try {
        action();
    } catch (const LinkError &error) {
        return QString::fromStdString(error.what());
    }
    return QStringLiteral("<no LinkError>");
}

// CPU time this process has used, user and system, in milliseconds.
qint64 cpuTimeMs()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
}

// What holds the device while a probe looks at it.
enum class Holder {
    ExclusiveMode,
    Flock,
    QtLockFile,
    LivePidLockFile,
    DeadPidLockFile,
    UnlockedQtFormatLockFile
};

// Sets a holder up for the device and undoes it on destruction.
class HeldDevice {
public:
    HeldDevice(const QString &device, Holder holder) : m_lockPath(tarvik::serialLockFilePath(device))
    {
        switch (holder) {
        case Holder::ExclusiveMode:
            m_fd = ::open(QFile::encodeName(device).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
            ::ioctl(m_fd, TIOCEXCL);
            break;
        case Holder::Flock:
            m_fd = ::open(QFile::encodeName(device).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
            ::flock(m_fd, LOCK_EX | LOCK_NB);
            break;
        case Holder::QtLockFile:
            m_lock = std::make_unique<QLockFile>(m_lockPath);
            m_lock->tryLock();
            break;
        case Holder::LivePidLockFile:
            writeLockFile(QByteArray::number(::getpid()).rightJustified(10) + '\n');
            break;
        case Holder::DeadPidLockFile: writeLockFile("2147483646\n"); break;
        case Holder::UnlockedQtFormatLockFile:
            writeLockFile(QByteArray::number(::getpid()) + "\ntarvik\n" +
                          QSysInfo::machineHostName().toUtf8() + '\n');
            break;
        }
    }
    ~HeldDevice()
    {
        if (m_fd >= 0) {
            ::ioctl(m_fd, TIOCNXCL);
            ::close(m_fd);
        }
        m_lock.reset();
        if (m_wroteFile)
            QFile::remove(m_lockPath);
    }
    HeldDevice(const HeldDevice &) = delete;
    HeldDevice &operator=(const HeldDevice &) = delete;

private:
    void writeLockFile(const QByteArray &content)
    {
        QFile file(m_lockPath);
        m_wroteFile = file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
    }

    QString m_lockPath;
    int m_fd = -1;
    std::unique_ptr<QLockFile> m_lock;
    bool m_wroteFile = false;
};

// A link whose driver reports unsent output at will, as a real port at a low speed does.
class SlowLineLink : public QtSerialLink {
public:
    qint64 m_unsent = 0;

protected:
    qint64 unsentOutputBytes() const override { return m_unsent; }
};

} // namespace

Q_DECLARE_METATYPE(Holder)

class QtSerialLinkTest : public QObject {
    Q_OBJECT
private slots:
    void probeFindsAFreePort_data()
    {
        QTest::addColumn<bool>("relativeName");
        QTest::newRow("device path") << false;
        QTest::newRow("name under /dev") << true;
    }

    void probeFindsAFreePort()
    {
        QFETCH(bool, relativeName);
        QtPty pty;
        QVERIFY(pty.isValid());
        const QString name = relativeName ? pty.slavePath().mid(5) : pty.slavePath();
        QtSerialLink link;
        QVERIFY(link.probe(name).free);
        QVERIFY(link.probe(name).free); // the probe released the port
        link.open(name, k9600);
        QVERIFY(link.isOpen());
    }

    void probeRefusesAPortAnotherLinkHolds()
    {
        QtPty pty;
        QtSerialLink holder;
        holder.open(pty.slavePath(), k9600);
        QtSerialLink other;
        const tarvik::PortProbe held = other.probe(pty.slavePath());
        QVERIFY(!held.free);
        QCOMPARE(held.cause, QString()); // "already in use" is the whole story
        holder.close();
        QVERIFY(other.probe(pty.slavePath()).free);
    }

    void probeSeesEveryKindOfHolder_data()
    {
        QTest::addColumn<Holder>("holder");
        QTest::addColumn<bool>("free");
        QTest::newRow("exclusive mode") << Holder::ExclusiveMode << false;
        QTest::newRow("flock on the device") << Holder::Flock << false;
        QTest::newRow("QSerialPort-style lock file") << Holder::QtLockFile << false;
        QTest::newRow("lock file of a live process") << Holder::LivePidLockFile << false;
        QTest::newRow("stale lock file of a dead process") << Holder::DeadPidLockFile << true;
        QTest::newRow("Qt lock file nobody locks") << Holder::UnlockedQtFormatLockFile << true;
    }

    void probeSeesEveryKindOfHolder()
    {
        QFETCH(Holder, holder);
        QFETCH(bool, free);
        QtPty pty;
        QVERIFY(!tarvik::serialLockFilePath(pty.slavePath()).isEmpty());
        QtSerialLink link;
        {
            const HeldDevice held(pty.slavePath(), holder);
            const tarvik::PortProbe probe = link.probe(pty.slavePath());
            QCOMPARE(probe.free, free);
            QCOMPARE(probe.cause, QString());
        }
        QVERIFY(link.probe(pty.slavePath()).free);
    }

    void probeRefusesAMissingDevice_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("cause");
        QTest::newRow("path") << "/dev/tarvik-no-such-device"
                              << "/dev/tarvik-no-such-device does not exist";
        QTest::newRow("name under /dev") << "ttyTARVIK99"
                                         << "/dev/ttyTARVIK99 does not exist";
        QTest::newRow("COM name") << "COM99"
                                  << "/dev/ttyS98 does not exist";
        QTest::newRow("below a regular file") << "/etc/hostname/tty"
                                              << "/etc/hostname/tty does not exist";
        QTest::newRow("empty") << ""
                               << "No port name was given";
    }

    void probeRefusesAMissingDevice()
    {
        QFETCH(QString, name);
        QFETCH(QString, cause);
        QtSerialLink link;
        const tarvik::PortProbe probe = link.probe(name);
        QVERIFY(!probe.free);
        QCOMPARE(probe.cause, cause);
    }

    // A serial device that only its group may open, and the user is not in that group: the cause
    // names the group and how to join it. Root is bound by the modes while the test drops the
    // override capability.
    void probeNamesTheGroupToJoinWhenPermissionIsDenied()
    {
        const group *dialout = ::getgrnam("dialout");
        if (!dialout)
            QSKIP("no group 'dialout' on this machine");
        const gid_t groupId = dialout->gr_gid;
        QtPty pty;
        const QByteArray path = QFile::encodeName(pty.slavePath());
        if (::chown(path.constData(), ::geteuid(), groupId) != 0 || ::chmod(path.constData(), 0060) != 0)
            QSKIP("cannot hand the pseudo-terminal to the group 'dialout'");
        const tarvik::test::OwnerRightsOnly ownerRights;
        if (!ownerRights.active())
            QSKIP("cannot drop the override capability");
        if (::getegid() == groupId)
            QSKIP("the test runs in the group 'dialout'");

        QtSerialLink link;
        const tarvik::PortProbe probe = link.probe(pty.slavePath());
        QVERIFY(!probe.free);
        QCOMPARE(probe.cause,
                 QStringLiteral("Permission denied for %1: add your user to the group 'dialout' and log in "
                                "again")
                     .arg(pty.slavePath()));
    }

    // No group of the user's would help: the cause shows who may open the device.
    void probeShowsOwnerAndModeWhenNoGroupWouldHelp()
    {
        QtPty pty;
        const QByteArray path = QFile::encodeName(pty.slavePath());
        const passwd *nobody = ::getpwnam("nobody");
        const group *tty = ::getgrnam("tty");
        if (!nobody || !tty)
            QSKIP("no user 'nobody' or group 'tty' on this machine");
        if (::chown(path.constData(), nobody->pw_uid, tty->gr_gid) != 0 ||
            ::chmod(path.constData(), 0620) != 0)
            QSKIP("cannot hand the pseudo-terminal to 'nobody'");
        const tarvik::test::OwnerRightsOnly ownerRights;
        if (!ownerRights.active())
            QSKIP("cannot drop the override capability");

        QtSerialLink link;
        const tarvik::PortProbe probe = link.probe(pty.slavePath());
        QVERIFY(!probe.free);
        QCOMPARE(probe.cause,
                 QStringLiteral("Permission denied for %1 (owner 'nobody', group 'tty', mode 0620)")
                     .arg(pty.slavePath()));
    }

    // Which words a refusal for lack of rights takes, from the rights that decide them.
    void permissionTextNamesTheGroupOnlyWhenJoiningItHelps()
    {
        const struct {
            unsigned mode;
            bool processInGroup;
            bool userListed;
            const char *text;
        } cases[] = {
            {0660, false, false, ": add your user to the group 'dialout' and log in again"},
            {0060, false, false, ": add your user to the group 'dialout' and log in again"},
            {0660, false, true, ": your user joined the group 'dialout' after this login; log in again"},
            {0640, false, false, " (owner 'root', group 'dialout', mode 0640)"}, // the group may not write
            {0600, false, true, " (owner 'root', group 'dialout', mode 0600)"},
            {0660, true, true, " (owner 'root', group 'dialout', mode 0660)"}, // the group is no help here
        };
        for (const auto &c : cases) {
            tarvik::DeviceRights rights;
            rights.owner = QStringLiteral("root");
            rights.group = QStringLiteral("dialout");
            rights.mode = c.mode;
            rights.processInGroup = c.processInGroup;
            rights.userListedInGroup = c.userListed;
            QCOMPARE(tarvik::permissionDeniedText(QStringLiteral("/dev/ttyUSB0"), rights),
                     QStringLiteral("Permission denied for /dev/ttyUSB0") + QString::fromLatin1(c.text));
        }
    }

    void lockFileNameFollowsQSerialPort()
    {
        QCOMPARE(tarvik::serialLockFileName("/dev/pts/3"), QStringLiteral("LCK..pts_3"));
        QCOMPARE(tarvik::serialLockFileName("/dev/ttyUSB0"), QStringLiteral("LCK..ttyUSB0"));
        QCOMPARE(tarvik::serialLockFileName("/tmp/port"), QStringLiteral("LCK.._tmp_port"));

        // The lock file an open QSerialPort takes is the one the probe looks at.
        QtPty pty;
        QtSerialLink link;
        link.open(pty.slavePath(), k9600);
        QVERIFY(QFile::exists(tarvik::serialLockFilePath(pty.slavePath())));
        link.close();
        QVERIFY(!QFile::exists(tarvik::serialLockFilePath(pty.slavePath())));
    }

    void openWorksThoughThePortHasNoModemLines()
    {
        QtPty pty;
        QtSerialLink link;
        QSignalSpy failures(&link, &QtSerialLink::failed);
        link.open(pty.slavePath(), k9600); // DTR and RTS calls fail on a pseudo-terminal
        QVERIFY(link.isOpen());
        QTest::qWait(50);
        QVERIFY(failures.isEmpty());
        QVERIFY(link.isOpen());
        link.close();
        QVERIFY(!link.isOpen());
        link.close();
        QVERIFY(!link.isOpen());
    }

    void openFailuresAreWordedByStep_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing path") << "/dev/tarvik-no-such-device"
                                      << "Specified device not found (/dev/tarvik-no-such-device).";
        QTest::newRow("missing name under /dev") << "ttyTARVIK99"
                                                 << "Specified device not found (ttyTARVIK99).";
        QTest::newRow("missing COM port") << "COM250"
                                          << "Specified device not found (COM250).";
        QTest::newRow("empty name") << ""
                                    << "Specified device not found ().";
        QTest::newRow("not a serial device") << "/dev/null"
                                             << "Error writing dcb (25), Inappropriate ioctl for device";
        QTest::newRow("a directory") << "/"
                                     << "Can't open specified device / (Error 21, Is a directory)";
    }

    void openFailuresAreWordedByStep()
    {
        QFETCH(QString, name);
        QFETCH(QString, message);
        QtSerialLink link;
        QCOMPARE(linkErrorText([&] { link.open(name, k9600); }), message);
        QVERIFY(!link.isOpen());

        QtPty pty; // the failed open left nothing behind
        link.open(pty.slavePath(), k9600);
        link.write("G1", CommandKind::User);
        QCOMPARE(pty.receive(2), QByteArray("G1"));
    }

    void openOfAHeldPortIsRefused()
    {
        QtPty pty;
        QtSerialLink holder;
        holder.open(pty.slavePath(), k9600);
        QtSerialLink other;
        QCOMPARE(linkErrorText([&] { other.open(pty.slavePath(), k9600); }),
                 QStringLiteral("Can't open specified device %1 (Error 16, Device or resource busy)")
                     .arg(pty.slavePath()));
        QVERIFY(!other.isOpen());

        holder.write("T1", CommandKind::User); // the holder is unharmed
        QCOMPARE(pty.receive(2), QByteArray("T1"));
    }

    void bytesFromBeforeTheOpenAreDropped()
    {
        QtPty pty;
        pty.send("stale");
        QtSerialLink link;
        link.open(pty.slavePath(), k9600);
        QCOMPARE(link.bytesAvailable(), 0);
        QSignalSpy received(&link, &QtSerialLink::rxChar);
        pty.send("new");
        QVERIFY(received.wait(3000));
        QTRY_COMPARE(link.bytesAvailable(), 3);
        QCOMPARE(link.read(100), QByteArray("new"));
    }

    void receivedBytesAreAnnouncedWithTheirCount()
    {
        QtPty pty;
        QtSerialLink link;
        link.open(pty.slavePath(), k9600);
        std::vector<std::pair<qint64, qint64>> countAndWaiting;
        QByteArray read;
        connect(&link, &QtSerialLink::rxChar, this, [&](qint64 count) {
            countAndWaiting.emplace_back(count, link.bytesAvailable());
            read += link.read(count);
        });

        pty.send("S1-\x01\x02");

        QTRY_COMPARE(read, QByteArray("S1-\x01\x02"));
        for (const auto &[count, waiting] : countAndWaiting) {
            QVERIFY(count >= 1);
            QCOMPARE(count, waiting);
        }
    }

    // The window pauses before it reads so that the rest of a reply can arrive; the read must then
    // take what the driver holds by now, not only what had been announced.
    void aReadTakesWhatArrivedAfterTheAnnouncement()
    {
        QtPty pty;
        QtSerialLink link;
        link.open(pty.slavePath(), k9600);
        QList<QByteArray> reads;
        connect(&link, &QtSerialLink::rxChar, this, [&](qint64) {
            if (reads.isEmpty()) {
                pty.send("\x0B\xB8");
                QTest::qSleep(30); // the window's pause: no event is handled meanwhile
            }
            reads << link.read(100);
        });

        pty.send("S1+");

        QTRY_VERIFY(!reads.isEmpty());
        QCOMPARE(reads.first(), QByteArray("S1+\x0B\xB8"));
    }

    void bytesLeftUnreadAreAnnouncedAgain()
    {
        QtPty pty;
        QtSerialLink link;
        link.open(pty.slavePath(), k9600);
        QByteArray sent;
        for (int i = 0; i < 250; ++i)
            sent += char('A' + i % 26);
        bool reading = false;
        QByteArray read;
        int notifications = 0;
        connect(&link, &QtSerialLink::rxChar, this, [&](qint64 count) {
            ++notifications;
            if (reading)
                read += link.read(qMin<qint64>(count, 100)); // the window reads at most 100 bytes
        });
        pty.send(sent);
        QTRY_COMPARE(link.bytesAvailable(), sent.size());
        reading = true;
        notifications = 0;

        pty.send("!"); // one new byte announces 251; no more bytes arrive after it

        sent += '!';
        QTRY_COMPARE(read, sent);
        QCOMPARE(notifications, 3);
    }

    void aReceiverThatReadsNothingIsNotCalledInALoop()
    {
        QtPty pty;
        QtSerialLink link;
        link.open(pty.slavePath(), k9600);
        QSignalSpy received(&link, &QtSerialLink::rxChar);

        pty.send("0123456789");
        QVERIFY(received.wait(3000));
        QTest::qWait(200);
        QVERIFY2(received.count() < 5, qPrintable(QString::number(received.count())));

        received.clear();
        pty.send("ab"); // more bytes: announced again, with everything that waits
        QVERIFY(received.wait(3000));
        QTRY_COMPARE(link.bytesAvailable(), 12);
    }

    void nothingIsAnnouncedAfterClose()
    {
        QtPty pty;
        QtSerialLink link;
        link.open(pty.slavePath(), k9600);
        QSignalSpy received(&link, &QtSerialLink::rxChar);
        pty.send("late");
        link.close();
        QTest::qWait(100);
        QVERIFY(received.isEmpty());
        QCOMPARE(link.bytesAvailable(), 0);
        QCOMPARE(link.read(100), QByteArray());
    }

    void aReceiverMayCloseTheLink()
    {
        QtPty pty;
        QtSerialLink link;
        link.open(pty.slavePath(), k9600);
        int notifications = 0;
        connect(&link, &QtSerialLink::rxChar, this, [&](qint64) {
            ++notifications;
            link.read(10);
            link.close(); // with bytes left unread
        });
        pty.send(QByteArray(250, 'x'));
        QTRY_COMPARE(notifications, 1);
        QTest::qWait(100);
        QCOMPARE(notifications, 1);
        QVERIFY(!link.isOpen());
    }

    void discardInputDropsWhatWaits()
    {
        QtPty pty;
        QtSerialLink link;
        link.open(pty.slavePath(), k9600);
        pty.send("abc");
        QTRY_COMPARE(link.bytesAvailable(), 3);
        link.discardInput();
        QCOMPARE(link.bytesAvailable(), 0);

        pty.send("d");
        QTRY_COMPARE(link.bytesAvailable(), 1);
        QCOMPARE(link.read(100), QByteArray("d"));
    }

    void aFloodIsBoundedAndReceptionGoesOnAfterADiscard()
    {
        QtPty pty;
        QtSerialLink link;
        link.open(pty.slavePath(), k9600);
        pty.send(QByteArray(6000, 'f')); // nobody reads: more than the input buffer holds
        QTRY_COMPARE(link.bytesAvailable(), QtSerialLink::kInputBufferSize);
        QTest::qWait(50);
        QCOMPARE(link.bytesAvailable(), QtSerialLink::kInputBufferSize);

        link.discardInput();
        pty.send("end");
        QByteArray tail;
        QTRY_VERIFY((tail += link.read(10000)).endsWith("end"));
    }

    void userCommandsArriveWholeAndInOrder()
    {
        QtPty pty;
        QtSerialLink link;
        link.open(pty.slavePath(), k9600);
        const QByteArray frame("\x57\x0b\xb8\x00\x05\x01\xf4", 7);
        link.write("G1", CommandKind::User);
        link.write("CS1?", CommandKind::Poll);
        link.write("T1", CommandKind::User);
        link.write(frame, CommandKind::User);
        link.write("E", CommandKind::User);

        const QByteArray expected = "G1CS1?T1" + frame + "E";
        QCOMPARE(pty.receive(expected.size()), expected);
    }

    void discardOutputDropsOnlyWaitingPolls_data()
    {
        QTest::addColumn<QList<QByteArray>>("users");
        QTest::addColumn<QList<QByteArray>>("polls");
        QTest::addColumn<QString>("order");
        QTest::addColumn<QByteArray>("arrives");
        // order: u = next user command, p = next poll, in the order written
        QTest::newRow("user under way") << QList<QByteArray>{"G1", "G2"} << QList<QByteArray>{"CS1?", "CS1?"}
                                        << "upup" << QByteArray("G1G2");
        QTest::newRow("poll under way finishes")
            << QList<QByteArray>{"T1"} << QList<QByteArray>{"CS1?", "CS1?"} << "pup" << QByteArray("CS1?T1");
        QTest::newRow("only polls") << QList<QByteArray>{} << QList<QByteArray>{"CS1?", "CS1?", "CS1?"}
                                    << "ppp" << QByteArray("CS1?");
    }

    void discardOutputDropsOnlyWaitingPolls()
    {
        QFETCH(QList<QByteArray>, users);
        QFETCH(QList<QByteArray>, polls);
        QFETCH(QString, order);
        QFETCH(QByteArray, arrives);
        QtPty pty;
        QtSerialLink link;
        link.open(pty.slavePath(), k9600);
        for (const QChar kind : order) {
            if (kind == QLatin1Char('u'))
                link.write(users.takeFirst(), CommandKind::User);
            else
                link.write(polls.takeFirst(), CommandKind::Poll);
        }

        link.discardOutput();

        QCOMPARE(pty.receive(arrives.size()), arrives);
        QTest::qWait(50);
        QCOMPARE(pty.takeReceived(), QByteArray());
    }

    void aCommandWaitsUntilTheDriverHasSentThePreviousOne()
    {
        QtPty pty;
        SlowLineLink link;
        link.open(pty.slavePath(), k9600);
        link.m_unsent = 2; // "G1" is still on its way down the line
        link.write("G1", CommandKind::User);
        link.write("CS1?", CommandKind::Poll);
        link.write("T1", CommandKind::User);
        QCOMPARE(pty.receive(2), QByteArray("G1"));
        QTest::qWait(50);
        QCOMPARE(pty.takeReceived(), QByteArray()); // nothing follows while the driver holds bytes

        link.discardOutput(); // the poll has not begun: dropped
        link.m_unsent = 0;

        QCOMPARE(pty.receive(2), QByteArray("T1"));
        QTest::qWait(50);
        QCOMPARE(pty.takeReceived(), QByteArray());
    }

    void aFullOutputQueueRefusesTheCommand()
    {
        QtPty pty;
        QtSerialLink link;
        link.open(pty.slavePath(), k9600);
        for (int i = 0; i < 2048 / 4; ++i)
            link.write("CS1?", CommandKind::Poll);
        QCOMPARE(linkErrorText([&] { link.write("E", CommandKind::User); }),
                 QStringLiteral("Output buffer is full. Please check comm status."));

        QCOMPARE(pty.receive(2048).size(), 2048);
        link.write("E", CommandKind::User);
        QCOMPARE(pty.receive(1), QByteArray("E"));
    }

    void aClosedLinkRefusesWritesAndHasNothingToDiscard()
    {
        QtSerialLink link;
        QVERIFY(!linkErrorText([&] { link.write("G1", CommandKind::User); }).startsWith("<no"));
        link.discardInput();
        link.discardOutput();
        QCOMPARE(link.bytesAvailable(), 0);
    }

    void aHangUpClosesTheLinkOnceAndQuietly()
    {
        auto pty = std::make_unique<QtPty>();
        QtSerialLink link;
        link.open(pty->slavePath(), k9600);
        QSignalSpy failures(&link, &QtSerialLink::failed);
        QSignalSpy received(&link, &QtSerialLink::rxChar);

        pty->close(); // the adapter is unplugged

        QVERIFY(failures.wait(3000));
        QVERIFY(!link.isOpen());
        const QString message = failures.first().first().toString();
        QVERIFY2(message.contains(pty->slavePath()), qPrintable(message));
        const qint64 cpuBefore = cpuTimeMs();
        QTest::qWait(300);
        const qint64 cpuUsed = cpuTimeMs() - cpuBefore;
        QCOMPARE(failures.count(), 1);
        QVERIFY(received.isEmpty());
        QVERIFY2(cpuUsed < 150,
                 qPrintable(QStringLiteral("%1 ms of CPU while idle").arg(cpuUsed))); // no spin
        QVERIFY(!linkErrorText([&] { link.write("G1", CommandKind::User); }).startsWith("<no"));

        pty = std::make_unique<QtPty>(); // a new adapter
        link.open(pty->slavePath(), k9600);
        link.write("RC", CommandKind::User);
        QCOMPARE(pty->receive(2), QByteArray("RC"));
        pty->send("C\x01\x02\x03\r\n");
        QTRY_COMPARE(link.bytesAvailable(), 6);
        QCOMPARE(failures.count(), 1);
    }
};

QTEST_GUILESS_MAIN(QtSerialLinkTest)
#include "qt_serial_link_test.moc"
