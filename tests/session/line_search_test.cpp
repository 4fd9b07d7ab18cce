// The search for the line settings a controller answers at: on the in-memory link, a controller
// that understands the line at one of them only (and answers bytes that decode to nothing at any
// other); and against the simulator over a pseudo-terminal, which answers at every speed or, when
// silent, at none.

#include "session_bench.h"

#include "link/native_serial_link.h"
#include "session/clock.h"
#include "session/line_search.h"
#include "settings/line_settings.h"
#include "sim/pty_simulator.h"

#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <set>
#include <tuple>
#include <vector>

using namespace tarvik;
using namespace tarvik::test;
using namespace tarvik::settings;
using namespace std::chrono_literals;
using session::FailureKind;
using session::FindLineSettings;
using session::Task;

namespace {

// Two steps of the bench: the poll at the open, and its reply a step later.
constexpr std::chrono::milliseconds kPerTry{200};
// Bounds the stepping, so that a search which never ends fails its test instead of hanging it. At
// 200 ms a try, twenty candidates (up to index 19) need about 40 steps of 100 ms.
constexpr int kMaxSteps = 200;

using Found = std::optional<LineSettings>;

// One search on a bench, with the candidates it reported trying, in order. The callback holds this
// object's address, so a Search must stay where it was made. The member order matters too: tried
// is built before the task whose callback appends to it, and outlives that task.
struct Search {
    SessionBench &bench;
    std::vector<LineSettings> tried;
    Task<Found> task;

    Search(SessionBench &bench, std::vector<LineSettings> candidates)
        : bench(bench), task(FindLineSettings(bench.conversation, kPort, std::move(candidates), kPerTry,
                                              [this](const LineSettings &settings) { tried.push_back(settings); }))
    {
    }
};

// The count must not exceed the size of the list, as nothing here checks it; an index therefore
// goes in as index + 1, to include the candidate itself.
std::vector<LineSettings> FirstOf(const std::vector<LineSettings> &all, std::size_t count)
{
    return {all.begin(), all.begin() + static_cast<std::ptrdiff_t>(count)};
}

TEST(DefaultLineCandidates, TriesTheWindowsSpeedsAtEveryParityTheStoredDefaultFirst)
{
    const std::vector<LineSettings> candidates = session::DefaultLineCandidates();
    ASSERT_FALSE(candidates.empty());
    // The parentheses keep the macro from taking the commas inside the braces as separators
    // between its own arguments.
    EXPECT_EQ(candidates.front(), (LineSettings{4800, Parity::None, DataBits::Eight, StopBits::One}));
    std::vector<std::int32_t> firstSpeeds;
    // The smaller of 4 and the list's size keeps a list that is too short from being read past its
    // end; the comparison below then fails on the missing speeds.
    for (std::size_t i = 0; i < std::min<std::size_t>(4, candidates.size()); ++i)
        firstSpeeds.push_back(candidates[i].baudRate);
    EXPECT_EQ(firstSpeeds, (std::vector<std::int32_t>{4800, 9600, 2400, 300}))
        << "the usual framing is not tried at every speed first";

    const LineSettingChoices choices = LineChoices();
    std::set<std::tuple<std::int32_t, Parity>> seen;
    for (const LineSettings &c : candidates) {
        EXPECT_EQ(c.dataBits, DataBits::Eight);
        EXPECT_EQ(c.stopBits, StopBits::One);
        EXPECT_TRUE(std::find(choices.speeds.begin(), choices.speeds.end(), c.baudRate) != choices.speeds.end());
        EXPECT_TRUE(seen.insert({c.baudRate, c.parity}).second) << "tried twice: " << c.baudRate;
    }
    // No pair came twice, so this size is also the length of the list. It has to match the full
    // grid of choices: four speeds and five parities, for example, make 20.
    EXPECT_EQ(seen.size(), choices.speeds.size() * choices.parities.size());
}

struct Answering {
    const char *name;
    std::size_t at; // the candidate the controller understands
};

// GoogleTest finds this overload through the argument's namespace. Without it a failing row would
// be shown as raw bytes, among them a pointer value that can differ from run to run.
void PrintTo(const Answering &row, std::ostream *out)
{
    *out << row.name;
}

class LineSearchFinds : public testing::TestWithParam<Answering> {};

// Lets the controller understand a single candidate and checks both ends of the search: it went
// through the list in order and no further than the match, and it handed the session over open and
// polling at those settings.
TEST_P(LineSearchFinds, TheFirstCandidateThatBringsAReadingAndStaysOpenAtIt)
{
    const std::vector<LineSettings> candidates = session::DefaultLineCandidates();
    const LineSettings wanted = candidates.at(GetParam().at);
    SessionBench bench; // open at the run's starting settings: the search closes it first
    // The bench compares this with the link's open settings at each write, so garbling starts and
    // stops as the search reopens the port.
    bench.answersAt = wanted;
    Search search(bench, candidates);
    ASSERT_TRUE(bench.drive(search.task, kMaxSteps));
    EXPECT_EQ(search.task.result(), wanted);
    // The match itself counts as tried: with the controller at index 10, the list holds the eleven
    // candidates 0 to 10.
    EXPECT_EQ(search.tried, FirstOf(candidates, GetParam().at + 1));
    EXPECT_TRUE(bench.session.isOpen()) << "the session was not left open at the settings found";
    EXPECT_EQ(bench.session.lineSettings(), wanted);
    EXPECT_TRUE(bench.session.channel().isPolling());
    // At index 0 no wrong candidate comes before the right one, so there is nothing to show.
    if (GetParam().at > 0) {
        EXPECT_GT(bench.line.bytesReceived(), 0) << "the wrong settings brought no bytes: nothing was shown";
    }
    // contains() compares whole lines, so for the first candidate the trace must hold exactly
    // "trying 4800 8N1".
    EXPECT_TRUE(bench.trace.lines.contains(QStringLiteral("trying ") + session::LineSettingsShortText(wanted)));
}

INSTANTIATE_TEST_SUITE_P(Candidates, LineSearchFinds,
                         testing::Values(Answering{"TheFirst", 0}, Answering{"AnotherParity", 10},
                                         Answering{"TheLast", 19}),
                         [](const testing::TestParamInfo<Answering> &info) { return std::string(info.param.name); });

// Silent at every candidate, or answering bytes that decode to nothing at every one: at 1200 baud,
// where the session took a reading before the search, which counts for none of them.
class LineSearchFindsNothing : public testing::TestWithParam<bool> {};

// Finding nothing is an ordinary result, an empty optional, and not a failure that result() would
// throw. The port still ends closed, although the bench had it open before the search.
TEST_P(LineSearchFindsNothing, AfterEveryCandidateAndLeavesThePortClosed)
{
    // Three candidates keep the run short. Their speeds are 4800, 9600 and 2400, so the 1200 baud
    // of a default LineSettings is not among them.
    const std::vector<LineSettings> candidates = FirstOf(session::DefaultLineCandidates(), 3);
    SessionBench bench;
    if (GetParam()) {
        bench.answersAt = LineSettings{};
        // Leaves a good reading behind from just before the search. If the search took an old
        // reading for an answer, it would wrongly settle on its first candidate.
        Task<link::Reading> before = bench.conversation.nextReading(bench.clock.now());
        ASSERT_TRUE(bench.drive(before, 10));
        ASSERT_NO_THROW(before.result());
    } else {
        bench.controller.silent = true;
    }
    Search search(bench, candidates);
    ASSERT_TRUE(bench.drive(search.task, kMaxSteps));
    EXPECT_EQ(search.task.result(), std::nullopt);
    EXPECT_EQ(search.tried, candidates);
    EXPECT_FALSE(bench.session.isOpen());
    // One open by the bench's constructor and one for each of the three candidates; a candidate
    // that was skipped or opened twice would change the sum.
    EXPECT_EQ(bench.link.operations.count(QStringLiteral("open COM3")), 1 + 3);
    EXPECT_EQ(bench.line.bytesReceived() > 0, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Controller, LineSearchFindsNothing, testing::Bool(),
                         [](const testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "AnsweringGarbage" : "Silent");
                         });

TEST(LineSearch, ACancelEndsItAtOnceAndClosesThePort)
{
    // The bench stays closed here, so the port seen open after the step was opened by the search.
    SessionBench bench(false);
    bench.controller.silent = true;
    Search search(bench, session::DefaultLineCandidates());
    // start() and a single step, not drive(), stop the test in the middle of a try: one step moves
    // the clock 100 ms, half of the 200 ms each try gets.
    bench.start(search.task);
    bench.step();
    ASSERT_FALSE(bench.ended());
    ASSERT_TRUE(bench.session.isOpen());
    bench.conversation.cancel(FailureKind::Interrupted, QStringLiteral("interrupted"));
    // No step lies between the cancel and this check, so the task has to end within the call to
    // cancel().
    ASSERT_TRUE(bench.ended()) << "the cancel did not end the try in progress";
    const std::optional<session::Failure> failure = FailureOf(search.task);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), FailureKind::Interrupted);
    EXPECT_FALSE(bench.session.isOpen());
    EXPECT_EQ(search.tried.size(), 1u);
}

// A failed open is not treated like a candidate without an answer: the search ends with the first
// one, during start() and without a step of the clock.
TEST(LineSearch, APortThatCannotBeOpenedEndsItNamingPortAndSettings)
{
    SessionBench bench(false);
    bench.link.openError = QStringLiteral("no such device");
    Search search(bench, session::DefaultLineCandidates());
    bench.start(search.task);
    ASSERT_TRUE(bench.ended());
    const std::optional<session::Failure> failure = FailureOf(search.task);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), FailureKind::LinkFailure);
    EXPECT_EQ(failure->message(),
              kPortText + QStringLiteral(": cannot open with 4800 baud, parity None, 8 data bits, 1 stop bit: "
                                         "no such device"));
    EXPECT_EQ(search.tried.size(), 1u);
}

// A pseudo-terminal ignores the speed: the simulator answers at the first candidate, unless silent.
struct OnThePty {
    const char *name;
    sim::FaultKind fault;
    Found found;
};

void PrintTo(const OnThePty &row, std::ostream *out)
{
    *out << row.name;
}

class LineSearchOnTheSimulator : public testing::TestWithParam<OnThePty> {};

// The list below begins with 9600, the reverse of the default order, so a result of 9600 also
// shows that the search follows the list it is given.
const LineSettings k9600{9600, Parity::None, DataBits::Eight, StopBits::One};
const LineSettings k4800{4800, Parity::None, DataBits::Eight, StopBits::One};

TEST_P(LineSearchOnTheSimulator, EndsAsTheControllerAnswers)
{
    sim::SimulatorOptions options;
    options.log = [](const std::string &) {};
    options.fault.kind = GetParam().fault;
    sim::PtySimulator simulator(options);
    simulator.start();

    // From here on real time passes and nothing is stepped by hand. Each object refers to ones
    // declared before it, so this order also makes them go in the right order, the search first
    // and the serial link after its users.
    session::SteadyClock clock;
    link::NativeSerialLink serial;
    session::RecordingLink line(serial, clock);
    link::ControllerSession session(line);
    session::Conversation conversation(session, line, clock, kReplyTimeout);
    Task<Found> search = FindLineSettings(conversation, QString::fromStdString(simulator.devicePath()),
                                          {k9600, k4800}, 600ms);
    QEventLoop loop;
    bool ended = false;
    search.start([&] {
        ended = true;
        loop.quit();
    });
    // A silent run takes about 1.2 s, two tries of 600 ms, so ten seconds pass only when the
    // search hangs. The timer is tied to the loop and cannot fire once the loop is gone.
    QTimer::singleShot(10s, &loop, &QEventLoop::quit);
    // A quit() before exec() has no effect. Were the search to end already inside start(),
    // entering the loop would wait out the whole timer.
    if (!ended)
        loop.exec();
    ASSERT_TRUE(ended) << "the search did not end within 10 s";
    EXPECT_EQ(search.result(), GetParam().found);
    EXPECT_EQ(session.isOpen(), GetParam().found.has_value());
    // Without an answer both candidates must have sent a poll, hence two commands; with one, the
    // first candidate's poll is enough.
    EXPECT_TRUE(simulator.waitForCommands(GetParam().found ? 1 : 2, 1s)) << "a candidate polled nothing";
    session.close();
}

INSTANTIATE_TEST_SUITE_P(Faults, LineSearchOnTheSimulator,
                         testing::Values(OnThePty{"Answering", sim::FaultKind::None, k9600},
                                         OnThePty{"Silent", sim::FaultKind::Silent, std::nullopt}),
                         [](const testing::TestParamInfo<OnThePty> &info) { return std::string(info.param.name); });

} // namespace
