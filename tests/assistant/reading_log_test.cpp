// The CSV log of readings: its exact text, appending to a log that is one, refusing whatever else
// stands at the name without touching it, and a failed write told once.

#include "assistant/reading_log.h"

#include "case_name.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;
using tarvik::assistant::ReadingLog;
using tarvik::link::Reading;
using tarvik::protocol::ReadingKind;

namespace {

// Not root, so that only what stands at the path is judged; root's own judgement has its case.
constexpr unsigned kUser = 1000;

// The tests compare against these exact bytes, newline included. The same constant plants a valid
// log and builds the expected content, so a changed format has to be changed here and in the
// literal texts below.
const QByteArray kHeader = "time,kind,value\n";

// The day is fixed at 2026-12-16, so expected lines can be spelled out in full: Utc(21, 3, 7, 412)
// must come out as 2026-12-16T21:03:07.412Z.
QDateTime Utc(int hour, int minute, int second, int ms)
{
    return QDateTime(QDate(2026, 12, 16), QTime(hour, minute, second, ms), QTimeZone::utc());
}

Reading Adc(std::int64_t value)
{
    return {ReadingKind::Adc, value, {}};
}

Reading Weight(std::int64_t value)
{
    return {ReadingKind::Weight, value, {}};
}

// An unreadable file gives a marker text, not an empty array, so a missing or locked file cannot
// pass for an empty one in a comparison.
QByteArray Content(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "(cannot be read)";
    return file.readAll();
}

// The file is closed when the function returns, so the content is in place before a log is started
// on it. A failed ASSERT leaves this helper alone and not the test that called it. It returns
// nothing for the same reason: ASSERT macros need a void function.
void Write(const QString &path, const QByteArray &content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(content), content.size());
}

// Each test gets its own fixture object and so its own temporary folder, which is removed with it.
// Names such as readings.csv therefore cannot meet between tests.
class ReadingLogTest : public testing::Test {
protected:
    QString Path(const QString &name) const { return folder.filePath(name); }
    QTemporaryDir folder;
};

TEST_F(ReadingLogTest, WritesTheHeaderThenOneLinePerReading)
{
    const QString path = Path(QStringLiteral("readings.csv"));
    ReadingLog log;
    // start() gives back the error text, so nullopt means that the log is running.
    ASSERT_EQ(log.start(path, kUser), std::nullopt);
    EXPECT_TRUE(log.isLogging());
    EXPECT_EQ(log.path(), path);
    log.add(Adc(18000), Utc(21, 3, 7, 412));
    log.add(Weight(-3), Utc(21, 3, 7, 745));
    log.add(Adc(-8388608), Utc(21, 3, 8, 0));
    log.add(Weight(0), Utc(23, 59, 59, 999));
    // Another zone's time is written as the same instant in UTC.
    log.add(Adc(2147483647), QDateTime(QDate(2026, 12, 17), QTime(1, 0, 0, 5), QTimeZone(7200)));
    log.stop();
    EXPECT_FALSE(log.isLogging());
    // Added after stop(), this reading must be dropped silently: it is missing from the expected
    // text and leaves no failure behind.
    log.add(Adc(1), Utc(23, 0, 0, 0));
    // Milliseconds take three digits, so 0 becomes .000 and 5 becomes .005. The last time is two
    // hours ahead of UTC: 01:00:00.005 on the 17th becomes 23:00:00.005 on the 16th. It still
    // follows the 23:59:59.999 line, since lines stand in the order they were added and are not
    // sorted by time.
    EXPECT_EQ(Content(path).toStdString(), "time,kind,value\n"
                                           "2026-12-16T21:03:07.412Z,ADC,18000\n"
                                           "2026-12-16T21:03:07.745Z,weight,-3\n"
                                           "2026-12-16T21:03:08.000Z,ADC,-8388608\n"
                                           "2026-12-16T23:59:59.999Z,weight,0\n"
                                           "2026-12-16T23:00:00.005Z,ADC,2147483647\n");
    EXPECT_EQ(log.failure(), std::nullopt);
}

struct AppendCase {
    const char *name;
    // These bytes must survive at the front of the result; the cases add to them and change none.
    QByteArray before;
    QByteArray after; // once one reading is added
};

class ReadingLogAppend : public testing::TestWithParam<AppendCase> {};

TEST_P(ReadingLogAppend, GoesOnWithALogThatIsOne)
{
    const AppendCase &c = GetParam();
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("readings.csv"));
    Write(path, c.before);
    ReadingLog log;
    ASSERT_EQ(log.start(path, kUser), std::nullopt);
    log.add(Weight(12), Utc(8, 0, 0, 1));
    // The file is read while the log is still running, so add() must have handed its line to the
    // system by the time it returns. A line held in a buffer until stop() would fail here.
    EXPECT_EQ(Content(path).toStdString(), c.after.toStdString());
}

// This is the line for Weight(12) at Utc(8, 0, 0, 1), the reading the test above adds. The two
// have to be changed together.
const QByteArray kLine = "2026-12-16T08:00:00.001Z,weight,12\n";

// A cut last line gets a newline before the new reading, so "AD" ends its own line. The log with
// Windows line ends is accepted and its old lines keep them, while the new line ends in a plain
// newline. An empty file counts as a new log and gets the header first.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadingLogAppend,
    testing::Values(AppendCase{"header_only", kHeader, kHeader + kLine},
                    AppendCase{"earlier_readings", kHeader + "2026-12-15T10:00:00.000Z,ADC,5\n",
                               kHeader + "2026-12-15T10:00:00.000Z,ADC,5\n" + kLine},
                    // The last line cut short (a disk that was full) stays apart from the next.
                    AppendCase{"last_line_cut", kHeader + "2026-12-15T10:00:00.000Z,AD",
                               kHeader + "2026-12-15T10:00:00.000Z,AD\n" + kLine},
                    AppendCase{"saved_again_on_windows", "time,kind,value\r\n1,ADC,2\r\n",
                               "time,kind,value\r\n1,ADC,2\r\n" + kLine},
                    AppendCase{"empty_file", "", kHeader + kLine}),
    [](const auto &info) { return tarvik::test::CaseName(info.param.name, info.index); });

struct RefusalCase {
    const char *name;
    // Puts something at path; false when it could not.
    std::function<bool(const QString &path, const QString &folder)> plant;
    // A part of the refusal that tells this reason from the others, so a case cannot pass by being
    // refused for something else.
    const char *because;
};

class ReadingLogRefusal : public testing::TestWithParam<RefusalCase> {};

// Whatever stands at the path is left exactly as it was, and the open never waits.
TEST_P(ReadingLogRefusal, RefusesAndLeavesItAlone)
{
    const RefusalCase &c = GetParam();
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("readings.csv"));
    const QString target = folder.filePath(QStringLiteral("target.csv"));
    // The target is a valid log by its content. The cases that link to it can therefore be refused
    // for the link alone, not for what the first line says.
    Write(target, kHeader);
    ASSERT_TRUE(c.plant(path, folder.path()));

    ReadingLog log;
    const std::optional<QString> error = log.start(path, kUser);
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->contains(path)) << error->toStdString();
    EXPECT_TRUE(error->contains(QLatin1String(c.because))) << error->toStdString();
    EXPECT_FALSE(log.isLogging());
    log.add(Adc(1), Utc(9, 0, 0, 0));
    // Had start() or the add() after it written through a link, the reading would show up here.
    EXPECT_EQ(Content(target), kHeader);
}

// The arguments are in the reverse order of symlink(): first the name to create, then what it
// points to. The target need not exist, which the dangling case relies on.
bool Link(const QString &path, const QString &to)
{
    return ::symlink(to.toLocal8Bit().constData(), path.toLocal8Bit().constData()) == 0;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadingLogRefusal,
    testing::Values(
        RefusalCase{"another_first_line",
                    [](const QString &path, const QString &) {
                        // Write() returns nothing, so the content is read back to learn whether
                        // the planting worked.
                        Write(path, "time,value\n1,2\n");
                        return Content(path) == "time,value\n1,2\n";
                    },
                    "its first line is not \"time,kind,value\""},
        RefusalCase{"symbolic_link_to_a_log",
                    [](const QString &path, const QString &folder) {
                        return Link(path, folder + QStringLiteral("/target.csv"));
                    },
                    "symbolic link"},
        RefusalCase{"dangling_symbolic_link",
                    [](const QString &path, const QString &folder) {
                        return Link(path, folder + QStringLiteral("/elsewhere.csv"));
                    },
                    "symbolic link"},
        RefusalCase{"named_pipe",
                    [](const QString &path, const QString &) {
                        // Nobody reads from this pipe, so an ordinary open for writing would block
                        // for good and hang the test instead of failing it.
                        return ::mkfifo(path.toLocal8Bit().constData(), 0600) == 0;
                    },
                    "not a regular file"},
        RefusalCase{"folder", [](const QString &path, const QString &) { return QDir().mkdir(path); },
                    "cannot be opened"},
        RefusalCase{"second_name_of_a_log",
                    [](const QString &path, const QString &folder) {
                        // A hard link is a regular file with the right first line, and no symbolic
                        // link stands in the path. The count of names on the file is what gives it
                        // away.
                        return ::link((folder + QStringLiteral("/target.csv")).toLocal8Bit().constData(),
                                      path.toLocal8Bit().constData()) == 0;
                    },
                    "hard link"}),
    [](const auto &info) { return tarvik::test::CaseName(info.param.name, info.index); });

TEST_F(ReadingLogTest, RefusingAnotherFileLosesNothingOfIt)
{
    const QString path = Path(QStringLiteral("notes.txt"));
    // The first line is a beginning of the real header, so a comparison that stops at the shorter
    // text would wrongly accept it. The missing last newline also shows that the repair of a cut
    // line is not applied to a file that is refused.
    Write(path, "time,kind\nsomething to keep");
    ReadingLog log;
    const std::optional<QString> error = log.start(path, kUser);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->toStdString(),
              "Cannot log readings to " + path.toStdString() +
                  ": it is not a log of readings (its first line is not \"time,kind,value\"); "
                  "choose a new file.");
    EXPECT_EQ(Content(path), "time,kind\nsomething to keep");
}

TEST_F(ReadingLogTest, RefusesADevice)
{
    ReadingLog log;
    const std::optional<QString> error = log.start(QStringLiteral("/dev/null"), kUser);
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, QStringLiteral("Cannot log readings to /dev/null: it is not a regular file."));
}

// As root, a folder anyone may write into could swap the file under the log.
TEST_F(ReadingLogTest, RootRefusesAPathOthersCouldSteer)
{
    const QString open = Path(QStringLiteral("open"));
    ASSERT_TRUE(QDir().mkdir(open));
    // The mode is set separately because the one given at creation is narrowed by the process's
    // umask, which would usually take away the write permission for others.
    ASSERT_EQ(::chmod(open.toLocal8Bit().constData(), 0777), 0);
    const QString path = open + QStringLiteral("/readings.csv");
    ReadingLog log;
    // The user id is an argument, so root's stricter judgement can be tested by passing 0 while
    // the test itself runs as anybody.
    const std::optional<QString> error = log.start(path, 0);
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->startsWith(QStringLiteral("Not logging readings to ") + path +
                                  QStringLiteral(" while running as root")))
        << error->toStdString();
    // The refusal has to come before the file is created, or an empty log would be left in the
    // open folder.
    EXPECT_FALSE(QFile::exists(path));
}

// A new path that is refused leaves the running log as it was; one that is taken ends it.
TEST_F(ReadingLogTest, ARefusedStartKeepsTheLogThatRuns)
{
    const QString first = Path(QStringLiteral("first.csv"));
    const QString second = Path(QStringLiteral("second.csv"));
    const QString other = Path(QStringLiteral("other.txt"));
    Write(other, "hello\n");
    ReadingLog log;
    ASSERT_EQ(log.start(first, kUser), std::nullopt);
    // "hello" is not the header, so this start is refused. The path and the next reading then show
    // that the first log was neither closed nor replaced.
    ASSERT_TRUE(log.start(other, kUser));
    EXPECT_EQ(log.path(), first);
    log.add(Adc(1), Utc(9, 0, 0, 0));
    // No stop() comes between: a start that succeeds closes the running log itself, and the
    // reading after it goes to the second file alone.
    ASSERT_EQ(log.start(second, kUser), std::nullopt);
    log.add(Adc(2), Utc(9, 0, 0, 333));
    EXPECT_EQ(Content(first), kHeader + "2026-12-16T09:00:00.000Z,ADC,1\n");
    EXPECT_EQ(Content(second), kHeader + "2026-12-16T09:00:00.333Z,ADC,2\n");
    EXPECT_EQ(Content(other), "hello\n");
}

// Files past the limit cannot be written by this process, as on a full disk: a write past it
// fails with EFBIG instead of raising SIGXFSZ. Both are as they were afterwards.
class FileSizeLimit {
public:
    // The signal is ignored before the limit is lowered. In the other order, a write in between
    // could end the process.
    explicit FileSizeLimit(rlim_t limit) : m_signal(std::signal(SIGXFSZ, SIG_IGN))
    {
        ::getrlimit(RLIMIT_FSIZE, &m_before);
        // Just the soft limit is lowered. The hard limit stays, because a process without
        // privileges could not raise it again and the destructor could not restore the old state.
        const rlimit r{limit, m_before.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &r);
    }
    // Undone in reverse order: the limit is lifted first, while the signal is still ignored.
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_before);
        std::signal(SIGXFSZ, m_signal);
    }

private:
    rlimit m_before{};
    void (*m_signal)(int);
};

TEST_F(ReadingLogTest, AFailedWriteIsToldOnceAndEndsTheLog)
{
    const QString path = Path(QStringLiteral("readings.csv"));
    ReadingLog log;
    int told = 0;
    QString message;
    QObject::connect(&log, &ReadingLog::failed, [&](const QString &text) {
        ++told;
        message = text;
    });
    ASSERT_EQ(log.start(path, kUser), std::nullopt);
    // The line carries its own newline, so its size is what one reading takes up in the file.
    const QByteArray line = ReadingLog::Line(Adc(18000), Utc(9, 0, 0, 0)).toUtf8();
    {
        // Room for the header and two lines and a half.
        const FileSizeLimit limit(static_cast<rlim_t>(kHeader.size() + 2 * line.size() + line.size() / 2));
        for (int i = 0; i < 10; ++i)
            log.add(Adc(18000), Utc(9, 0, 0, 0));
    }
    EXPECT_EQ(told, 1);
    ASSERT_TRUE(log.failure());
    EXPECT_EQ(message, *log.failure());
    EXPECT_TRUE(
        message.startsWith(QStringLiteral("Cannot write the reading log ") + path + QStringLiteral(": ")))
        << message.toStdString();
    EXPECT_TRUE(message.endsWith(QStringLiteral("Logging has stopped."))) << message.toStdString();
    EXPECT_FALSE(log.isLogging());
    const QByteArray written = Content(path);
    EXPECT_TRUE(written.startsWith(kHeader + line + line)) << written.toStdString();
    // Part of the third line may remain, up to the limit of 103 bytes, but not the whole line,
    // which would make 121.
    EXPECT_LT(written.size(), kHeader.size() + 3 * line.size());

    // Nothing more is written, and a new start begins afresh.
    log.add(Adc(1), Utc(9, 0, 1, 0));
    EXPECT_EQ(Content(path), written);
    // The same object is used again: a successful start clears the earlier failure and needs no
    // stop() before it.
    ASSERT_EQ(log.start(Path(QStringLiteral("next.csv")), kUser), std::nullopt);
    EXPECT_EQ(log.failure(), std::nullopt);
    EXPECT_TRUE(log.isLogging());
}

} // namespace
