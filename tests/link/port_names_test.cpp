/*
 * Checks how a port name typed or reported becomes a device path, and which names a list of
 * choices offers. The tables in the _data() slots feed the slots of the same name, one run for
 * each row. The naming rule is a column of its own, so Posix and Windows results are tested on
 * either system. The last test alone asks the machine for its ports.
 */
#include "link/port_names.h"

#include <QTest>

using tarvik::link::PortNaming;

// Lets a PortNaming travel in a test column, which stores its values as QVariant. The macro has to
// stand outside any namespace.
Q_DECLARE_METATYPE(tarvik::link::PortNaming)

class PortNamesTest : public QObject {
    Q_OBJECT
private slots:
    void devicePath_data()
    {
        QTest::addColumn<PortNaming>("naming");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("device");

        // COM and a number from 1 up, in either case, means the ttyS device one lower: COM12 gives
        // ttyS11. A zero, a leading zero, trailing letters or a number too large leaves an
        // ordinary name. Such names get /dev/ in front, blanks kept, while absolute paths and the
        // empty name stay as they are.
        const PortNaming posix = PortNaming::Posix;
        QTest::newRow("COM1 is the first ttyS") << posix << "COM1"
                                                << "/dev/ttyS0";
        QTest::newRow("COM8") << posix << "COM8"
                              << "/dev/ttyS7";
        QTest::newRow("COM12 beyond the list") << posix << "COM12"
                                               << "/dev/ttyS11";
        QTest::newRow("lower-case com") << posix << "com3"
                                        << "/dev/ttyS2";
        QTest::newRow("COM0 is no COM port") << posix << "COM0"
                                             << "/dev/COM0";
        QTest::newRow("leading zero is no COM port") << posix << "COM01"
                                                     << "/dev/COM01";
        QTest::newRow("COM alone") << posix << "COM"
                                   << "/dev/COM";
        QTest::newRow("COM with letters") << posix << "COM1a"
                                          << "/dev/COM1a";
        QTest::newRow("huge number is a name") << posix << "COM99999999999"
                                               << "/dev/COM99999999999";
        QTest::newRow("trailing blank kept") << posix << "COM1 "
                                             << "/dev/COM1 ";
        QTest::newRow("leading blank kept") << posix << " COM1"
                                            << "/dev/ COM1";
        QTest::newRow("USB adapter") << posix << "ttyUSB0"
                                     << "/dev/ttyUSB0";
        QTest::newRow("relative path under /dev") << posix << "pts/4"
                                                  << "/dev/pts/4";
        QTest::newRow("absolute path") << posix << "/dev/pts/4"
                                       << "/dev/pts/4";
        QTest::newRow("path outside /dev") << posix << "/tmp/sim"
                                           << "/tmp/sim";
        QTest::newRow("empty") << posix << ""
                               << "";

        // COM names get the prefix \\.\, which Windows requires from COM10 upwards, and keep their
        // case. A name that has it already does not get it twice, and CNCA0, no COM name, passes
        // unchanged.
        const PortNaming windows = PortNaming::Windows;
        QTest::newRow("win COM1") << windows << "COM1"
                                  << "\\\\.\\COM1";
        QTest::newRow("win COM12 needs the prefix") << windows << "COM12"
                                                    << "\\\\.\\COM12";
        QTest::newRow("win lower-case") << windows << "com2"
                                        << "\\\\.\\com2";
        QTest::newRow("win prefixed already") << windows << "\\\\.\\COM3"
                                              << "\\\\.\\COM3";
        QTest::newRow("win other name") << windows << "CNCA0"
                                        << "CNCA0";
        QTest::newRow("win empty") << windows << ""
                                   << "";
    }

    void devicePath()
    {
        // The names of these variables must be the column names given in devicePath_data(), since
        // QFETCH looks the values up by them.
        QFETCH(PortNaming, naming);
        QFETCH(QString, name);
        QFETCH(QString, device);
        QCOMPARE(tarvik::link::devicePathForPort(name, naming), device);
    }

    void choices_data()
    {
        QTest::addColumn<PortNaming>("naming");
        QTest::addColumn<QStringList>("reported");
        // What should follow the eight fixed COM entries, not the whole list.
        QTest::addColumn<QStringList>("extra");

        QTest::newRow("nothing reported") << PortNaming::Posix << QStringList{} << QStringList{};
        QTest::newRow("USB ports follow in order")
            << PortNaming::Posix << QStringList{"ttyUSB1", "ttyACM0"} << QStringList{"ttyUSB1", "ttyACM0"};
        // ttyS0 and ttyS7 open the devices of COM1 and COM8, which are offered already. ttyS8
        // would be COM9, beyond the eight, so it is added.
        QTest::newRow("ttyS0 is COM1, ttyS8 is new")
            << PortNaming::Posix << QStringList{"ttyS0", "ttyS7", "ttyS8"} << QStringList{"ttyS8"};
        // Both spellings open /dev/ttyUSB0; the first one reported stays.
        QTest::newRow("a device reported twice once")
            << PortNaming::Posix << QStringList{"ttyUSB0", "/dev/ttyUSB0"} << QStringList{"ttyUSB0"};
        QTest::newRow("windows COM3 is listed already")
            << PortNaming::Windows << QStringList{"COM3", "com4", "COM9"} << QStringList{"COM9"};
    }

    void choices()
    {
        QFETCH(PortNaming, naming);
        QFETCH(QStringList, reported);
        QFETCH(QStringList, extra);
        const QStringList expected =
            QStringList{"COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8"} + extra;
        QCOMPARE(tarvik::link::portChoices(reported, naming), expected);
    }

    void availableChoicesStartWithTheEightComPorts()
    {
        QStringList choices = tarvik::link::availablePortChoices();
        QVERIFY(choices.size() >= 8);
        // The extra parentheses keep the macro from splitting the braced list at its commas.
        QCOMPARE(choices.mid(0, 8),
                 (QStringList{"COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8"}));
        // removeDuplicates() returns how many entries it took out, so 0 means there were none. It
        // alters the list, hence the missing const.
        QCOMPARE(choices.removeDuplicates(), qsizetype(0));
    }
};

QTEST_GUILESS_MAIN(PortNamesTest)
#include "port_names_test.moc"
