// What only the Linux link does, with the test playing the far end of a pseudo-terminal: the probe
// (holders, lock files, the rights texts), the texts of failing opens, a port held by another link,
// and input from before the open. What every link does is the link contract
// (serial_link_contract_test.cpp).
#include "link/device_probe.h"
#include "link/qt_serial_link.h"
#include "link_error_text.h"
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
#include <sys/stat.h>
#include <unistd.h>

using tarvik::link::CommandKind;
using tarvik::link::LinkError;
using tarvik::link::QtSerialLink;
using tarvik::test::linkErrorText;
using tarvik::test::QtPty;

namespace {

// The settings of the opens in these tests. A pseudo-terminal does not pace its bytes by the baud
// rate, so the speed has no influence on the timing here.
const tarvik::settings::LineSettings k9600{
    9600, tarvik::settings::Parity::None, tarvik::settings::DataBits::Eight, tarvik::settings::StopBits::One};

// What holds the device while a probe looks at it.
enum class Holder {
    // Exclusive mode is a flag on the terminal itself, whereas the next kind, flock, is advisory:
    // it does not stop an open and shows only to a program that asks for the lock.
    ExclusiveMode,
    Flock,
    QtLockFile,
    LivePidLockFile,
    DeadPidLockFile,
    // Names a live process, like LivePidLockFile, but in Qt's format and with no lock held on the
    // file. The probe has to treat this one as stale.
    UnlockedQtFormatLockFile
};

// Sets a holder up for the device and undoes it on destruction.
class HeldDevice {
public:
    // The lock path is worked out once, so that the destructor removes the same file the
    // constructor wrote.
    HeldDevice(const QString &device, Holder holder) : m_lockPath(tarvik::link::serialLockFilePath(device))
    {
        switch (holder) {
        case Holder::ExclusiveMode:
            // O_NOCTTY keeps the terminal from becoming the controlling terminal of the test, and
            // O_NONBLOCK keeps the open from waiting for a carrier.
            m_fd = ::open(QFile::encodeName(device).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
            ::ioctl(m_fd, TIOCEXCL);
            break;
        case Holder::Flock:
            // A flock belongs to the open file description, not to the process. That is why a
            // probe in this same process, which opens the device anew, still runs into it.
            m_fd = ::open(QFile::encodeName(device).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
            ::flock(m_fd, LOCK_EX | LOCK_NB);
            break;
        case Holder::QtLockFile:
            m_lock = std::make_unique<QLockFile>(m_lockPath);
            m_lock->tryLock();
            break;
        case Holder::LivePidLockFile:
            // The number alone, padded with blanks to ten characters: pid 4242 becomes six blanks,
            // "4242" and a newline. Using the test's own pid guarantees that the process is alive
            // during the probe.
            writeLockFile(QByteArray::number(::getpid()).rightJustified(10) + '\n');
            break;
        // One below the largest 32-bit signed value and far above the highest pid Linux hands out,
        // so no running process can have it.
        case Holder::DeadPidLockFile: writeLockFile("2147483646\n"); break;
        case Holder::UnlockedQtFormatLockFile:
            // Three lines: pid, application name, host name. The pid is alive and the host is this
            // one, so what marks the file as stale is that nobody holds a lock on it.
            writeLockFile(QByteArray::number(::getpid()) + "\ntarvik\n" +
                          QSysInfo::machineHostName().toUtf8() + '\n');
            break;
        }
    }
    ~HeldDevice()
    {
        // Exclusive mode would not necessarily end with this descriptor, so it is cleared while
        // the descriptor is still open. After a plain flock the ioctl changes nothing, and the
        // close releases the lock.
        if (m_fd >= 0) {
            ::ioctl(m_fd, TIOCNXCL);
            ::close(m_fd);
        }
        // Destroying a QLockFile that holds its lock also removes the file. The removal below is
        // for the files written by hand.
        m_lock.reset();
        if (m_wroteFile)
            QFile::remove(m_lockPath);
    }
    // A copy would close the same descriptor and remove the same file a second time.
    HeldDevice(const HeldDevice &) = delete;
    HeldDevice &operator=(const HeldDevice &) = delete;

private:
    void writeLockFile(const QByteArray &content)
    {
        // The file is closed when this method returns, so the probe finds the content on disk and
        // no lock on it.
        QFile file(m_lockPath);
        m_wroteFile = file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
    }

    QString m_lockPath;
    int m_fd = -1;
    std::unique_ptr<QLockFile> m_lock;
    bool m_wroteFile = false;
};

} // namespace

// Lets a Holder travel in a QVariant, which addColumn and QFETCH need. The macro has to stand at
// global scope, after the enum is complete.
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
        // Cuts off the five characters of "/dev/": "/dev/pts/5" becomes "pts/5", which the link
        // must find under /dev by itself.
        const QString name = relativeName ? pty.slavePath().mid(5) : pty.slavePath();
        QtSerialLink link;
        QVERIFY(link.probe(name).free);
        QVERIFY(link.probe(name).free); // the probe released the port
        link.open(name, k9600);
        QVERIFY(link.isOpen());
    }

    void probeRefusesAPortAnotherLinkHolds()
    {
        // Both links live in one process, so the refusal cannot depend on the holder being a
        // different process.
        QtPty pty;
        QtSerialLink holder;
        holder.open(pty.slavePath(), k9600);
        QtSerialLink other;
        const tarvik::link::PortProbe held = other.probe(pty.slavePath());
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
        // With an empty path the lock-file rows would have nowhere to put their file.
        QVERIFY(!tarvik::link::serialLockFilePath(pty.slavePath()).isEmpty());
        QtSerialLink link;
        {
            // The inner block ends the holder's life before the last probe, which checks that the
            // port is free once the holder has gone.
            const HeldDevice held(pty.slavePath(), holder);
            const tarvik::link::PortProbe probe = link.probe(pty.slavePath());
            QCOMPARE(probe.free, free);
            // The cause stays empty whether the port is free or held; a text is expected where the
            // device is missing or may not be opened.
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
        // COM names count from 1 and ttyS devices from 0, hence COM99 is /dev/ttyS98. The cause
        // names the device looked for, not the name given.
        QTest::newRow("COM name") << "COM99"
                                  << "/dev/ttyS98 does not exist";
        // A path through a regular file fails with "not a directory" rather than "no such file",
        // yet must be worded the same.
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
        const tarvik::link::PortProbe probe = link.probe(name);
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
        // Copied out at once, because getgrnam returns static storage that a later group lookup
        // may overwrite.
        const gid_t groupId = dialout->gr_gid;
        QtPty pty;
        const QByteArray path = QFile::encodeName(pty.slavePath());
        // The test's user stays the owner, and Linux judges an owner by the owner bits alone. With
        // 0060 those bits are empty, so the open is denied although the group may read and write.
        if (::chown(path.constData(), ::geteuid(), groupId) != 0 || ::chmod(path.constData(), 0060) != 0)
            QSKIP("cannot hand the pseudo-terminal to the group 'dialout'");
        // Taken after the chown and chmod, which may need root's full rights, and kept to the end
        // of the test so that the probe is bound by the mode.
        const tarvik::test::OwnerRightsOnly ownerRights;
        if (!ownerRights.active())
            QSKIP("cannot drop the override capability");
        // For a process already in the group, the advice to join it would be wrong and the probe
        // would word the cause differently.
        if (::getegid() == groupId)
            QSKIP("the test runs in the group 'dialout'");

        QtSerialLink link;
        const tarvik::link::PortProbe probe = link.probe(pty.slavePath());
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
        // Mode 0620 lets the group write but not read, and others do neither. Joining 'tty' would
        // therefore not give the two-way access a serial link needs.
        if (::chown(path.constData(), nobody->pw_uid, tty->gr_gid) != 0 ||
            ::chmod(path.constData(), 0620) != 0)
            QSKIP("cannot hand the pseudo-terminal to 'nobody'");
        const tarvik::test::OwnerRightsOnly ownerRights;
        if (!ownerRights.active())
            QSKIP("cannot drop the override capability");

        QtSerialLink link;
        const tarvik::link::PortProbe probe = link.probe(pty.slavePath());
        QVERIFY(!probe.free);
        QCOMPARE(probe.cause,
                 QStringLiteral("Permission denied for %1 (owner 'nobody', group 'tty', mode 0620)")
                     .arg(pty.slavePath()));
    }

    // Which words a refusal for lack of rights takes, from the rights that decide them.
    void permissionTextNamesTheGroupOnlyWhenJoiningItHelps()
    {
        // The advice to join needs a group that may both read and write and a process outside it.
        // With 0660 and an unlisted user it is "add your user"; if the user is already listed, the
        // login merely predates the membership. With 0640 the group lacks writing, so owner, group
        // and mode are shown instead.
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
            // Filled in by hand, so these rows need neither a device nor special rights.
            tarvik::link::DeviceRights rights;
            rights.owner = QStringLiteral("root");
            rights.group = QStringLiteral("dialout");
            rights.mode = c.mode;
            rights.processInGroup = c.processInGroup;
            rights.userListedInGroup = c.userListed;
            QCOMPARE(tarvik::link::permissionDeniedText(QStringLiteral("/dev/ttyUSB0"), rights),
                     QStringLiteral("Permission denied for /dev/ttyUSB0") + QString::fromLatin1(c.text));
        }
    }

    void lockFileNameFollowsQSerialPort()
    {
        // A leading "/dev/" is dropped and the remaining slashes become underscores: "/dev/pts/3"
        // gives "pts_3", while "/tmp/port" keeps its first slash as "_tmp_port".
        QCOMPARE(tarvik::link::serialLockFileName("/dev/pts/3"), QStringLiteral("LCK..pts_3"));
        QCOMPARE(tarvik::link::serialLockFileName("/dev/ttyUSB0"), QStringLiteral("LCK..ttyUSB0"));
        QCOMPARE(tarvik::link::serialLockFileName("/tmp/port"), QStringLiteral("LCK.._tmp_port"));

        // The lock file an open QSerialPort takes is the one the probe looks at.
        QtPty pty;
        QtSerialLink link;
        link.open(pty.slavePath(), k9600);
        QVERIFY(QFile::exists(tarvik::link::serialLockFilePath(pty.slavePath())));
        link.close();
        QVERIFY(!QFile::exists(tarvik::link::serialLockFilePath(pty.slavePath())));
    }

    void openFailuresAreWordedByStep_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        // Unlike the causes of the probe, these messages quote the name as it was given:
        // "ttyTARVIK99" without /dev, and COM250 untranslated.
        QTest::newRow("missing path") << "/dev/tarvik-no-such-device"
                                      << "Specified device not found (/dev/tarvik-no-such-device).";
        QTest::newRow("missing name under /dev") << "ttyTARVIK99"
                                                 << "Specified device not found (ttyTARVIK99).";
        QTest::newRow("missing COM port") << "COM250"
                                          << "Specified device not found (COM250).";
        QTest::newRow("empty name") << ""
                                    << "Specified device not found ().";
        // /dev/null can be opened; the failure comes one step later, when the line settings are
        // applied to something that is no terminal (error 25, ENOTTY).
        QTest::newRow("not a serial device") << "/dev/null"
                                             << "Error writing dcb (25), Inappropriate ioctl for device";
        // Here the open itself fails, since a directory cannot be opened for writing (error 21,
        // EISDIR).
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
        // The same link object is used again on purpose: a descriptor or state kept from the
        // failed attempt would show up here.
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
        // Error 16 is EBUSY. The refusal has to come from the open itself, as no probe is made
        // before it.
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
        // Checked before the event loop runs again, so it tells what the open itself left waiting.
        QCOMPARE(link.bytesAvailable(), 0);
        // Created before the bytes are sent, so that their first announcement cannot be missed.
        QSignalSpy received(&link, &QtSerialLink::rxChar);
        pty.send("new");
        QVERIFY(received.wait(3000));
        // The first signal may come for part of the three bytes, so the count is polled until they
        // are all there.
        QTRY_COMPARE(link.bytesAvailable(), 3);
        // Asks for more than is waiting: any rest of "stale" would turn up in the result.
        QCOMPARE(link.read(100), QByteArray("new"));
    }
};

// Runs the test with a QCoreApplication, which supplies the event loop without needing a display.
QTEST_GUILESS_MAIN(QtSerialLinkTest)
#include "qt_serial_link_test.moc"
