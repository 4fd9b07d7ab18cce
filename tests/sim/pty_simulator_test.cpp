// The simulator as the tool meets it: raw bytes through a real pseudo-terminal and the kernel.

#include "bytes_of.h"
#include "sanitized_build.h"
#include "log_capture.h"
#include "protocol/frames.h"
#include "pty_end.h"
#include "sim/pty_simulator.h"
#include "sim/replies.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <regex>
#include <set>
#include <sstream>
#include <termios.h>
#include <thread>
#include <unistd.h>

using namespace tarvik;
using namespace tarvik::sim;
using namespace tarvik::sim::test;
using namespace tarvik::protocol;
using namespace std::chrono_literals;
using PtyPeer = tarvik::test::PtyEnd<tarvik::test::StdPtyTraits>;

namespace {

using tarvik::test::kSanitized;

// A fresh folder of its own for one test, removed with everything in it however the test ends.
class TemporaryFolder {
public:
    TemporaryFolder()
    {
        std::string name = (std::filesystem::temp_directory_path() / "tarvik-sim-test-XXXXXX").string();
        if (!::mkdtemp(name.data()))
            throw std::system_error(errno, std::generic_category(), "mkdtemp " + name);
        m_path = name;
    }
    ~TemporaryFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TemporaryFolder(const TemporaryFolder &) = delete;
    TemporaryFolder &operator=(const TemporaryFolder &) = delete;

    const std::filesystem::path &path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// The ids of this process's threads.
std::set<pid_t> ThreadIds()
{
    std::set<pid_t> ids;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/task"))
        ids.insert(static_cast<pid_t>(std::stol(entry.path().filename().string())));
    return ids;
}

// The CPU time (user and system) one thread of this process has used, from its stat line.
std::chrono::milliseconds ThreadCpu(pid_t thread)
{
    std::ifstream file("/proc/self/task/" + std::to_string(thread) + "/stat");
    std::string line;
    std::getline(file, line);
    // The name in parentheses may hold blanks; the fields after it are plain numbers.
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    unsigned long long ticks = 0;
    for (int number = 3; number <= 15 && fields >> field; ++number)
        if (number == 14 || number == 15)
            ticks += std::stoull(field);
    return std::chrono::milliseconds(ticks * 1000 / static_cast<unsigned long long>(::sysconf(_SC_CLK_TCK)));
}

class PtySimulatorTest : public testing::Test {
protected:
    void SetUp() override { startWith({}); }

    void startWith(SimulatorOptions options)
    {
        m_simulator.reset();
        options.log = m_log.sink();
        m_simulator = std::make_unique<PtySimulator>(std::move(options));
        m_simulator->start();
        m_peer = std::make_unique<PtyPeer>(m_simulator->devicePath());
    }

    // Sends a command, waits for the simulator to have taken it, and returns the reply bytes.
    Bytes ask(const Bytes &command, std::size_t replyLength)
    {
        const std::size_t before = m_simulator->history().commands.size();
        m_peer->send(command);
        EXPECT_TRUE(m_simulator->waitForCommands(before + 1, 1s));
        return replyLength ? m_peer->receive(replyLength) : Bytes{};
    }
    Bytes ask(std::string_view command, std::size_t replyLength)
    {
        return ask(bytesOf(command), replyLength);
    }

    LogCapture m_log;
    std::unique_ptr<PtySimulator> m_simulator;
    std::unique_ptr<PtyPeer> m_peer;
};

// Checked on a pty nobody has opened yet: the first peer to set raw mode would hide the answer.
TEST(PtySimulator, SlaveIsRawBeforeTheToolSetsAnything)
{
    SimulatorOptions options;
    options.log = [](const std::string &) {};
    PtySimulator simulator(options);
    simulator.start();
    PtyPeer untouched(simulator.devicePath(), false);
    termios settings{};
    ASSERT_EQ(tcgetattr(untouched.fd(), &settings), 0);
    EXPECT_EQ(settings.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
    EXPECT_EQ(settings.c_iflag & (ICRNL | INLCR | IGNCR | IXON | ISTRIP), 0u);
    EXPECT_EQ(settings.c_oflag & OPOST, 0u);
}

// One run through every command, in the order a session uses them, checking each reply byte.
TEST_F(PtySimulatorTest, AnswersEachCommandInBothModes)
{
    struct Step {
        const char *command;
        Bytes reply;
        std::function<void(PtySimulator &)> before;
    };
    const Step steps[] = {
        {"CS1?", bytesOf({'S', '1', '+', 0x1F, 0x40}), nullptr}, // empty: 8000
        {"CS1?", bytesOf({'S', '1', '+', 0x46, 0x50}),
         [](PtySimulator &s) { s.state()->controller.setLoad(2000); }}, // 18000
        {"E", bytesOf({'E', 0x0B, 0xB8, 0x00, 0x01, 0x1F, 0x40, 0x3A, 0x98, 0x0D, 0x0A}), nullptr},
        {"RC", bytesOf({'C', 0x01, 0x02, 0x03, 0x0D, 0x0A}),
         [](PtySimulator &s) { s.state()->controller.setCounter(4611); }},
        {"G1", {}, nullptr},
        {"CS1?", bytesOf({'W', '+', 0x00, 0x07, 0xD0, 0x0D, 0x0A}), nullptr},
        {"T1", {}, nullptr},
        {"CS1?", bytesOf({'W', '+', 0x00, 0x00, 0x00, 0x0D, 0x0A}), nullptr},
        {"CS1?", bytesOf({'W', '-', 0x00, 0x01, 0xF4, 0x0D, 0x0A}),
         [](PtySimulator &s) { s.state()->controller.setLoad(1500); }},
        {"G2", {}, nullptr},
        {"CS1?", bytesOf({'S', '1', '+', 0x3C, 0x8C}), nullptr}, // 8000 + 7500, never tared
        {"CS1?", bytesOf({'S', '1', '-', 0x01, 0xF4}),
         [](PtySimulator &s) {
             s.state()->controller.setStored({3000, 1, 0, 15000, 0, 1});
             s.state()->controller.setLoad(-100);
         }},
    };
    for (const Step &step : steps) {
        if (step.before)
            step.before(*m_simulator);
        EXPECT_EQ(ask(step.command, step.reply.size()), step.reply) << step.command;
    }
    // Commands without a reply sent nothing: no byte is left over.
    EXPECT_EQ(m_peer->receiveFor(50ms), Bytes{});
    EXPECT_EQ(m_simulator->state()->controller.mode(), Mode::Adc);
    EXPECT_EQ(m_simulator->history().commands.size(), std::size(steps));
}

TEST_F(PtySimulatorTest, ModeCanBeSetFromTheApi)
{
    m_simulator->state()->controller.setLoad(10);
    m_simulator->state()->controller.setMode(Mode::Weight);
    EXPECT_EQ(ask("CS1?", 7), bytesOf({'W', '+', 0x00, 0x00, 0x0A, 0x0D, 0x0A}));
    m_simulator->state()->controller.setMode(Mode::Adc);
    EXPECT_EQ(ask("CS1?", 5), bytesOf({'S', '1', '+', 0x1F, 0x72}));
}

TEST_F(PtySimulatorTest, FramesAreStoredOnlyWithTheRightChecksum)
{
    const Bytes goodParameters = bytesOf({'S', 'P', 0x0B, 0xB8, 0x00, 0x05, 0x01, 0x02, 0xCB});
    const Bytes badParameters = bytesOf({'S', 'P', 0x0F, 0xA0, 0x00, 0x02, 0x00, 0x01, 0x00});
    const Bytes goodCalibration = bytesOf({'Q', 'R', 0x03, 0xE8, 0x00, 0x14, 0xFF});
    const Bytes badCalibration = bytesOf({'Q', 'R', 0x07, 0xD0, 0x00, 0x64, 0x00});

    ask(badParameters, 0);
    EXPECT_EQ(ask("E", 11), parametersLine(StoredParameters{}));
    ask(goodParameters, 0);
    EXPECT_EQ(ask("E", 11), bytesOf({'E', 0x0B, 0xB8, 0x00, 0x05, 0x1F, 0x40, 0x3A, 0x98, 0x0D, 0x0A}));
    ask(badCalibration, 0);
    ask(goodCalibration, 0);
    EXPECT_EQ(ask("E", 11), bytesOf({'E', 0x0B, 0xB8, 0x00, 0x05, 0x00, 0x14, 0x03, 0xE8, 0x0D, 0x0A}));
    EXPECT_EQ(m_simulator->state()->controller.stored(), (StoredParameters{3000, 5, 20, 1000, 1, 2}));

    std::vector<bool> accepted;
    for (const ReceivedCommand &command : m_simulator->history().commands)
        if (command.kind == ControllerCommand::ParametersFrame ||
            command.kind == ControllerCommand::CalibrationFrame)
            accepted.push_back(command.accepted);
    EXPECT_EQ(accepted, (std::vector<bool>{false, true, false, true}));

    // Each rejection has a log line of its own.
    int rejections = 0;
    for (const std::string &line : m_log.lines())
        if (line.find("reject") != std::string::npos) {
            ++rejections;
            EXPECT_NE(line.find("checksum"), std::string::npos) << line;
        }
    EXPECT_EQ(rejections, 2);
}

// Bytes that a cooked terminal would translate or act on (CR, LF, ^C, ^D, ^Z, XON, XOFF, DEL)
// reach the controller and come back unchanged.
TEST_F(PtySimulatorTest, ControlBytesPassUnchangedBothWays)
{
    // divisions 0D0A, scale division 1113, decimal point 7F, shift 03; sum 189 = BD
    const Bytes parameters = bytesOf({'S', 'P', 0x0D, 0x0A, 0x11, 0x13, 0x7F, 0x03, 0xBD});
    // swing 041A, zero 0A0D; sum 53 = 35
    const Bytes calibration = bytesOf({'Q', 'R', 0x04, 0x1A, 0x0A, 0x0D, 0x35});
    ask(parameters, 0);
    ask(calibration, 0);
    EXPECT_EQ(ask("E", 11), bytesOf({'E', 0x0D, 0x0A, 0x11, 0x13, 0x0A, 0x0D, 0x04, 0x1A, 0x0D, 0x0A}));

    Bytes sent = parameters;
    sent.insert(sent.end(), calibration.begin(), calibration.end());
    sent.push_back('E');
    EXPECT_EQ(m_simulator->history().received, sent);
    EXPECT_EQ(m_simulator->state()->controller.stored(),
              (StoredParameters{0x0D0A, 0x1113, 0x0A0D, 0x041A, 0x7F, 0x03}));
}

TEST_F(PtySimulatorTest, CommandsSplitOverSeveralWrites)
{
    const std::vector<Bytes> writes = {
        bytesOf("C"),
        bytesOf("S1"),
        bytesOf("?"), // a poll in three writes
        bytesOf("SP"),
        bytesOf({0x17, 0x70, 0x00}),
        bytesOf({0x02, 0x00, 0x01, 0x8A}), // 6000 div of 2 g
        bytesOf("R"),
        bytesOf("CE"), // two commands across one cut
    };
    std::size_t sent = 0;
    for (const Bytes &write : writes) {
        m_peer->send(write);
        sent += write.size();
        // The simulator has read this write on its own before the next one leaves.
        ASSERT_TRUE(m_simulator->waitForReceived(sent, 1s));
    }
    ASSERT_TRUE(m_simulator->waitForCommands(4, 1s));
    const Bytes expected = [] {
        Bytes all = adcFrame(8000);
        const Bytes counter = counterLine(0);
        const Bytes parameters = parametersLine({6000, 2, 8000, 15000, 0, 1});
        all.insert(all.end(), counter.begin(), counter.end());
        all.insert(all.end(), parameters.begin(), parameters.end());
        return all;
    }();
    EXPECT_EQ(m_peer->receive(expected.size()), expected);
}

TEST_F(PtySimulatorTest, GarbageIsSkippedUntilACommandCanStart)
{
    // 'S' then '1' looks like "SP" for one byte; "GG" and "CCS" restart on their second letter.
    m_peer->send(bytesOf({0x00, 0xFF, 0x0D, 'A', 'S', '1', 'G', 'G', '1', 'x', 'C', 'C', 'S', '1', '?'}));
    ASSERT_TRUE(m_simulator->waitForCommands(2, 1s));
    EXPECT_EQ(m_peer->receive(7), weightLine(0));
    const auto commands = m_simulator->history().commands;
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0].kind, ControllerCommand::WeightMode);
    EXPECT_EQ(commands[1].kind, ControllerCommand::Poll);
    EXPECT_EQ(m_simulator->history().received.size(), 15u);
    EXPECT_TRUE(m_log.waitFor("skip 00 FF 0D 41 53 31 47", 1s));
}

TEST_F(PtySimulatorTest, LogHasATimestampedHexLineForEachCommandAndReply)
{
    ask("CS1?", 5);
    ASSERT_TRUE(m_simulator->waitForReplies(1, 1s));
    ASSERT_TRUE(m_log.waitFor("send", 1s));
    const std::regex received(R"(^\d\d:\d\d:\d\d\.\d{3} recv CS1\? 43 53 31 3F \(ADC 8000\)$)");
    const std::regex sent(R"(^\d\d:\d\d:\d\d\.\d{3} send 53 31 2B 1F 40$)");
    int receivedLines = 0, sentLines = 0;
    for (const std::string &line : m_log.lines()) {
        receivedLines += std::regex_match(line, received);
        sentLines += std::regex_match(line, sent);
    }
    EXPECT_EQ(receivedLines, 1);
    EXPECT_EQ(sentLines, 1);
}

TEST_F(PtySimulatorTest, LineSpeedMakesAReplyTrickleIn)
{
    m_simulator->state()->baud = 1200; // 8.3 ms a byte: the 11-byte "E" line takes about 92 ms
    const auto start = std::chrono::steady_clock::now();
    m_peer->send(bytesOf("E"));
    const std::vector<Bytes> pieces = m_peer->receivePieces(11);
    const auto took = std::chrono::steady_clock::now() - start;
    Bytes all;
    for (const Bytes &piece : pieces)
        all.insert(all.end(), piece.begin(), piece.end());
    EXPECT_EQ(all, parametersLine(StoredParameters{}));
    EXPECT_GE(pieces.size(), 3u);
    EXPECT_GE(took, 80ms);
    EXPECT_LT(took, 600ms);
}

TEST_F(PtySimulatorTest, SilentFaultReceivesButNeverAnswers)
{
    m_simulator->state()->fault = *parseFault("silent");
    ask("CS1?", 0);
    ask("E", 0);
    EXPECT_EQ(m_simulator->history().commands.size(), 2u);

    // Replies leave in the order of their commands: a reply to either silent command would come
    // before the answer to this one, whose bytes differ from both.
    m_simulator->state()->fault = {};
    EXPECT_EQ(ask("RC", 6), counterLine(0));
    ASSERT_TRUE(m_simulator->waitForReplies(1, 1s));
    EXPECT_EQ(m_simulator->history().replies, std::vector<Bytes>{counterLine(0)});
    EXPECT_EQ(m_simulator->history().commands.size(), 3u);
}

TEST_F(PtySimulatorTest, SplitFaultSendsTheReplyInSeparatePieces)
{
    Fault split = *parseFault("split=1,3");
    split.splitGap = 150ms; // wide, so that a reader held up on a busy machine still sees each piece
    m_simulator->state()->fault = split;
    const std::vector<Bytes> expected{bytesOf("S"), bytesOf("1+"), bytesOf({0x1F, 0x40})};
    const auto start = std::chrono::steady_clock::now();
    m_peer->send(bytesOf("CS1?"));

    // Each read apart, with the time it had returned by.
    std::vector<Bytes> reads;
    std::vector<std::chrono::steady_clock::duration> readAt;
    std::size_t total = 0;
    const auto deadline = start + 3s;
    while (total < 5 && std::chrono::steady_clock::now() < deadline) {
        pollfd ready{m_peer->fd(), POLLIN, 0};
        ::poll(&ready, 1, 100);
        std::uint8_t buffer[8];
        const ssize_t n = ::read(m_peer->fd(), buffer, 5 - total);
        const auto at = std::chrono::steady_clock::now() - start;
        if (n > 0) {
            reads.emplace_back(buffer, buffer + n);
            readAt.push_back(at);
            total += static_cast<std::size_t>(n);
        } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
            break;
        }
    }
    const auto took = std::chrono::steady_clock::now() - start;
    Bytes all;
    for (const Bytes &read : reads)
        all.insert(all.end(), read.begin(), read.end());
    ASSERT_EQ(all, adcFrame(8000));
    EXPECT_GE(took, 2 * split.splitGap - 10ms); // two gaps
    ASSERT_TRUE(m_simulator->waitForReplies(1, 1s));
    EXPECT_EQ(m_simulator->history().replies[0], adcFrame(8000));

    if (reads != expected) {
        // A read never ends inside a piece.
        std::size_t end = 0;
        for (const Bytes &read : reads) {
            end += read.size();
            EXPECT_TRUE(end == 1 || end == 3 || end == 5) << "a read ended after byte " << end;
        }
        // A read that joined piece k to the ones before it, returned before that piece could have
        // left (k gaps after the command was sent), shows the gap missing.
        end = 0;
        for (std::size_t i = 0; i < reads.size(); ++i) {
            const std::size_t from = end;
            end += reads[i].size();
            const int lastPiece = end <= 1 ? 0 : end <= 3 ? 1 : 2;
            const int firstPiece = from < 1 ? 0 : from < 3 ? 1 : 2;
            if (lastPiece > firstPiece) {
                EXPECT_GE(readAt[i], lastPiece * split.splitGap) << "piece " << lastPiece << " came early";
            }
        }
        GTEST_SKIP() << "the reader was held up past a gap, so the pieces came in fewer reads";
    }
}

TEST_F(PtySimulatorTest, GarbageFaultPutsABurstBeforeEachReply)
{
    m_simulator->state()->fault = *parseFault("garbage=4");
    for (int i = 0; i < 5; ++i) {
        m_peer->send(bytesOf("E"));
        ASSERT_TRUE(m_simulator->waitForReplies(static_cast<std::size_t>(i + 1), 1s));
        const Bytes arrived = m_peer->receiveFor(30ms);
        const Bytes reply = parametersLine(StoredParameters{});
        ASSERT_GT(arrived.size(), reply.size());
        EXPECT_LE(arrived.size(), reply.size() + 4);
        EXPECT_TRUE(std::equal(reply.rbegin(), reply.rend(), arrived.rbegin()));
    }
}

TEST_F(PtySimulatorTest, KeepsServingWhenThePortIsClosedAndReopened)
{
    // Started again to learn which thread is the server's: the one the start adds.
    m_simulator.reset();
    const std::set<pid_t> threadsBefore = ThreadIds();
    startWith({});
    std::set<pid_t> serverThreads;
    for (const pid_t thread : ThreadIds())
        if (!threadsBefore.contains(thread))
            serverThreads.insert(thread);

    EXPECT_EQ(ask("E", 11), parametersLine(StoredParameters{}));
    // A command cut short by the close must not swallow the first command after the reopen.
    m_peer->send(bytesOf({'S', 'P', 0x0B}));
    ASSERT_TRUE(m_simulator->waitForReceived(4, 1s));
    m_peer->close();
    ASSERT_TRUE(m_simulator->waitForPeer(PeerState::Closed, 1s));

    // While the port is closed the master reports a hang-up on every poll; the server must wait,
    // not spin on it. Only its own thread is measured.
    if (!kSanitized) {
        ASSERT_EQ(serverThreads.size(), 1u);
        const pid_t server = *serverThreads.begin();
        const auto before = ThreadCpu(server);
        std::this_thread::sleep_for(300ms); // the window the CPU is measured over
        EXPECT_LT(ThreadCpu(server) - before, 60ms);
    }

    m_peer = std::make_unique<PtyPeer>(m_simulator->devicePath());
    EXPECT_EQ(ask("E", 11), parametersLine(StoredParameters{}));
    EXPECT_EQ(m_simulator->peer(), PeerState::Open);
    EXPECT_TRUE(m_log.waitFor("peer closed", 1s));
}

TEST_F(PtySimulatorTest, HangUpUnplugsAndRestartComesBackUnderTheLink)
{
    const TemporaryFolder folder;
    const std::string link = (folder.path() / "ttyTARVIK").string();
    SimulatorOptions options;
    options.linkPath = link;
    startWith(options);
    EXPECT_EQ(std::filesystem::read_symlink(link), m_simulator->devicePath());

    m_peer = std::make_unique<PtyPeer>(link);
    ask(bytesOf({'S', 'P', 0x0B, 0xB8, 0x00, 0x05, 0x01, 0x02, 0xCB}), 0);
    const std::string oldPath = m_simulator->devicePath();

    m_simulator->hangUp();
    EXPECT_FALSE(m_simulator->running());
    // The tool's side sees the hang-up: poll reports it and a read gives end of file.
    pollfd pfd{m_peer->fd(), POLLIN, 0};
    ASSERT_EQ(poll(&pfd, 1, 1000), 1);
    EXPECT_TRUE(pfd.revents & POLLHUP);
    std::uint8_t byte;
    EXPECT_EQ(read(m_peer->fd(), &byte, 1), 0);
    EXPECT_FALSE(std::filesystem::exists(oldPath));
    EXPECT_FALSE(std::filesystem::is_symlink(link));

    m_simulator->restart();
    EXPECT_TRUE(m_simulator->running());
    EXPECT_EQ(std::filesystem::read_symlink(link), m_simulator->devicePath());
    m_peer = std::make_unique<PtyPeer>(link);
    // The controller kept its memory across the unplugging.
    EXPECT_EQ(ask("E", 11), bytesOf({'E', 0x0B, 0xB8, 0x00, 0x05, 0x1F, 0x40, 0x3A, 0x98, 0x0D, 0x0A}));

    m_simulator->stop();
    EXPECT_FALSE(std::filesystem::is_symlink(link));
}

TEST_F(PtySimulatorTest, StartRefusesToRunTwiceOrToReplaceAFile)
{
    EXPECT_THROW(m_simulator->start(), std::logic_error);

    const TemporaryFolder folder;
    const std::filesystem::path file = folder.path() / "a-file";
    std::ofstream(file) << "keep me";
    SimulatorOptions options;
    options.linkPath = file.string();
    options.log = [](const std::string &) {};
    PtySimulator other(options);
    EXPECT_THROW(other.start(), std::system_error);
    EXPECT_FALSE(other.running());
    EXPECT_FALSE(std::filesystem::is_symlink(file));
    std::ifstream kept(file);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "keep me");
}

TEST_F(PtySimulatorTest, AnUnfinishedCommandIsDroppedAfterSilence)
{
    SimulatorOptions options;
    options.partialTimeout = 100ms;
    startWith(options);
    m_peer->send(bytesOf({'Q', 'R', 0x03}));
    ASSERT_TRUE(m_log.waitFor("drop 51 52 03", 1s));
    EXPECT_EQ(ask("E", 11), parametersLine(StoredParameters{}));
}

TEST_F(PtySimulatorTest, WaitingForCommandsGivesUpAtTheTimeout)
{
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(m_simulator->waitForCommands(1, 60ms));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 60ms);
}

// The calibration round as the tool runs it, against the load-cell model: zero captured in ADC
// mode, swing computed from a known weight, both written, and weight mode then shows the load.
TEST_F(PtySimulatorTest, CalibrationWrittenWithTheToolsFramesShowsTheLoad)
{
    SimulatorOptions options;
    options.controller.countsPerGram = 3.0;
    options.controller.stored = {1000, 10, 500, 40000, 0, 1}; // not this cell's calibration
    startWith(options);
    const std::int32_t divisions = 6000, scaleDivision = 2, knownWeight = 2000;

    ask(BuildParametersFrame(divisions, scaleDivision, 0, 1), 0);
    const Bytes zeroFrame = ask("CS1?", 5);
    const std::int32_t zero = zeroFrame[3] << 8 | zeroFrame[4];
    m_simulator->state()->controller.setLoad(knownWeight);
    const Bytes loadedFrame = ask("CS1?", 5);
    const std::int32_t loaded = loadedFrame[3] << 8 | loadedFrame[4];
    const auto swing =
        static_cast<std::int32_t>(std::int64_t(loaded - zero) * divisions * scaleDivision / knownWeight);
    ask(BuildCalibrationFrame(swing, zero), 0);

    EXPECT_EQ(ask("E", 11), parametersLine({6000, 2, 500, 36000, 0, 1}));
    ask("G1", 0);
    m_simulator->state()->controller.setLoad(1234);
    EXPECT_EQ(ask("CS1?", 7), weightLine(1234));
}

// The server gives the controller its steady clock: a creep set on the line's controller catches
// up as real time passes (without a clock it would show half the load for ever).
TEST_F(PtySimulatorTest, CreepCatchesUpOnTheServersClock)
{
    SimulatorOptions options;
    options.controller.mode = Mode::Weight;
    options.controller.errors.creepPercent = 50;
    options.controller.errors.creepSeconds = 0.02;
    startWith(options);
    m_simulator->state()->controller.setLoad(2000);
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    Bytes reply;
    while ((reply = ask("CS1?", 7)) != weightLine(2000) && std::chrono::steady_clock::now() < deadline) {
    }
    EXPECT_EQ(reply, weightLine(2000));
}

} // namespace
