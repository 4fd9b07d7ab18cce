// The real window and serial link against a controller that misbehaves: the test plays the
// device on a pseudo-terminal and floods it with garbage, sends a line that never ends, more than
// one read holds at once, frames cut at every byte, and pulls the adapter in the middle of a
// reply. The window must stay responsive, show only what it really received, lose nothing it
// should read, keep its buffers bounded and close a dead link once and cleanly.

#include "app/tform1.h"
#include "form_access.h"
#include "link/qt_serial_link.h"
#include "modal_catcher.h"
#include "poll_periods.h"
#include "qt_pty.h"
#include "sanitized_build.h"
#include "test_environment.h"

#include <QComboBox>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <random>

using namespace tarvik;
using namespace tarvik::app;
using namespace tarvik::link;
using namespace tarvik::protocol;
using namespace tarvik::settings;
using tarvik::test::QtPty;

namespace {

QString Weight(QWidget &form)
{
    return Find<QLineEdit>(form, "Edit_weight")->text();
}

QPlainTextEdit *Memo(QWidget &form)
{
    return Find<QPlainTextEdit>(form, "Memo_current");
}

// The last line the window logged (a received line keeps its line end, which leaves the log's
// last line empty).
QString LastLogLine(QWidget &form)
{
    QString text = Memo(form)->toPlainText();
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text.section(QLatin1Char('\n'), -1);
}

// The CPU time of the calling thread alone: the window's, whose event loop watches the port.
// Other threads of the process, and other processes, do not count.
double ThreadCpuSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

using tarvik::test::kSanitized;

QByteArray ByteList(std::initializer_list<int> values)
{
    QByteArray out;
    for (const int value : values)
        out.append(static_cast<char>(value));
    return out;
}

// The ADC-mode reply: "S1", sign, 16-bit value.
QByteArray BinaryFrame(bool negative, int value)
{
    return ByteList({'S', '1', negative ? '-' : '+', (value >> 8) & 0xFF, value & 0xFF});
}

// The weight-mode reply: "W", sign, 24-bit value, CR LF.
QByteArray WeightLine(bool negative, int value)
{
    return ByteList({'W', negative ? '-' : '+', (value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF, 13, 10});
}

QString Shown(bool negative, int value)
{
    return (negative ? QStringLiteral("-") : QString()) + QString::number(value);
}

// Every value the weight display takes, in order.
struct WeightRecorder {
    explicit WeightRecorder(QWidget &form)
    {
        QObject::connect(Find<QLineEdit>(form, "Edit_weight"), &QLineEdit::textChanged, &context,
                         [this](const QString &text) { values << text; });
    }
    QObject context;
    QStringList values;
};

// The window's link stays bounded while bytes pour in: sampled from the event loop, and right
// after each of the window's reads (connected after the window, so it runs once the window has
// taken its bytes).
struct BoundsWatch {
    BoundsWatch(TForm1 &form, QtSerialLink &link) : m_form(form), m_link(link)
    {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, &timer, [this] { sample(); });
        QObject::connect(&link, &SerialLink::rxChar, &timer, [this] { sample(); });
        timer.start();
    }

    void sample()
    {
        ++ticks;
        pendingMax = std::max(pendingMax, m_link.bytesAvailable());
        rxLineMax = std::max(rxLineMax, m_form.decoder().RxLine().size());
    }

    QTimer timer;
    int ticks = 0;
    qint64 pendingMax = 0;
    std::size_t rxLineMax = 0;

private:
    TForm1 &m_form;
    QtSerialLink &m_link;
};

struct Bench {
    Bench()
    {
        if (!device.isValid())
            qFatal("no pseudo-terminal");
        Find<QComboBox>(form, "Combo_com_name")->setEditText(device.slavePath());
        Find<QComboBox>(form, "Combo_com_speed")->setEditText(QStringLiteral("9600"));
        Click(form, "BitBtn3");
        if (form.state().PortOpen != 1)
            qFatal("the port did not open");
    }

    // Waits until the window has taken every byte the device sent, and a little longer, so that
    // the next reply starts a read of its own.
    bool drained(int timeoutMs = 8000)
    {
        const QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired()) {
            if (!device.writing() && link.bytesAvailable() == 0) {
                QTest::qWait(100);
                if (link.bytesAvailable() == 0)
                    return true;
            }
            QTest::qWait(10);
        }
        return false;
    }

    TestEnvironment environment;
    QtPty device;
    QtSerialLink link;
    TForm1 form{link, environment.window()};
};

// Random bytes with the ones the decoder reacts to ("S", "W", "C", "E", CR, LF) well represented.
class Garbage {
public:
    explicit Garbage(unsigned randomStart) : m_random(randomStart) {}

    QByteArray next(qsizetype size)
    {
        static constexpr char kSpecial[] = {'S', '1', 'W', 'C', 'E', 13, 10, 0};
        QByteArray out(size, '\0');
        for (char &c : out) {
            const unsigned r = m_random();
            c = r % 4 == 0 ? kSpecial[(r >> 8) % sizeof kSpecial] : static_cast<char>(r >> 16);
        }
        return out;
    }

private:
    std::mt19937 m_random;
};

} // namespace

class HostileSerialTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setApplicationName(QStringLiteral("Weighing Machine")); }

    void aGarbageFloodLeavesTheWindowResponsiveAndBounded()
    {
        Bench bench;
        ModalCatcher boxes;
        BoundsWatch bounds(bench.form, bench.link);
        Garbage garbage(20240601);
        bench.device.startWriting([&garbage] { return garbage.next(4096); });

        int fired = 0;
        QTimer beat;
        beat.setInterval(50);
        connect(&beat, &QTimer::timeout, &beat, [&fired] { ++fired; });
        beat.start();
        QTest::qWait(700);
        bench.device.takeReceived();
        Click(bench.form, "BitBtn8"); // the counter request still goes out during the flood
        QByteArray sent;
        QTRY_VERIFY_WITH_TIMEOUT((sent += bench.device.takeReceived()).contains("RC"), 3000);
        QTest::qWait(700);
        const qint64 flooded = bench.device.stopWriting();
        beat.stop();

        qInfo("flood: %lld bytes taken by the terminal, timer fired %d times, at most %lld bytes waiting, "
              "longest open line %zu, %lld characters logged",
              static_cast<long long>(flooded), fired, static_cast<long long>(bounds.pendingMax), bounds.rxLineMax,
              static_cast<long long>(Memo(bench.form)->toPlainText().size()));
        QVERIFY2(flooded > 8192, qPrintable(QStringLiteral("only %1 bytes written").arg(flooded)));
        // About 28 beats would fire on an idle loop; each read pauses it for 30 ms at most.
        QVERIFY2(fired >= 5, qPrintable(QStringLiteral("the timer fired %1 times").arg(fired)));
        QVERIFY2(bounds.ticks >= 5, qPrintable(QString::number(bounds.ticks)));
        QVERIFY(bounds.pendingMax <= QtSerialLink::kInputBufferSize);
        QVERIFY(bounds.rxLineMax <= ReplyDecoder::kMaxLineLength);
        // Nothing received is logged twice: the log never holds more than came in.
        QVERIFY2(Memo(bench.form)->toPlainText().size() <= flooded,
                 qPrintable(QString::number(Memo(bench.form)->toPlainText().size())));
        QVERIFY(boxes.boxes.empty());
        QCOMPARE(bench.form.state().PortOpen, 1);

        // Once the line is clean again, replies are shown.
        QVERIFY(bench.drained());
        bench.device.send(BinaryFrame(false, 4321));
        QTRY_COMPARE_WITH_TIMEOUT(Weight(bench.form), QStringLiteral("4321"), 3000);
        // A garbage line still open swallows the next line whole; its line end closes it, and the
        // reply after that is read on its own.
        bench.device.send("\r\n");
        QTRY_COMPARE_WITH_TIMEOUT(bench.form.decoder().RxLine().size(), std::size_t{0}, 3000);
        QVERIFY(bench.drained());
        bench.device.send(WeightLine(true, 1234));
        QTRY_COMPARE_WITH_TIMEOUT(Weight(bench.form), QStringLiteral("-1234"), 3000);
        QVERIFY(boxes.boxes.empty());
    }

    void aLineThatNeverEndsStaysBounded()
    {
        Bench bench;
        BoundsWatch bounds(bench.form, bench.link);
        const qsizetype total = 9000; // more than two whole lines of the decoder's limit
        qsizetype left = total;
        bench.device.startWriting([&left] {
            const qsizetype size = std::min<qsizetype>(left, 512);
            left -= size;
            return QByteArray(size, 'x');
        });
        QTRY_VERIFY_WITH_TIMEOUT(!bench.device.writing(), 8000);
        QVERIFY(bench.drained());
        bounds.sample();
        QCOMPARE(bench.device.stopWriting(), total);
        QVERIFY(bounds.rxLineMax <= ReplyDecoder::kMaxLineLength);
        QCOMPARE(bench.form.decoder().RxLine().size(), std::size_t(total % ReplyDecoder::kMaxLineLength));

        // The line end closes what is left of it; the next line is decoded on its own.
        bench.device.send("\r\n");
        QTRY_COMPARE_WITH_TIMEOUT(bench.form.decoder().RxLine().size(), std::size_t{0}, 3000);
        QVERIFY(bench.drained());
        bench.device.send("still here\r\n");
        QTRY_COMPARE_WITH_TIMEOUT(LastLogLine(bench.form), QStringLiteral("still here"), 3000);
        bench.device.send(WeightLine(false, 77));
        QTRY_COMPARE_WITH_TIMEOUT(Weight(bench.form), QStringLiteral("77"), 3000);
    }

    void aLineLongerThanOneReadIsLoggedWhole_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("chunk"); // bytes per write; 0 for the whole line in one write
        QTest::addColumn<int>("gapMs");
        QTest::newRow("98: CR LF end the first read") << 98 << 0 << 0;
        QTest::newRow("99: CR and LF in different reads") << 99 << 0 << 0;
        QTest::newRow("250 in one write") << 250 << 0 << 0;
        QTest::newRow("250 in pieces of 7") << 250 << 7 << 10;
        QTest::newRow("250 in pieces of 61, gaps over the pause") << 250 << 61 << 45;
        QTest::newRow("4000: near the link's buffer") << 4000 << 0 << 0;
    }

    void aLineLongerThanOneReadIsLoggedWhole()
    {
        QFETCH(int, length);
        QFETCH(int, chunk);
        QFETCH(int, gapMs);
        Bench bench;
        BoundsWatch bounds(bench.form, bench.link);
        QString text;
        for (int i = 0; i < length; ++i)
            text += QLatin1Char("abcdefghijklmnopqrstuvwxyz0123456789"[i % 36]);
        const QByteArray line = text.toLatin1() + "\r\n";
        if (chunk == 0) {
            QVERIFY(bench.device.send(line));
        } else {
            for (qsizetype at = 0; at < line.size(); at += chunk) {
                QVERIFY(bench.device.send(line.mid(at, chunk)));
                QTest::qWait(gapMs);
            }
        }
        QTRY_COMPARE_WITH_TIMEOUT(Memo(bench.form)->toPlainText(), text + QLatin1Char('\n'), 8000);
        QVERIFY(bounds.pendingMax <= QtSerialLink::kInputBufferSize);
    }

    void aBinaryFrameCutAtAnyByteIsNeverShownWrong()
    {
        Bench bench;
        WeightRecorder shown(bench.form);
        // Value bytes 13 and 10: a cut-off tail looks like a line end.
        const int value = 0x0D0A;
        for (int cut = 1; cut < 5; ++cut) {
            const QByteArray frame = BinaryFrame(cut % 2 == 1, value);
            const int before = 100 + cut;
            bench.device.send(BinaryFrame(false, before));
            QTRY_COMPARE_WITH_TIMEOUT(Weight(bench.form), QString::number(before), 3000);
            QVERIFY(bench.drained());

            // The head is read alone: the window keeps it as a frame waiting for its rest.
            const ReplyDecoder &decoder = bench.form.decoder();
            bench.device.send(frame.left(cut));
            QTRY_COMPARE_WITH_TIMEOUT(decoder.PendingFrame().size(), std::size_t(cut), 3000);
            // The rest comes only once the frame's deadline has passed: it was read no later than
            // now and waits for its missing bytes' time on the line plus the margin.
            const auto wait = ReplyDecoder::kFrameMargin +
                              (static_cast<int>(ReplyDecoder::kBinaryFrameLength) - cut) *
                                  CharacterTime(bench.form.session().lineSettings()) +
                              std::chrono::milliseconds(1);
            const QDeadlineTimer pastTheDeadline(std::chrono::ceil<std::chrono::milliseconds>(wait));
            QVERIFY(QTest::qWaitFor([&] { return pastTheDeadline.hasExpired(); }, 10000));
            QCOMPARE(decoder.PendingFrame().size(), std::size_t(cut));
            bench.device.send(frame.mid(cut));
            // Only a read empties the kept frame here.
            QTRY_VERIFY_WITH_TIMEOUT(decoder.PendingFrame().empty(), 3000);
            // The cut frame is dropped; the display keeps the last whole reading.
            QCOMPARE(Weight(bench.form), QString::number(before));
            // Whatever text the tail left behind is closed by the next line end.
            bench.device.send("\r\n");
            QTRY_COMPARE_WITH_TIMEOUT(bench.form.decoder().RxLine().size(), std::size_t{0}, 3000);
            QVERIFY(bench.drained());

            bench.device.send(frame);
            QTRY_COMPARE_WITH_TIMEOUT(Weight(bench.form), Shown(cut % 2 == 1, value), 3000);
            QVERIFY(bench.drained());
        }
        for (const QString &value : shown.values)
            QVERIFY2(value == QStringLiteral("3338") || value == QStringLiteral("-3338") ||
                         (value.toInt() > 100 && value.toInt() < 105),
                     qPrintable(value));
    }

    void aWeightLineCutAtAnyByteIsShownWhole()
    {
        Bench bench;
        WeightRecorder shown(bench.form);
        // Every value byte is a line-end byte: only the fixed field length tells them from data.
        const int value = 0x0D0A0D;
        for (int cut = 1; cut < 7; ++cut) {
            const bool negative = cut % 2 == 1;
            const QByteArray line = WeightLine(negative, value);
            bench.device.send(line.left(cut));
            // The head is read alone, as the start of a text line, before the rest is sent.
            QTRY_COMPARE_WITH_TIMEOUT(bench.form.decoder().RxLine().size(), std::size_t(cut), 3000);
            bench.device.send(line.mid(cut));
            QTRY_COMPARE_WITH_TIMEOUT(Weight(bench.form), Shown(negative, value), 3000);
            QVERIFY(bench.drained());
        }
        QCOMPARE(Memo(bench.form)->toPlainText(), QString());
        for (const QString &value : shown.values)
            QVERIFY2(value == QStringLiteral("854541") || value == QStringLiteral("-854541"), qPrintable(value));
    }

    void aHangUpInTheMiddleOfAReplyClosesTheLinkOnce_data()
    {
        QTest::addColumn<QByteArray>("partial");
        QTest::newRow("half a weight line") << ByteList({'W', '+', 0x01});
        QTest::newRow("half a binary frame") << QByteArray("S1");
        QTest::newRow("300 bytes of a text line") << QByteArray(300, 't');
    }

    void aHangUpInTheMiddleOfAReplyClosesTheLinkOnce()
    {
        QFETCH(QByteArray, partial);
        Bench bench;
        ModalCatcher boxes;
        const QString name = bench.device.slavePath();
        bench.device.send(partial);
        // The window holds the reply's start when the adapter goes.
        const ReplyDecoder &decoder = bench.form.decoder();
        QTRY_COMPARE_WITH_TIMEOUT(decoder.RxLine().size() + decoder.PendingFrame().size(),
                                  static_cast<std::size_t>(partial.size()), 3000);
        bench.device.close();

        QTRY_COMPARE_WITH_TIMEOUT(bench.form.state().PortOpen, 0, 3000);
        QTRY_COMPARE_WITH_TIMEOUT(boxes.boxes.size(), std::size_t{1}, 3000);
        QCOMPARE(boxes.boxes[0].icon, QMessageBox::Critical);
        QVERIFY(boxes.boxes[0].text.contains(name));
        QCOMPARE(bench.form.statusPanelText(0), name + QStringLiteral(" is closed"));
        QVERIFY(!bench.link.isOpen());
        QVERIFY(!bench.form.channel().isPolling());

        // A dead port that were still watched would keep the window's loop busy: a spin costs
        // about the whole poll period of that thread's CPU, an idle window a few ms. A poll left
        // running would fail on the dead port and say so again.
        const double before = ThreadCpuSeconds();
        QVERIFY(test::WaitForPollPeriods(1));
        const double spent = ThreadCpuSeconds() - before;
        QCOMPARE(boxes.boxes.size(), std::size_t{1});
        qInfo("%.1f ms of the window thread's CPU in the poll period after the hang-up", spent * 1000);
        if (kSanitized)
            QSKIP("no CPU budget under the sanitizers");
        QVERIFY2(spent < 0.1, qPrintable(QStringLiteral("%1 s of CPU in one poll period").arg(spent)));
    }
};

QTEST_MAIN(HostileSerialTest)
#include "hostile_serial_test.moc"
