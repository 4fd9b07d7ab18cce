// The port list: the entry shown for each port, whether a port that came back is the adapter that
// went, the list's order, what a Windows instance id says of an adapter, the watcher that says when
// the set changes, and the ports this machine reports. One source for Linux and, under wine, the
// Windows build, where adapters entered in wine's device tree stand in for plugged ones.

#include "link/device_instance_id.h"
#include "link/port_list.h"
#include "link/port_watcher.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#ifdef _WIN32
#include "wine_fake_adapter.h"
#endif

#include <algorithm>
#include <cctype>
#include <iostream>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

// Readable failure messages for texts.
void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace tarvik::link {

// Stands in the namespace of PortDescription because GoogleTest finds PrintTo by
// argument-dependent lookup. The USB ids are not printed, so two ports that differ just in them
// look alike in a failure message.
void PrintTo(const PortDescription &port, std::ostream *out)
{
    *out << '{' << port.name.toStdString() << ", " << port.device.toStdString() << ", \""
         << port.description.toStdString() << "\", \"" << port.manufacturer.toStdString() << "\", serial \""
         << port.serialNumber.toStdString() << "\"}";
}

} // namespace tarvik::link

using namespace tarvik::link;
using namespace std::chrono_literals;

namespace {

// The longest waitForAnnounced() runs its event loop. A test that passes leaves the loop as soon
// as the announcement comes, so a generous limit costs time in failures alone.
constexpr std::chrono::milliseconds kDeadline = 10s;

// GoogleTest takes only letters, digits and underscores in a parameter's name, so each other
// character becomes an underscore: "USB adapter with everything" gives
// "USB_adapter_with_everything". Names within a suite must still differ after this, since
// GoogleTest rejects duplicates.
std::string caseName(const char *text)
{
    std::string name = text;
    // The cast below matters where char is signed: std::isalnum is undefined for negative values
    // other than EOF, which bytes of UTF-8 text would be.
    for (char &ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
}

// Sets three texts and leaves the device, the manufacturer and the USB ids at their defaults.
// Whole descriptions are compared in the tests, so a port built here equals another one only if
// those fields are untouched there too.
PortDescription Port(const char *name, const char *serial = "", const char *description = "")
{
    PortDescription port;
    port.name = QString::fromUtf8(name);
    port.serialNumber = QString::fromUtf8(serial);
    port.description = QString::fromUtf8(description);
    return port;
}

// ---- the entry of a port list ----

struct EntryCase {
    const char *name;
    PortDescription port;
    const char *expected;
};

void PrintTo(const EntryCase &c, std::ostream *out)
{
    *out << c.name;
}

// Adds the maker and the USB ids to what Port() sets. Ids left out are absent rather than zero,
// and the device stays unset; Expected() fills it for ports that are compared with real listings.
PortDescription Described(const char *name, const char *description, const char *manufacturer,
                          const char *serial, std::optional<quint16> vendor = {},
                          std::optional<quint16> product = {})
{
    PortDescription port = Port(name, serial, description);
    port.manufacturer = QString::fromUtf8(manufacturer);
    port.vendorId = vendor;
    port.productId = product;
    return port;
}

class Entry : public testing::TestWithParam<EntryCase> {};

TEST_P(Entry, SaysWhatThePortIs)
{
    // The expected texts hold a dash outside ASCII, so they are decoded as UTF-8 explicitly.
    EXPECT_EQ(PortEntryText(GetParam().port), QString::fromUtf8(GetParam().expected));
}

// The description follows the dash; maker, serial number and USB ids share one pair of
// parentheses. A maker is left out when the description holds it in any case, as "ftdi" in "FTDI
// FT232R". USB ids show when both description and maker are missing, even beside a serial number,
// as four hex digits each: 0x0043 gives "0043". Runs of white space in a device's texts shrink to
// one blank and vanish at the ends, but the port's name is left alone, leading blank included.
INSTANTIATE_TEST_SUITE_P(
    Cases, Entry,
    testing::Values(
        EntryCase{"USB adapter with everything", Described("ttyUSB0", "FT232R USB UART", "FTDI", "A50285BI"),
                  "ttyUSB0 — FT232R USB UART (FTDI, serial A50285BI)"},
        EntryCase{"built-in port the system says nothing of", Described("ttyS0", "", "", ""), "ttyS0"},
        EntryCase{"description alone", Described("COM1", "Communications Port", "", ""),
                  "COM1 — Communications Port"},
        EntryCase{"maker in parentheses loses them",
                  Described("COM1", "Communications Port", "(Standard port types)", ""),
                  "COM1 — Communications Port (Standard port types)"},
        EntryCase{"maker the description names already", Described("ttyUSB0", "FTDI FT232R", "ftdi", "A5"),
                  "ttyUSB0 — FTDI FT232R (serial A5)"},
        EntryCase{"maker without a description", Described("ttyUSB1", "", "QinHeng Electronics", ""),
                  "ttyUSB1 (QinHeng Electronics)"},
        EntryCase{"serial number alone", Described("ttyUSB2", "", "", "0001"), "ttyUSB2 (serial 0001)"},
        EntryCase{"USB ids when nothing else names it", Described("ttyACM0", "", "", "", 0x2341, 0x0043),
                  "ttyACM0 (USB 2341:0043)"},
        EntryCase{"USB ids with the serial number", Described("ttyACM0", "", "", "75735", 0x2341, 0x0043),
                  "ttyACM0 (serial 75735, USB 2341:0043)"},
        EntryCase{"no USB ids once it is named", Described("ttyACM0", "Uno", "Arduino", "", 0x2341, 0x0043),
                  "ttyACM0 — Uno (Arduino)"},
        EntryCase{"a device's line breaks and tabs stay on one line",
                  Described("COM7", " USB\r\nSerial\tPort ", "Acme\n", " X1 "),
                  "COM7 — USB Serial Port (Acme, serial X1)"},
        EntryCase{"blank texts are no texts", Described("COM8", "  ", " \t", " "), "COM8"},
        EntryCase{"a name is shown as it stands", Described(" odd name", "", "", ""), " odd name"}),
    [](const testing::TestParamInfo<EntryCase> &info) { return caseName(info.param.name); });

// ---- the same adapter ----

struct SameCase {
    const char *name;
    PortDescription before;
    PortDescription now;
    // Given in each case, so both naming rules are tested on either platform.
    PortNaming naming;
    bool same;
};

void PrintTo(const SameCase &c, std::ostream *out)
{
    *out << c.name;
}

class Same : public testing::TestWithParam<SameCase> {};

TEST_P(Same, ByTheSerialNumberElseThePort)
{
    const SameCase &c = GetParam();
    EXPECT_EQ(SameAdapter(c.before, c.now, c.naming), c.same);
}

constexpr PortNaming kPosix = PortNaming::Posix;
constexpr PortNaming kWindows = PortNaming::Windows;

// Two serial numbers decide by themselves, whatever the names: A5 on ttyUSB0 is A5 on ttyUSB1,
// while A5 and B7 differ on the same name. They are compared with case. If either side has none,
// the names decide by the device they open: COM1 matches ttyS0 under Posix naming, and COM12
// matches its prefixed form under Windows naming. Case counts in Posix names but not in Windows
// ones. Two empty names do not match.
INSTANTIATE_TEST_SUITE_P(
    Cases, Same,
    testing::Values(
        SameCase{"same serial under a new name", Port("ttyUSB0", "A5"), Port("ttyUSB1", "A5"), kPosix, true},
        SameCase{"another adapter at the same name", Port("ttyUSB0", "A5"), Port("ttyUSB0", "B7"), kPosix,
                 false},
        SameCase{"serial numbers differ in case", Port("COM3", "a5"), Port("COM3", "A5"), kWindows, false},
        SameCase{"one without a serial number at the same name", Port("ttyUSB0", "A5"), Port("ttyUSB0"),
                 kPosix, true},
        SameCase{"one without a serial number at another name", Port("ttyUSB0"), Port("ttyUSB1", "A5"),
                 kPosix, false},
        SameCase{"no serial numbers, same name", Port("ttyUSB0"), Port("ttyUSB0"), kPosix, true},
        SameCase{"no serial numbers, other name", Port("ttyUSB0"), Port("ttyUSB1"), kPosix, false},
        SameCase{"COM1 opens ttyS0 on Linux", Port("COM1"), Port("ttyS0"), kPosix, true},
        SameCase{"Linux names differ in case", Port("ttyusb0"), Port("ttyUSB0"), kPosix, false},
        SameCase{"Windows names ignore case", Port("com3"), Port("COM3"), kWindows, true},
        SameCase{"COM12 with its device prefix", Port("\\\\.\\COM12"), Port("COM12"), kWindows, true},
        SameCase{"no name is no port", Port(""), Port(""), kPosix, false}),
    [](const testing::TestParamInfo<SameCase> &info) { return caseName(info.param.name); });

struct FindCase {
    const char *name;
    PortDescription before;
    std::vector<PortDescription> ports;
    // Empty when no port in the list is the adapter sought.
    std::optional<PortDescription> found;
};

void PrintTo(const FindCase &c, std::ostream *out)
{
    *out << c.name;
}

class Find : public testing::TestWithParam<FindCase> {};

TEST_P(Find, TheAdapterThatCameBack)
{
    const FindCase &c = GetParam();
    // The naming is passed explicitly because these cases use Linux names, and the same source is
    // also built for Windows.
    EXPECT_EQ(FindSameAdapter(c.ports, c.before, kPosix), c.found);
}

// A matching serial number wins over a matching name, wherever it stands in the list: a bare
// ttyUSB0 comes first and would do for SameAdapter(), yet ttyUSB3 with A5 is chosen. Among ports
// that share a serial number, as two channels of one adapter do, the name settles it. What comes
// back is the entry from the list, not the old description, so the last case gains the text
// "CH340".
INSTANTIATE_TEST_SUITE_P(
    Cases, Find,
    testing::Values(FindCase{"nothing plugged", Port("ttyUSB0", "A5"), {}, std::nullopt},
                    FindCase{"only other adapters",
                             Port("ttyUSB0", "A5"),
                             {Port("ttyUSB0", "B7"), Port("ttyUSB1", "C9")},
                             std::nullopt},
                    FindCase{"back under a new name",
                             Port("ttyUSB0", "A5"),
                             {Port("ttyUSB0", "B7"), Port("ttyUSB1", "A5")},
                             Port("ttyUSB1", "A5")},
                    FindCase{"its serial number beats a nameless adapter at its old name",
                             Port("ttyUSB0", "A5"),
                             {Port("ttyUSB0"), Port("ttyUSB3", "A5")},
                             Port("ttyUSB3", "A5")},
                    FindCase{"of two channels with one serial number, the same name",
                             Port("ttyUSB1", "FT9", "B"),
                             {Port("ttyUSB0", "FT9", "A"), Port("ttyUSB1", "FT9", "B")},
                             Port("ttyUSB1", "FT9", "B")},
                    FindCase{"an adapter without serial number, by its name",
                             Port("ttyUSB0"),
                             {Port("ttyS0"), Port("ttyUSB0", "", "CH340")},
                             Port("ttyUSB0", "", "CH340")}),
    [](const testing::TestParamInfo<FindCase> &info) { return caseName(info.param.name); });

// ---- the list's order ----

TEST(PortOrder, NumbersByValueLettersInAnyCase)
{
    // Digits compare as numbers, so ttyUSB9 stands before ttyUSB10, and letters compare without
    // case, so com3 falls between COM2 and COM10. ttyS02 and ttyS2 have the same value; the
    // spelling with the leading zero goes first.
    const std::vector<QString> expected = {"COM1",  "COM2",   "com3",    "COM10",   "ttyACM0", "ttyS02",
                                           "ttyS2", "ttyS10", "ttyUSB0", "ttyUSB1", "ttyUSB9", "ttyUSB10"};
    std::vector<PortDescription> ports;
    // The input is the expected list reversed and then turned by five places, so it starts with
    // ttyS2 and is neither sorted nor a plain reversal. The rotation needs at least five names in
    // the list.
    for (auto it = expected.rbegin(); it != expected.rend(); ++it)
        ports.push_back(Port(it->toUtf8().constData()));
    std::rotate(ports.begin(), ports.begin() + 5, ports.end());
    std::sort(ports.begin(), ports.end(), ListedBefore);
    std::vector<QString> names;
    for (const PortDescription &port : ports)
        names.push_back(port.name);
    EXPECT_EQ(names, expected);
}

// With equal names the serial number decides here, A5 before B7, so the result does not depend on
// the order in which the ports were listed. The last check holds ListedBefore() to what std::sort
// demands of a comparison: nothing comes before itself.
TEST(PortOrder, EqualNamesAreOrderedByTheRest)
{
    const PortDescription a = Port("ttyUSB0", "A5");
    const PortDescription b = Port("ttyUSB0", "B7");
    EXPECT_TRUE(ListedBefore(a, b));
    EXPECT_FALSE(ListedBefore(b, a));
    EXPECT_FALSE(ListedBefore(a, a));
}

// ---- Windows instance ids ----

struct IdCase {
    const char *name;
    const char *instanceId;
    std::optional<quint16> vendor;
    std::optional<quint16> product;
    // An empty text stands for an id that tells no serial number.
    const char *serial;
    // True for an id with an interface part such as MI_00: one function of a composite device, not
    // the device as a whole.
    bool usbInterface;
};

void PrintTo(const IdCase &c, std::ostream *out)
{
    *out << c.name;
}

class InstanceId : public testing::TestWithParam<IdCase> {};

TEST_P(InstanceId, TellsTheAdapter)
{
    const IdCase &c = GetParam();
    const QString id = QString::fromUtf8(c.instanceId);
    const UsbIdentity identity = UsbIdentityOf(id);
    EXPECT_EQ(identity.vendorId, c.vendor);
    EXPECT_EQ(identity.productId, c.product);
    EXPECT_EQ(identity.serialNumber, QString::fromUtf8(c.serial));
    EXPECT_EQ(IsUsbInterface(id), c.usbInterface);
}

// Vendor and product are the hex digits after VID_ and PID_, in either case: "VID_10c4" gives
// 0x10c4. On the USB bus the last part is the serial number, unless it is one Windows made up,
// such as "5&2E3B7A1&0&2". On FTDI's bus it is the third field between plus signs, less its final
// channel letter: A50285BIA gives A50285BI. An id cut short to "VID_04" yields no vendor, though
// its last part, X, still counts as serial number.
INSTANTIATE_TEST_SUITE_P(
    Cases, InstanceId,
    testing::Values(IdCase{"USB device with a serial number", "USB\\VID_0403&PID_6001\\A50285BI", 0x0403,
                           0x6001, "A50285BI", false},
                    IdCase{"lower case", "usb\\vid_10c4&pid_ea60\\0001", 0x10c4, 0xea60, "0001", false},
                    IdCase{"an id Windows made up", "USB\\VID_1A86&PID_7523\\5&2E3B7A1&0&2", 0x1a86, 0x7523,
                           "", false},
                    IdCase{"FTDI's bus drops the channel letter",
                           "FTDIBUS\\VID_0403+PID_6001+A50285BIA\\0000", 0x0403, 0x6001, "A50285BI", false},
                    IdCase{"FTDI's bus without a serial number",
                           "FTDIBUS\\VID_0403+PID_6001+7&1F2E&0&1\\0000", 0x0403, 0x6001, "", false},
                    IdCase{"an interface of a composite device",
                           "USB\\VID_2341&PID_8036&MI_00\\6&2C5B1D3&0&0000", 0x2341, 0x8036, "", true},
                    IdCase{"a built-in port", "ACPI\\PNP0501\\1", std::nullopt, std::nullopt, "", false},
                    IdCase{"a port of no bus", "ROOT\\PORTS\\0000", std::nullopt, std::nullopt, "", false},
                    IdCase{"ids cut short", "USB\\VID_04\\X", std::nullopt, std::nullopt, "X", false},
                    IdCase{"no id", "", std::nullopt, std::nullopt, "", false}),
    [](const testing::TestParamInfo<IdCase> &info) { return caseName(info.param.name); });

// ---- the watcher ----

// A set of ports the test changes at will, and what the watcher announced.
struct WatchedPorts {
    std::vector<PortDescription> present;
    // Counts how often the watcher asked for the list, which shows listings that led to no
    // announcement.
    int listings = 0;
    std::vector<std::vector<PortDescription>> announced;

    // The lister reads `present` at the time of the call, so a test changes the ports by assigning
    // to it. It holds a pointer to this object, which must therefore outlive the watcher and stay
    // where it is; the tests declare it before the watcher.
    PortLister lister()
    {
        return [this] {
            ++listings;
            return present;
        };
    }

    // Call this before start(): the first listing is announced within start() itself, and a later
    // connection would miss it. Being connected first also puts this slot ahead of the one in
    // waitForAnnounced().
    void record(PortWatcher &watcher)
    {
        QObject::connect(&watcher, &PortWatcher::portsChanged,
                         [this](const std::vector<PortDescription> &ports) { announced.push_back(ports); });
    }

    // Runs the event loop until `watcher` has announced `count` sets, or the deadline passes.
    bool waitForAnnounced(PortWatcher &watcher, std::size_t count)
    {
        // Sets announced earlier send no new signal, so without this check the loop would sit
        // until the deadline.
        if (announced.size() >= count)
            return true;
        QEventLoop loop;
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
        // Slots run in the order of their connection, so record() has already stored the set when
        // this one counts. With `loop` as the context the connection ends when the function
        // returns; otherwise a later signal would call a lambda whose references to locals are
        // gone.
        QObject::connect(&watcher, &PortWatcher::portsChanged, &loop, [&] {
            if (announced.size() >= count)
                loop.quit();
        });
        deadline.start(kDeadline);
        loop.exec();
        // Judged by the count and not by what ended the loop, so an announcement that arrives
        // right at the deadline still passes.
        return announced.size() >= count;
    }
};

// Long enough that the timer never fires during a test, leaving start(), refresh() and the folder
// as the causes of a listing. It is 86,400,000 ms, which still fits a 32-bit int.
constexpr std::chrono::milliseconds kNeverPolls = 24h;

// A listener thus learns that there are no ports, rather than hearing nothing. The size is checked
// with ASSERT because a failed EXPECT would go on to index an empty vector.
TEST(PortWatcher, AnnouncesTheFirstListingEvenEmpty)
{
    WatchedPorts ports;
    PortWatcher watcher(ports.lister(), kNeverPolls);
    ports.record(watcher);
    watcher.start();
    ASSERT_EQ(ports.announced.size(), 1u);
    EXPECT_TRUE(ports.announced[0].empty());
    EXPECT_TRUE(watcher.isActive());
}

TEST(PortWatcher, AnnouncesEachChangeOfTheSetOnly)
{
    WatchedPorts ports;
    // Put in unsorted on purpose: the first announcement is expected with ttyS0 ahead of ttyUSB0.
    ports.present = {Port("ttyUSB0", "A5"), Port("ttyS0")};
    PortWatcher watcher(ports.lister(), kNeverPolls);
    ports.record(watcher);
    watcher.start();

    ports.present = {Port("ttyS0"), Port("ttyUSB0", "A5")};
    watcher.refresh(); // the same set listed in another order
    ports.present.push_back(Port("ttyACM0", "", "Uno"));
    watcher.refresh(); // plugged
    watcher.refresh();
    ports.present = {Port("ttyS0"), Port("ttyUSB0", "B7")};
    watcher.refresh(); // pulled one, swapped the other at its name
    ports.present = {Port("ttyS0"), Port("ttyUSB0", "B7", "FT232R")};
    watcher.refresh(); // the same adapter, now described

    // Four announcements from six listings. The reordered set and the repeated refresh() add
    // nothing, while a new serial number at an old name, or just a new description, counts as a
    // change. Each set is in ListedBefore() order.
    const std::vector<std::vector<PortDescription>> expected = {
        {Port("ttyS0"), Port("ttyUSB0", "A5")},
        {Port("ttyACM0", "", "Uno"), Port("ttyS0"), Port("ttyUSB0", "A5")},
        {Port("ttyS0"), Port("ttyUSB0", "B7")},
        {Port("ttyS0"), Port("ttyUSB0", "B7", "FT232R")},
    };
    EXPECT_EQ(ports.announced, expected);
    EXPECT_EQ(watcher.ports(), expected.back());
    // One listing from start() and five from refresh().
    EXPECT_EQ(ports.listings, 6);
}

// stop() keeps the last set, and start() lists anew and compares with it. The first restart finds
// ttyUSB0 still there and stays silent, so the count remains 1; the second finds it gone and
// announces the empty set.
TEST(PortWatcher, RestartedAnnouncesOnlyWhatChangedMeanwhile)
{
    WatchedPorts ports;
    ports.present = {Port("ttyUSB0", "A5")};
    PortWatcher watcher(ports.lister(), kNeverPolls);
    ports.record(watcher);
    watcher.start();
    watcher.stop();
    EXPECT_FALSE(watcher.isActive());
    watcher.start();
    EXPECT_EQ(ports.announced.size(), 1u);
    watcher.stop();
    ports.present.clear();
    watcher.start();
    ASSERT_EQ(ports.announced.size(), 2u);
    EXPECT_TRUE(ports.announced[1].empty());
}

TEST(PortWatcher, PollsOnItsOwn)
{
    WatchedPorts ports;
    PortWatcher watcher(ports.lister(), 10ms);
    ports.record(watcher);
    watcher.start();
    // Changed after start() has announced the empty set and with no refresh() called, so the
    // second announcement has to come from the 10 ms poll.
    ports.present = {Port("ttyUSB0", "A5")};
    ASSERT_TRUE(ports.waitForAnnounced(watcher, 2)) << "no poll saw the adapter plugged";
    EXPECT_EQ(ports.announced[1], ports.present);
}

TEST(PortWatcher, AChangeInTheFolderListsBeforeThePoll)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    WatchedPorts ports;
    PortWatcher watcher(ports.lister(), kNeverPolls, folder.path());
    ports.record(watcher);
    watcher.start();
    ports.present = {Port("ttyUSB0", "A5")};
    // The file serves purely as a trigger: the lister returns `present` and does not look into the
    // folder. With a poll interval of a day, just the folder watch can bring the second
    // announcement within the deadline.
    QFile node(folder.filePath(QStringLiteral("ttyUSB0")));
    ASSERT_TRUE(node.open(QIODevice::WriteOnly));
    node.close();
    ASSERT_TRUE(ports.waitForAnnounced(watcher, 2)) << "the new node in the folder listed nothing";
    EXPECT_EQ(ports.announced[1], ports.present);
}

// ---- this machine's ports ----

TEST(DetectedPorts, EachNameOpensItsDevice)
{
    // Runs on whatever ports the machine has. With none the loop checks nothing and the test
    // passes, so the count is printed below to show how much was covered.
    const std::vector<PortDescription> ports = DetectedPorts();
    QSet<QString> names;
    for (const PortDescription &port : ports) {
        SCOPED_TRACE(port.name.toStdString());
        EXPECT_FALSE(port.name.isEmpty());
        EXPECT_EQ(port.device, devicePathForPort(port.name));
#ifndef _WIN32
        // Left out on Windows, where a device path such as \\.\COM3 names no entry in a folder.
        EXPECT_TRUE(QFileInfo::exists(port.device));
#endif
        // Compared in upper case, so COM3 and com3 count as one port listed twice.
        EXPECT_FALSE(names.contains(port.name.toUpper())) << "listed twice";
        names.insert(port.name.toUpper());
    }
    EXPECT_TRUE(std::is_sorted(ports.begin(), ports.end(), ListedBefore));
    std::cout << "[          ] " << ports.size() << " port(s) here\n";
    for (const PortDescription &port : ports)
        std::cout << "[          ]   " << PortEntryText(port).toStdString() << '\n';
}

#ifdef _WIN32
// Given --listed NAME (wine's COM5, mapped to the simulator by the test fixture), that port is
// among the ports listed.
TEST(DetectedPorts, ListsThePortTheSystemWasGiven)
{
    // GoogleTest has taken its own flags out of argv before the application object is built in
    // main(), so --listed and its value are still here.
    const QStringList arguments = QCoreApplication::arguments();
    const qsizetype at = arguments.indexOf(QStringLiteral("--listed"));
    // Also skips when --listed is the last argument, where reading the name after it would run
    // past the list.
    if (at < 0 || at + 1 >= arguments.size())
        GTEST_SKIP() << "no --listed port given";
    const QString name = arguments[at + 1];
    const std::vector<PortDescription> ports = DetectedPorts();
    const auto found = std::find_if(ports.begin(), ports.end(),
                                    [&](const PortDescription &port) { return port.name == name; });
    ASSERT_NE(found, ports.end()) << name.toStdString() << " is not listed";
    EXPECT_EQ(found->device, devicePathForPort(name));
}

// Returns a copy, so the result stays valid when the list it came from goes away or moves. The
// name must match in case as well.
std::optional<PortDescription> Listed(const std::vector<PortDescription> &ports, const char *name)
{
    const auto found = std::find_if(ports.begin(), ports.end(), [&](const PortDescription &port) {
        return port.name == QLatin1String(name);
    });
    if (found == ports.end())
        return std::nullopt;
    return *found;
}

// Adds the device path that Described() leaves unset, so that the whole description can be
// compared with one from DetectedPorts().
PortDescription Expected(const char *name, const char *description, const char *manufacturer,
                         const char *serial, quint16 vendor, quint16 product)
{
    PortDescription port = Described(name, description, manufacturer, serial, vendor, product);
    port.device = devicePathForPort(port.name);
    return port;
}

// Adapters entered in wine's device tree as their drivers would: what SetupAPI holds of each.
TEST(WineAdapters, ListedWithWhatTheirDriversSay)
{
    if (!tarvik::test::UnderWine())
        GTEST_SKIP() << "enters devices in the device tree: only under wine";
    using tarvik::test::FakeAdapter;
    const FakeAdapter ftdi(
        {L"FTDIBUS\\VID_0403+PID_6001+A50285BIA\\0000", L"USB Serial Port", nullptr, L"FTDI", L"COM7"});
    const FakeAdapter ch340(
        {L"USB\\VID_1A86&PID_7523\\5&2E3B7A1&0&2", L"USB-SERIAL CH340", nullptr, L"wch.cn", L"COM8"});
    // Has no second text, and its third one carries the port name. The listing is expected to fall
    // back on that text and cut off " (COM9)".
    const FakeAdapter prolific({L"USB\\VID_067B&PID_2303\\8&1B3A&0&1", nullptr,
                                L"Prolific USB-to-Serial Comm Port (COM9)", L"Prolific", L"COM9"});
    // Entered to be left out: its port name is LPT2, so it must not show up among the serial
    // ports.
    const FakeAdapter printer({L"USB\\VID_04B8&PID_0005\\X1", L"Printer Port", nullptr, L"Epson", L"LPT2"});
    // Goes through pointers so that the adapters are not copied. Stopping here on an error keeps a
    // failed entry in the device tree from looking like a fault in the listing.
    for (const FakeAdapter *adapter : {&ftdi, &ch340, &prolific, &printer})
        ASSERT_TRUE(adapter->error().isEmpty()) << adapter->error().toStdString();

    const std::vector<PortDescription> ports = DetectedPorts();
    EXPECT_EQ(Listed(ports, "COM7"), Expected("COM7", "USB Serial Port", "FTDI", "A50285BI", 0x0403, 0x6001));
    // No serial number is expected for this adapter, because the last part of its id is one that
    // Windows made up.
    EXPECT_EQ(Listed(ports, "COM8"), Expected("COM8", "USB-SERIAL CH340", "wch.cn", "", 0x1a86, 0x7523));
    EXPECT_EQ(Listed(ports, "COM9"),
              Expected("COM9", "Prolific USB-to-Serial Comm Port", "Prolific", "", 0x067b, 0x2303));
    EXPECT_EQ(Listed(ports, "LPT2"), std::nullopt) << "a printer port is no serial port";
    EXPECT_TRUE(std::is_sorted(ports.begin(), ports.end(), ListedBefore));
}

// The adapter pulled mid-procedure and plugged into another socket: the watcher over the real
// listing announces both, and the port it came back on is found as the same adapter.
TEST(WineAdapters, PulledAndBackOnAnotherPort)
{
    if (!tarvik::test::UnderWine())
        GTEST_SKIP() << "enters devices in the device tree: only under wine";
    using tarvik::test::FakeAdapter;
    WatchedPorts ports;
    PortWatcher watcher(&DetectedPorts, kNeverPolls);
    ports.record(watcher);
    // Announces the ports already present, so the plugged adapter makes the second set, its
    // removal the third and its return the fourth. The counts assume that no other port changes in
    // between.
    watcher.start();

    // Held by pointer so that the test chooses when the adapter goes: reset() destroys it, and the
    // next listing is expected without COM11.
    auto adapter = std::make_unique<FakeAdapter>(tarvik::test::FakeAdapterFields{
        L"USB\\VID_10C4&PID_EA60\\0001", L"CP2102 USB to UART Bridge Controller", nullptr, L"Silicon Labs",
        L"COM11"});
    ASSERT_TRUE(adapter->error().isEmpty()) << adapter->error().toStdString();
    watcher.refresh();
    ASSERT_EQ(ports.announced.size(), 2u);
    // A copy, needed later as the description to search by, when the adapter is no longer listed.
    const std::optional<PortDescription> before = Listed(ports.announced.back(), "COM11");
    ASSERT_TRUE(before);
    EXPECT_EQ(before->serialNumber, QStringLiteral("0001"));

    adapter.reset();
    watcher.refresh();
    ASSERT_EQ(ports.announced.size(), 3u);
    EXPECT_EQ(Listed(ports.announced.back(), "COM11"), std::nullopt);
    EXPECT_EQ(FindSameAdapter(ports.announced.back(), *before), std::nullopt);

    // The same instance id and therefore the same serial number, 0001, but another port name.
    adapter = std::make_unique<FakeAdapter>(tarvik::test::FakeAdapterFields{
        L"USB\\VID_10C4&PID_EA60\\0001", L"CP2102 USB to UART Bridge Controller", nullptr, L"Silicon Labs",
        L"COM12"});
    ASSERT_TRUE(adapter->error().isEmpty()) << adapter->error().toStdString();
    watcher.refresh();
    ASSERT_EQ(ports.announced.size(), 4u);
    // COM11 and COM12 open different devices, so the match can come from the serial number alone.
    const std::optional<PortDescription> back = FindSameAdapter(ports.announced.back(), *before);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->name, QStringLiteral("COM12"));
}
#endif

} // namespace

// The tests need this main() because timers, the event loop and arguments() rely on a
// QCoreApplication that lives while they run. GoogleTest is initialised first so that it removes
// its own flags before Qt reads argc and argv.
int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
