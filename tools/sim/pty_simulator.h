#pragma once
// tarvik-sim's engine: a Tarvik controller played on a pseudo-terminal, for the tool, the tests
// and the demo. Plain C++ and POSIX, no Qt.
//
// Flow: start() opens a pty pair in raw mode and publishes its slave path (devicePath(), and the
// symbolic link of SimulatorOptions::linkPath); the tool opens that path as its serial port. A
// server thread polls the master: every byte read is recorded, fed to the Controller (command
// parser + load-cell model + stored parameters), and each reply is queued on the LineWriter, where
// the fault (silent, garbage, split) and the line speed decide how it leaves. Each command and each
// reply is logged as one line. Tests and the stdin console change the model, the fault and the line
// speed from any thread through state(), read what passed through history(), and wait for
// commands with a timeout instead of sleeping.
//
// The tool closing the port makes the master report a hang-up until someone opens the slave again;
// the server then leaves the master out of poll() and looks again every 20 ms, so it neither spins
// nor stops serving. hangUp() closes the master, as an unplugged adapter: the slave path vanishes
// and the link is withdrawn. start() (or restart()) then opens a new pty, whose /dev/pts number
// differs while the tool still holds the old one; the link, if any, is made again and points to
// it. The controller's memory (calibration, counter, mode, load) survives a hang-up.

#include "bytes.h"
#include "controller.h"
#include "fault.h"
#include "locked.h"
#include "pseudo_terminal.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace tarvik::sim {

class LineWriter;

struct SimulatorOptions {
    ControllerSettings controller;
    Fault fault;
    int baud = 0;         // 0: replies leave at once; otherwise at 10 bits per byte
    std::string linkPath; // empty: no symbolic link
    // A command start followed by this much silence is dropped, so a cut-off frame cannot swallow
    // the next commands. Zero keeps it forever.
    std::chrono::milliseconds partialTimeout{1000};
    // Receives each log line (without a line end), from whichever thread logs. Empty: standard error.
    std::function<void(const std::string &line)> log;
};

// What the master shows of the other side. Unknown until a byte arrives or the port is closed:
// a pty does not report the first open.
enum class PeerState { Unknown, Open, Closed };

struct ReceivedCommand {
    ControllerCommand kind = ControllerCommand::Poll;
    Bytes bytes;
    bool accepted = true; // false for a frame ignored for its checksum
    std::chrono::steady_clock::time_point at;
};

// What callers may change while the simulator serves; the server reads it at every command.
struct SimulatorState {
    // Load, cell errors, noise, counts per gram, mode, stored parameters, counter; its creep runs
    // on the steady clock unless a test gives it another (Controller::setTimeSource).
    Controller controller;
    Fault fault;
    int baud = 0; // 0: replies leave at once; otherwise at 10 bits per byte
};

// What passed on the line since the start or the last clearHistory().
struct History {
    Bytes received;                        // every byte received, in order, garbage included
    std::vector<ReceivedCommand> commands; // every command recognised, rejected frames included
    std::vector<Bytes> replies;            // every reply that has completely left, in order
};

class PtySimulator {
public:
    using Clock = std::chrono::steady_clock;

    explicit PtySimulator(SimulatorOptions options = {});
    ~PtySimulator();
    PtySimulator(const PtySimulator &) = delete;
    PtySimulator &operator=(const PtySimulator &) = delete;

    // Opens a new pty and starts serving. Throws std::system_error when the pty or the link cannot
    // be made, std::logic_error when already running.
    void start();
    // Stops serving and closes the pty; the link is withdrawn.
    void stop();
    // The adapter is pulled: the master is closed, the tool sees a hang-up. Logged as such.
    void hangUp();
    // Hangs up if running, then starts on a new pty.
    void restart();
    bool running() const;

    // The slave path of the current pty (of the last one after a hang-up); empty before start().
    std::string devicePath() const;
    PeerState peer() const;
    bool waitForPeer(PeerState state, std::chrono::milliseconds timeout) const;

    // The model, the fault and the line speed, under the simulator's lock while the result lives
    // (locked.h): `sim.state()->controller.setLoad(2000)`, `sim.state()->fault = fault`.
    Locked<SimulatorState> state();
    Locked<const SimulatorState> state() const;

    // A copy, so it can be looked through at leisure while the server goes on.
    History history() const;
    void clearHistory();

    // True as soon as the history holds at least that many; false after the timeout.
    bool waitForCommands(std::size_t count, std::chrono::milliseconds timeout) const;
    bool waitForReceived(std::size_t byteCount, std::chrono::milliseconds timeout) const;
    bool waitForReplies(std::size_t count, std::chrono::milliseconds timeout) const;

    // A few lines on the device, the model, the stored parameters and the line, for the console.
    std::string status() const;

private:
    template <typename Predicate> bool waitFor(std::chrono::milliseconds timeout, Predicate done) const;

    void startLocked();
    bool shutDownLocked(const char *what);
    void serve();
    // Writes the reply bytes now due; returns when the next one is due and whether to wait for room.
    Clock::time_point sendDue(LineWriter &writer, Clock::time_point now, bool &waitWritable);
    // Drops a command start left alone for the partial timeout; returns when the pending one expires.
    Clock::time_point dropStalePartial(Clock::time_point lastByteAt, Clock::time_point now);
    // Takes every byte waiting on the master; false when the peer has closed.
    bool readAll(LineWriter &writer, Clock::time_point &lastByteAt);
    void receive(std::span<const std::uint8_t> bytes, LineWriter &writer);
    void peerClosed(LineWriter &writer);
    void log(const std::string &text);

    const std::string m_linkPath;
    const std::chrono::milliseconds m_partialTimeout;
    const std::function<void(const std::string &)> m_logSink;

    // Guards everything below it that the server thread and callers share.
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    SimulatorState m_state;
    std::mt19937 m_garbageRandom;
    History m_history;
    PeerState m_peer = PeerState::Unknown;
    std::string m_devicePath;
    bool m_running = false;

    // Serialises start, stop, hang-up and restart. The pty is touched by the server thread only
    // while it runs, and by these calls only after joining it.
    std::mutex m_lifecycle;
    PseudoTerminal m_pty;
    std::thread m_thread;
    std::atomic<bool> m_stopRequested{false};
    int m_wakeRead = -1;
    int m_wakeWrite = -1;

    std::mutex m_logMutex;
};

} // namespace tarvik::sim
