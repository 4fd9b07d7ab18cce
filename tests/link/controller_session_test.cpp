// The controller session over the in-memory link: the line-setting texts, the open and close
// paths, what one notification of received bytes turns into, the failures, and the readings with
// their kind, time and spread on a clock the test moves.

#include "fake_serial_link.h"
#include "poll_periods.h"
#include "link/controller_session.h"
#include "protocol/core_error.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <chrono>
#include <optional>

using namespace tarvik;
using namespace tarvik::link;
using namespace tarvik::protocol;
using namespace tarvik::settings;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(tarvik::protocol::Measurement)
Q_DECLARE_METATYPE(tarvik::protocol::ScaleParameters)
Q_DECLARE_METATYPE(tarvik::settings::LineSettingTexts)

namespace {

const QString kCom3 = QStringLiteral("COM3");
const LineSettingTexts k9600{"9600", "None", "8", "1"};

// What the window and the command line do: probe the port, then read the texts over the settings
// of the previous open and open with them.
bool Open(ControllerSession &session, const QString &portName, const LineSettingTexts &texts = k9600)
{
    if (!session.probe(portName))
        return false;
    session.open(portName, ParseLineSettings(texts, session.lineSettings()));
    return true;
}

LineSettings Settings(qint32 baud, Parity parity, DataBits dataBits, StopBits stopBits)
{
    LineSettings settings;
    settings.baudRate = baud;
    settings.parity = parity;
    settings.dataBits = dataBits;
    settings.stopBits = stopBits;
    return settings;
}

// A session on the fake link with a clock the test sets.
struct Fixture {
    FakeSerialLink link;
    ControllerSession session{link};
    std::chrono::steady_clock::time_point now{std::chrono::hours(1)};

    Fixture()
    {
        session.setClock([this] { return now; });
    }

    void open()
    {
        QVERIFY(Open(session, kCom3));
        link.operations.clear();
    }
};

QByteArray Frame(bool negative, int value)
{
    const char bytes[] = {'S', '1', negative ? '-' : '+', static_cast<char>(value >> 8),
                          static_cast<char>(value & 0xFF)};
    return QByteArray(bytes, 5);
}

QByteArray WeightLine(bool negative, int value)
{
    const char bytes[] = {'W',
                          negative ? '-' : '+',
                          static_cast<char>(value >> 16),
                          static_cast<char>(value >> 8),
                          static_cast<char>(value),
                          '\r',
                          '\n'};
    return QByteArray(bytes, 7);
}

} // namespace

class ControllerSessionTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qRegisterMetaType<Measurement>();
        qRegisterMetaType<ScaleParameters>();
    }

    // The session opens with the settings it is given and keeps them, so that the texts of the next
    // open of the run are read over them; the tables themselves are line_settings_test's.
    void openUsesTheGivenSettingsAndKeepsThemForTheNextOpen()
    {
        const struct {
            const char *speed, *parity, *bits, *stop;
            LineSettings expected;
        } steps[] = {
            {"19200", "none", "5", "1.5", Settings(1200, Parity::None, DataBits::Eight, StopBits::One)},
            {"9600", "Even", "7", "2", Settings(9600, Parity::Even, DataBits::Seven, StopBits::Two)},
            {"19200", "even", " 8", "1 ", Settings(9600, Parity::Even, DataBits::Seven, StopBits::Two)},
            {"$12C", "Mark", "8", "1", Settings(300, Parity::Mark, DataBits::Eight, StopBits::One)},
        };
        FakeSerialLink link;
        ControllerSession session(link);
        for (const auto &s : steps) {
            QVERIFY(Open(session, QStringLiteral("ttyUSB0"), {s.speed, s.parity, s.bits, s.stop}));
            QVERIFY(session.isOpen());
            QCOMPARE(link.openedSettings, s.expected);
            QCOMPARE(session.lineSettings(), s.expected);
            session.close();
            QVERIFY(!session.isOpen());
        }
    }

    void openTakesTheNameAsTypedAndStartsPolling()
    {
        Fixture f;
        QSignalSpy states(&f.session, &ControllerSession::stateChanged);
        QVERIFY(Open(f.session, QStringLiteral("COM12"), {"9600", "", "", ""}));
        QCOMPARE(f.link.operations, (QStringList{"probe COM12", "open COM12"}));
        QCOMPARE(f.link.openedName, QStringLiteral("COM12"));
        QCOMPARE(f.session.deviceName(), QStringLiteral("COM12"));
        QVERIFY(f.session.isOpen());
        QVERIFY(f.session.channel().isPolling());
        QCOMPARE(states.count(), 1);
        QCOMPARE(states.first().first().toBool(), true);
    }

    // A refused probe opens nothing; the cause is there for the log only when the system named one.
    void aRefusedProbeOpensNothing_data()
    {
        QTest::addColumn<bool>("held");
        QTest::addColumn<QString>("cause");
        QTest::newRow("held by another program") << true << QString();
        QTest::newRow("no right to open it")
            << false
            << QStringLiteral("Permission denied for /dev/ttyS2: add your user to the group 'dialout'");
    }

    void aRefusedProbeOpensNothing()
    {
        QFETCH(bool, held);
        QFETCH(QString, cause);
        Fixture f;
        if (held)
            f.link.busyPorts << QStringLiteral("COM3");
        else
            f.link.refusedPorts.insert(QStringLiteral("COM3"), cause);
        QVERIFY(!Open(f.session, kCom3));
        QCOMPARE(f.link.operations, QStringList{"probe COM3"});
        QCOMPARE(f.session.probeFailureCause(), cause);
        QCOMPARE(f.session.deviceName(), QStringLiteral("COM3"));
        QVERIFY(!f.session.isOpen());
        QVERIFY(!f.session.channel().isPolling());

        f.link.busyPorts.clear();
        f.link.refusedPorts.clear();
        QVERIFY(Open(f.session, kCom3));
        QCOMPARE(f.session.probeFailureCause(), QString()); // a probe that passed leaves no cause behind
    }

    // A speed that is no integer ends the open after the probe; the earlier settings stay.
    void aBadSpeedOrAFailingOpenLeavesTheSessionClosed()
    {
        Fixture f;
        QVERIFY(Open(f.session, kCom3));
        f.session.close();
        f.link.operations.clear();

        try {
            Open(f.session, QStringLiteral("COM4"), {"", "Odd", "", ""});
            QFAIL("no conversion error");
        } catch (const ConvertError &error) {
            QCOMPARE(QString::fromStdString(error.what()), QStringLiteral("'' is not a valid integer value"));
        }
        QCOMPARE(f.link.operations, QStringList{"probe COM4"});
        QCOMPARE(f.session.deviceName(), QStringLiteral("COM4"));
        QCOMPARE(f.session.lineSettings(), Settings(9600, Parity::None, DataBits::Eight, StopBits::One));
        QVERIFY(!f.session.isOpen());

        f.link.openError = QStringLiteral("Specified device not found (COM5).");
        QVERIFY_THROWS_EXCEPTION(LinkError, Open(f.session, QStringLiteral("COM5"), {"2400", "", "", ""}));
        QVERIFY(!f.session.isOpen());
        QVERIFY(!f.session.channel().isPolling());
    }

    // The close stops the poll, waits 30 ms and only then releases the port; closing twice does
    // nothing more.
    void closeStopsPollingPausesAndClosesOnce()
    {
        Fixture f;
        f.open();
        QElapsedTimer timer;
        bool pollingAtClose = true;
        f.link.setOnCall([&](const QString &call) {
            if (call == QLatin1String("close"))
                pollingAtClose = f.session.channel().isPolling();
        });
        timer.start();
        f.session.close();
        QVERIFY(timer.elapsed() >= ControllerSession::kClosePauseMs);
        QVERIFY(!pollingAtClose);
        QVERIFY(!f.session.isOpen());
        f.session.close();
        QCOMPARE(f.link.operations, QStringList{"close"});
    }

    void sendKeepsTheDisciplineAndAFailureIsTheCallers()
    {
        Fixture f;
        f.open();
        f.session.send("G2");
        QCOMPARE(f.link.operations, (QStringList{"discardInput", "discardOutput", "write G2"}));
        QCOMPARE(f.link.userWrites(), QList<QByteArray>{"G2"});

        f.link.writeError = QStringLiteral("Output buffer is full. Please check comm status.");
        QVERIFY_THROWS_EXCEPTION(LinkError, f.session.send("T1"));
        QVERIFY(f.session.isOpen()); // the caller closes and reports
        QVERIFY(!f.session.channel().isPolling());
    }

    // What one notification of received bytes turns into: which signals, the reading's kind, and
    // the discards asked of the link.
    void repliesBecomeTypedSignals()
    {
        const struct {
            const char *name;
            QByteArray bytes;
            std::optional<Reading> reading; // its time is the clock's
            int crcOk;
            std::optional<std::int32_t> count;
            std::optional<ScaleParameters> parameters;
            QByteArray textLine;
            QStringList discards;
        } cases[] = {
            {"ADC frame",
             Frame(true, 258),
             Reading{ReadingKind::Adc, -258, {}},
             0,
             {},
             {},
             {},
             {"discardInput", "discardOutput"}},
            {"weight line",
             WeightLine(false, 123456),
             Reading{ReadingKind::Weight, 123456, {}},
             1,
             {},
             {},
             {},
             {"discardInput"}},
            {"counter", QByteArray("C\x01\x02\x03\r\n", 6), std::nullopt, 1, 4611, {}, {}, {"discardInput"}},
            {"parameters",
             QByteArray("E\x0B\xB8\x00\x05\x01\xF4\x27\x10\r\n", 11),
             std::nullopt,
             0,
             {},
             ScaleParameters{3000, 5, 500, 10000},
             {},
             {"discardInput"}},
            {"text", QByteArray("OK\r\n"), std::nullopt, 0, {}, {}, QByteArray("OK\r\n"), {"discardInput"}},
            // Its last byte may still come: nothing is discarded while it is waited for.
            {"frame cut short", QByteArray("S1+\x01", 4), std::nullopt, 0, {}, {}, {}, {}},
            {"line not ended", QByteArray("W+\x00"), std::nullopt, 0, {}, {}, {}, {}},
        };
        for (const auto &c : cases) {
            Fixture f;
            f.open();
            QSignalSpy measurements(&f.session, &ControllerSession::measurementReceived);
            QSignalSpy crcOks(&f.session, &ControllerSession::crcOk);
            QSignalSpy counts(&f.session, &ControllerSession::countReceived);
            QSignalSpy parameters(&f.session, &ControllerSession::parametersReceived);
            QSignalSpy lines(&f.session, &ControllerSession::textLineReceived);

            f.link.feed(c.bytes);

            QVERIFY2(measurements.count() == (c.reading ? 1 : 0), c.name);
            if (c.reading) {
                const auto measurement = measurements.first().at(0).value<Measurement>();
                const std::int64_t value =
                    measurement.negative ? -std::int64_t{measurement.value} : measurement.value;
                QVERIFY2(value == c.reading->value, c.name);
                QVERIFY2(measurement.kind == c.reading->kind, c.name);
                QVERIFY2(f.session.lastReading() == (Reading{c.reading->kind, c.reading->value, f.now}),
                         c.name);
            } else {
                QVERIFY2(!f.session.lastReading(), c.name);
            }
            QVERIFY2(crcOks.count() == c.crcOk, c.name);
            QVERIFY2(counts.count() == (c.count ? 1 : 0), c.name);
            if (c.count)
                QVERIFY2(counts.first().first().value<std::int32_t>() == *c.count, c.name);
            QVERIFY2(parameters.count() == (c.parameters ? 1 : 0), c.name);
            if (c.parameters)
                QVERIFY2(parameters.first().first().value<ScaleParameters>() == *c.parameters, c.name);
            QVERIFY2(lines.count() == (c.textLine.isEmpty() ? 0 : 1), c.name);
            if (!c.textLine.isEmpty())
                QVERIFY2(lines.first().first().toByteArray() == c.textLine, c.name);
            QVERIFY2(f.link.operations == c.discards, c.name);
        }
    }

    // A frame whose bytes come in several notifications is shown once, whole, from the one that
    // brings its last byte, when that comes by the time its missing bytes need at the line's
    // settings plus the decoder's margin; a moment later it is dropped and the next frame is shown.
    // The character times are written out, so the settings the session opened with are the ones
    // that count.
    void aFrameCutAcrossNotificationsWaitsAsLongAsTheLineNeeds_data()
    {
        QTest::addColumn<LineSettingTexts>("texts");
        QTest::addColumn<int>("characterMicroseconds");
        QTest::addColumn<bool>("inTime");
        const struct {
            const char *name;
            LineSettingTexts texts;
            int characterMicroseconds;
        } lines[] = {
            {"300 8N1", {"300", "None", "8", "1"}, 33334},
            {"300 7E2", {"300", "Even", "7", "2"}, 36667},
            {"300 8O2", {"300", "Odd", "8", "2"}, 40000},
            {"9600 8N1", {"9600", "None", "8", "1"}, 1042},
        };
        for (const auto &line : lines) {
            QTest::addRow("%s, last piece at the deadline", line.name)
                << line.texts << line.characterMicroseconds << true;
            QTest::addRow("%s, last piece just after it", line.name)
                << line.texts << line.characterMicroseconds << false;
        }
    }

    void aFrameCutAcrossNotificationsWaitsAsLongAsTheLineNeeds()
    {
        QFETCH(LineSettingTexts, texts);
        QFETCH(int, characterMicroseconds);
        QFETCH(bool, inTime);
        Fixture f;
        QVERIFY(Open(f.session, kCom3, texts));
        f.link.operations.clear();
        QSignalSpy measurements(&f.session, &ControllerSession::measurementReceived);

        const auto start = f.now;
        const auto deadline =
            start + 3 * std::chrono::microseconds(characterMicroseconds) + ReplyDecoder::kFrameMargin;
        f.link.feed(QByteArray("S1"));
        f.now += 1ms;
        f.link.feed(QByteArray("-"));
        QCOMPARE(measurements.count(), 0);
        QCOMPARE(f.link.operations, QStringList{}); // the rest is not thrown away

        f.now = inTime ? deadline : deadline + 1us;
        f.link.feed(QByteArray("\x0B\xB8", 2));
        QCOMPARE(f.link.operations, (QStringList{"discardInput", "discardOutput"}));
        if (inTime) {
            QCOMPARE(measurements.count(), 1);
            QVERIFY(f.session.lastReading() == (Reading{ReadingKind::Adc, -3000, deadline}));
        } else {
            QCOMPARE(measurements.count(), 0);
            QVERIFY(!f.session.lastReading());
        }

        f.now += 333ms;
        f.link.feed(Frame(false, 8000));
        QCOMPARE(measurements.count(), inTime ? 2 : 1);
        QVERIFY(f.session.lastReading() == (Reading{ReadingKind::Adc, 8000, f.now}));
    }

    // A command's send discards the input the rest of a cut frame was to come in, and a close ends
    // the wait too: the piece is never joined to what comes after. After a send the rest, still on
    // the line, is skipped when it comes, so it cannot start a text line either.
    void aSendOrACloseDropsAFrameWaitingForItsRest()
    {
        for (const bool closeFirst : {false, true}) {
            Fixture f;
            f.open();
            QSignalSpy measurements(&f.session, &ControllerSession::measurementReceived);
            f.link.feed(QByteArray("S1+"));
            QCOMPARE(f.session.decoder().PendingFrame().size(), std::size_t{3});
            if (closeFirst) {
                f.session.close();
                QVERIFY(Open(f.session, kCom3));
            } else {
                f.session.send("RC");
                f.link.feed(QByteArray("\x0B"));
                f.link.feed(QByteArray("\xB8"));
                QVERIFY(f.session.decoder().RxLine().empty());
            }
            QVERIFY(f.session.decoder().PendingFrame().empty());
            f.link.feed(Frame(false, 5));
            QCOMPARE(measurements.count(), 1);
            QVERIFY(f.session.lastReading() == (Reading{ReadingKind::Adc, 5, f.now}));
        }
    }

    // At most 100 bytes a read, after a 30 ms pause; the rest is read on the next notification.
    void eachNotificationPausesAndReadsAtMostAHundredBytes()
    {
        Fixture f;
        f.open();
        QSignalSpy lines(&f.session, &ControllerSession::textLineReceived);
        QElapsedTimer timer;
        timer.start();
        f.link.feed(QByteArray(150, 'x') + "\r\n");
        QVERIFY(timer.elapsed() >= ControllerSession::kRxPauseMs);
        QCOMPARE(f.link.readCalls, 1);
        QCOMPARE(f.link.bytesAvailable(), 52);
        QTRY_COMPARE(lines.count(), 1);
        QCOMPARE(f.link.readCalls, 2);
        QCOMPARE(lines.first().first().toByteArray(), QByteArray(150, 'x') + "\r\n");
    }

    // A link that fails while open, in any of its three ways, leaves the session closed and is
    // reported once; the poll stops.
    void aFailureClosesTheSessionAndIsReportedOnce_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("device vanished") << "hang-up";
        QTest::newRow("poll refused") << "poll";
        QTest::newRow("discard refused while reading") << "discard";
    }

    void aFailureClosesTheSessionAndIsReportedOnce()
    {
        QFETCH(QString, how);
        Fixture f;
        f.open();
        QSignalSpy failures(&f.session, &ControllerSession::failed);
        QSignalSpy states(&f.session, &ControllerSession::stateChanged);
        const QString message = QStringLiteral("Error clearing buffers (5), Input/output error");
        if (how == QLatin1String("hang-up")) {
            f.link.hangUp(message);
        } else if (how == QLatin1String("poll")) {
            f.link.writeError = message;
            QVERIFY(failures.wait(2000));
        } else {
            f.link.failCallsStartingWith(QStringLiteral("discardInput"), message);
            f.link.feed("OK\r\n");
        }
        QCOMPARE(failures.count(), 1);
        QCOMPARE(failures.first().first().toString(), message);
        QVERIFY(!f.session.isOpen());
        QVERIFY(!f.session.channel().isPolling());
        QCOMPARE(states.count(), 1);
        // A poll left running would meet the failing link again and be reported a second time.
        QVERIFY(test::WaitForPollPeriods(2));
        QCOMPARE(failures.count(), 1);

        f.link.hangUp(message); // a closed session hears nothing more
        QCOMPARE(failures.count(), 1);
    }

    // The spread is taken over the readings of the last two seconds that are of the last
    // reading's kind; older readings and readings of the other kind do not count.
    void spreadCoversTheLastSecondsOfTheSameKind()
    {
        using Step = std::pair<std::chrono::milliseconds, QByteArray>;
        const struct {
            const char *name;
            std::vector<Step> replies; // after a step's wait, its reply
            std::chrono::milliseconds askedAfter;
            std::optional<Spread> spread;
        } cases[] = {
            {"none yet", {}, 0ms, std::nullopt},
            {"one reading", {{0ms, Frame(false, 8000)}}, 0ms, Spread{0, 1}},
            {"three in the window",
             {{0ms, Frame(false, 8000)}, {333ms, Frame(false, 8004)}, {333ms, Frame(false, 7998)}},
             0ms,
             Spread{6, 3}},
            {"the oldest has left the window",
             {{0ms, Frame(false, 7000)}, {1500ms, Frame(false, 8004)}, {400ms, Frame(false, 7998)}},
             200ms,
             Spread{6, 2}},
            {"exactly two seconds old still counts",
             {{0ms, Frame(false, 7000)}, {1000ms, Frame(false, 8004)}},
             1000ms,
             Spread{1004, 2}},
            {"negative readings", {{0ms, Frame(true, 5)}, {100ms, Frame(false, 3)}}, 0ms, Spread{8, 2}},
            {"only the last reading's kind",
             {{0ms, Frame(false, 18000)}, {100ms, WeightLine(false, 1999)}, {100ms, WeightLine(false, 2001)}},
             0ms,
             Spread{2, 2}},
            {"all too old", {{0ms, Frame(false, 8000)}}, 2001ms, std::nullopt},
        };
        for (const auto &c : cases) {
            Fixture f;
            f.open();
            for (const auto &[wait, reply] : c.replies) {
                f.now += wait;
                f.link.feed(reply);
            }
            f.now += c.askedAfter;
            QVERIFY2(f.session.spread() == c.spread, c.name);
        }
    }

    // The window still shows the last reading after a close and a new open, so the session keeps
    // its kind and time; how old it is says whether it is current.
    void aLongerWindowTakesOlderReadingsAndANewOpenKeepsTheLastOne()
    {
        Fixture f;
        f.open();
        f.link.feed(Frame(false, 100));
        f.now += 5s;
        f.link.feed(WeightLine(false, 130));
        QVERIFY(f.session.spread() == (Spread{0, 1}));
        QVERIFY(f.session.spread(10s) == (Spread{0, 1}));
        f.link.feed(WeightLine(false, 160));
        QVERIFY(f.session.spread(10s) == (Spread{30, 2}));

        f.session.close();
        f.now += 3s;
        QVERIFY(Open(f.session, kCom3));
        QVERIFY(f.session.lastReading() == (Reading{ReadingKind::Weight, 160, f.now - 3s}));
        QVERIFY(f.session.spread() == std::nullopt);
        QVERIFY(f.session.spread(10s) == (Spread{30, 2}));
    }

    void destroyingTheSessionClosesTheLink()
    {
        FakeSerialLink link;
        {
            ControllerSession session(link);
            QVERIFY(Open(session, kCom3));
        }
        QVERIFY(!link.isOpen());
    }
};

QTEST_GUILESS_MAIN(ControllerSessionTest)
#include "controller_session_test.moc"
