// The window refusing a port over the real link and real device files: the box stays the same for
// every refusal, and the log says what really stands in the way when it is not another program.

#include "app/tform1.h"
#include "form_access.h"
#include "modal_catcher.h"
#include "owner_rights_only.h"
#include "qt_pty.h"
#include "test_environment.h"

#include "link/qt_serial_link.h"

#include <QComboBox>
#include <QtTest>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tarvik;
using namespace tarvik::app;
using namespace tarvik::link;
using namespace tarvik::settings;

namespace {

// These tests drive the real window over a real serial link against pseudo-terminals and a missing
// device name, and check how a refused open is reported. The fixture types a port name and presses
// the connect button, then checks what the refusals share: one box with fixed text, a closed state
// and a closed link. Each test then compares the log, which is where the causes differ. The link
// is declared before the form that refers to it, so it outlives the form.
struct Fixture {
    TestEnvironment environment;
    QtSerialLink link;
    TForm1 form{link, environment.window()};
    ModalCatcher boxes;

    void connectTo(const QString &name)
    {
        Find<QComboBox>(form, "Combo_com_name")->setEditText(name);
        Click(form, "BitBtn3");
    }

    void verifyRefused(const QString &name)
    {
        QCOMPARE(boxes.boxes.size(), std::size_t{1});
        QCOMPARE(boxes.boxes[0].text, QStringLiteral("This serial port is already in use!"));
        QCOMPARE(form.statusPanelText(0), name + QStringLiteral(" is closed"));
        QCOMPARE(form.state().PortOpen, 0);
        QVERIFY(!link.isOpen());
    }
};

} // namespace

class PortRefusalTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setApplicationName(QStringLiteral("Weighing Machine")); }

    void aPortOnlyAnotherGroupMayOpenLogsTheGroupToJoin()
    {
        const group *dialout = ::getgrnam("dialout");
        if (!dialout)
            QSKIP("no group 'dialout' on this machine");
        test::QtPty pty;
        QVERIFY(pty.isValid());
        const QByteArray path = QFile::encodeName(pty.slavePath());
        // Mode 0060 leaves the owner no rights and gives the group read and write. The kernel
        // applies the owner's bits to the owner first, so this process is denied. Changing the
        // group may itself need privileges, hence the skip.
        if (::chown(path.constData(), ::geteuid(), dialout->gr_gid) != 0 ||
            ::chmod(path.constData(), 0060) != 0)
            QSKIP("cannot hand the pseudo-terminal to the group 'dialout'");
        if (::getegid() == dialout->gr_gid)
            QSKIP("the test runs in the group 'dialout'");

        Fixture f;
        // A process with the override capability, such as root, ignores the mode bits and would
        // open the port, so there would be no refusal to check.
        const test::OwnerRightsOnly ownerRights;
        if (!ownerRights.active())
            QSKIP("cannot drop the override capability");
        f.connectTo(pty.slavePath());
        f.verifyRefused(pty.slavePath());
        QCOMPARE(
            LogText(f.form),
            QStringLiteral("Permission denied for %1: add your user to the group 'dialout' and log in again")
                .arg(pty.slavePath()));
    }

    void aMissingDeviceLogsThatItDoesNotExist()
    {
        Fixture f;
        f.connectTo(QStringLiteral("ttyTARVIK42"));
        // The status panel keeps the name as typed, while the log gives the full path under /dev.
        f.verifyRefused(QStringLiteral("ttyTARVIK42"));
        QCOMPARE(LogText(f.form), QStringLiteral("/dev/ttyTARVIK42 does not exist"));
    }

    void aPortAnotherProgramHoldsShowsTheBoxAlone()
    {
        test::QtPty pty;
        QVERIFY(pty.isValid());
        QtSerialLink holder;
        // The holder must open first, and being declared before the fixture it keeps the port
        // until the window is gone.
        holder.open(pty.slavePath(), LineSettings{});
        Fixture f;
        f.connectTo(pty.slavePath());
        f.verifyRefused(pty.slavePath());
        QCOMPARE(LogText(f.form), QString());
    }
};

QTEST_MAIN(PortRefusalTest)
#include "port_refusal_test.moc"
