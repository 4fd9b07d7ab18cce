/*
 * Runs the serial line of a simulated controller on one server thread, which does all reading and
 * writing on the master while other threads start, stop, change and inspect it. Each pass of
 * serve() sends what is due, drops a stale command start, polls, then reads; receive() turns the
 * bytes into queued pieces that a later pass writes. m_mutex guards the shared state, m_lifecycle
 * the starting and stopping, m_logMutex the output. m_mutex is released before each log call, and
 * server-side changes to the peer or the history are announced through m_changed.
 */
#include "pty_simulator.h"

#include "device_link.h"
#include "line_speed.h"
#include "line_writer.h"
#include "traffic_log.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <unistd.h>

namespace tarvik::sim {

namespace {

using Clock = PtySimulator::Clock;

// How often a closed port is looked at again. The master reports a hang-up on every poll while the
// slave is closed, so it cannot be waited on; this keeps a closed port from costing CPU.
constexpr std::chrono::milliseconds kClosedRecheck{20};
// Longest sleep when nothing is due; only bounds how stale a wake-up can be.
constexpr std::chrono::milliseconds kIdleWake{500};

// Converts a wake-up time into poll's milliseconds. The result is never negative, which poll would
// take as waiting without end, and serve() caps the wait at kIdleWake, so the cast to int cannot
// overflow.
int pollTimeout(Clock::time_point now, Clock::time_point wakeAt)
{
    if (wakeAt <= now)
        return 0;
    // Rounded up, so a byte due in 0.3 ms does not make poll return at once again and again.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(wakeAt - now);
    // A wait of 1.04 ms, one byte at 9600 baud with 10 bits per byte, gives 2.
    return static_cast<int>(wait.count());
}

// Used on both ends of the wake pipe: the loops that drain it end when read finds it empty instead
// of blocking, and the write in shutDownLocked cannot block on a full pipe. FD_CLOEXEC keeps the
// descriptors out of programs started with exec.
void makeNonBlocking(int fd)
{
    const int flags = fcntl(fd, F_GETFL);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
}

// "none", or each error that is set, as the console sets it.
std::string errorsText(const CellErrors &errors)
{
    // Each part begins with "; " and the first two characters are cut at the end: corner 3 at 0.5
    // and hysteresis 0.2 give "corner 3 +0.5 %; hysteresis 0.2 g".
    std::ostringstream out;
    if (errors.nonlinearity != 0)
        out << "; nonlinearity " << errors.nonlinearity << " g at 1 kg";
    // Starts at 1 because corner 0 is the centre. showpos stays on a stream until reset, so it is
    // switched off before the next number.
    for (int corner = 1; corner <= kCorners; ++corner) {
        if (const double percent = errors.cornerPercent[static_cast<std::size_t>(corner)]; percent != 0)
            out << "; corner " << corner << ' ' << std::showpos << percent << std::noshowpos << " %";
    }
    if (errors.hysteresis != 0)
        out << "; hysteresis " << errors.hysteresis << " g";
    if (errors.creepPercent != 0 && errors.creepSeconds > 0)
        out << "; creep " << errors.creepPercent << " % over " << errors.creepSeconds << " s";
    const std::string text = out.str();
    return text.empty() ? "none" : text.substr(2);
}

std::string peerName(PeerState state)
{
    // Without a default label the compiler can warn when a new enumerator has no text here.
    switch (state) {
    case PeerState::Unknown: return "not heard from yet";
    case PeerState::Open: return "open";
    case PeerState::Closed: return "closed";
    }
    return "";
}

} // namespace

// options.controller is copied, not moved, so the garbage generator can still take its seed from
// it. The same randomStart therefore gives the same garbage sequence in every run.
PtySimulator::PtySimulator(SimulatorOptions options)
    : m_linkPath(std::move(options.linkPath)), m_partialTimeout(options.partialTimeout),
      m_logSink(std::move(options.log)), m_state{Controller(options.controller), std::move(options.fault),
                                                 options.baud},
      m_garbageRandom(options.controller.randomStart + 1)
{
    m_state.controller.setTimeSource([] { return Seconds(Clock::now().time_since_epoch()); });
    int fds[2];
    if (pipe(fds) != 0)
        throw std::system_error(errno, std::generic_category(), "pipe");
    m_wakeRead = fds[0];
    m_wakeWrite = fds[1];
    makeNonBlocking(m_wakeRead);
    makeNonBlocking(m_wakeWrite);
}

PtySimulator::~PtySimulator()
{
    // The server thread must be joined before the pipe is closed, since it polls m_wakeRead.
    stop();
    close(m_wakeRead);
    close(m_wakeWrite);
}

void PtySimulator::start()
{
    std::lock_guard lifecycle(m_lifecycle);
    startLocked();
}

// Needs m_lifecycle held by the caller. The thread comes last, so when the pty or the link fails
// nothing is running and start() can be tried again.
void PtySimulator::startLocked()
{
    if (m_thread.joinable())
        throw std::logic_error("the simulator is already running");
    m_pty.open();
    const std::string path = m_pty.slavePath();
    if (!m_linkPath.empty()) {
        try {
            publishLink(m_linkPath, path);
        } catch (...) {
            m_pty.close();
            throw;
        }
    }
    {
        std::lock_guard lock(m_mutex);
        m_devicePath = path;
        m_running = true;
        m_peer = PeerState::Unknown;
    }
    m_changed.notify_all();
    // The server may see the stop flag and leave before it has read the wake byte; what is left
    // over is removed here so it does not wake the new thread for nothing.
    char stale[16];
    while (read(m_wakeRead, stale, sizeof stale) > 0) {
    }
    // Cleared while no server runs: after the old thread was joined and before the new one starts,
    // which would otherwise leave serve() at once.
    m_stopRequested = false;
    m_thread = std::thread(&PtySimulator::serve, this);
    log("serving on " + path + (m_linkPath.empty() ? "" : " (link " + m_linkPath + ")"));
}

void PtySimulator::stop()
{
    std::lock_guard lifecycle(m_lifecycle);
    shutDownLocked("stopped");
}

void PtySimulator::hangUp()
{
    std::lock_guard lifecycle(m_lifecycle);
    shutDownLocked("hung up");
}

// Holds m_lifecycle across both halves, so no other start() can slip in between. It uses the
// Locked versions because hangUp() and start() would lock the same mutex again.
void PtySimulator::restart()
{
    std::lock_guard lifecycle(m_lifecycle);
    shutDownLocked("hung up");
    startLocked();
}

// Needs m_lifecycle held by the caller and does nothing when no server runs. It must not be called
// on the server thread, which would be joining itself.
bool PtySimulator::shutDownLocked(const char *what)
{
    if (!m_thread.joinable())
        return false;
    // The flag is set before the wake byte is written, so a server woken by that byte finds it
    // set. The write's result does not matter: a full pipe wakes poll just as well.
    m_stopRequested = true;
    const char wake = 1;
    [[maybe_unused]] const ssize_t ignored = write(m_wakeWrite, &wake, 1);
    m_thread.join();
    const std::string path = m_pty.slavePath();
    // Only after the join may this thread close the pty, as the server uses the descriptor until
    // its last pass.
    m_pty.close();
    if (!m_linkPath.empty())
        withdrawLink(m_linkPath, path);
    std::optional<ControllerEvent> dropped;
    {
        std::lock_guard lock(m_mutex);
        m_running = false;
        m_peer = PeerState::Unknown;
        // A command half received on the old pty must not be completed by the first bytes on the
        // new one.
        dropped = m_state.controller.dropPartial();
    }
    m_changed.notify_all();
    if (dropped)
        log(describeEvent(*dropped));
    log(std::string(what) + ": " + path + " closed");
    return true;
}

bool PtySimulator::running() const
{
    std::lock_guard lock(m_mutex);
    return m_running;
}

std::string PtySimulator::devicePath() const
{
    std::lock_guard lock(m_mutex);
    return m_devicePath;
}

PeerState PtySimulator::peer() const
{
    std::lock_guard lock(m_mutex);
    return m_peer;
}

// The server thread's loop. While the peer is closed, only the wake pipe is polled and the hang-up
// is checked again after each kClosedRecheck; sending and the partial timeout are skipped, since
// peerClosed() has already emptied both.
void PtySimulator::serve()
{
    LineWriter writer;
    bool closed = false;
    Clock::time_point lastByteAt = Clock::now();
    const int master = m_pty.master();

    while (!m_stopRequested) {
        const Clock::time_point now = Clock::now();
        Clock::time_point wakeAt = now + (closed ? std::chrono::milliseconds(kClosedRecheck) : kIdleWake);
        bool waitWritable = false;
        if (!closed) {
            wakeAt = std::min(wakeAt, sendDue(writer, now, waitWritable));
            wakeAt = std::min(wakeAt, dropStalePartial(lastByteAt, now));
        }

        // POLLOUT is asked for only when the last flush found no room; otherwise an idle master,
        // nearly always writable, would make poll return at once on every pass.
        std::array<pollfd, 2> fds{
            pollfd{m_wakeRead, POLLIN, 0},
            pollfd{master, static_cast<short>(POLLIN | (waitWritable ? POLLOUT : 0)), 0}};
        const nfds_t count = closed ? 1 : 2;
        if (poll(fds.data(), count, pollTimeout(now, wakeAt)) < 0 && errno != EINTR) {
            log(std::string("poll failed: ") + std::strerror(errno));
            // Keeps a lasting poll failure from filling the log at full speed. An interrupted poll
            // goes on below instead, with revents still zero.
            std::this_thread::sleep_for(kClosedRecheck);
            continue;
        }
        if (fds[0].revents & POLLIN) {
            char drained[16];
            while (read(m_wakeRead, drained, sizeof drained) > 0) {
            }
        }
        if (m_stopRequested)
            break;

        // The first pass that finds no hang-up marks the peer open without waiting for a byte; the
        // master is polled again from the next pass.
        if (closed) {
            if (!m_pty.slaveHungUp()) {
                closed = false;
                {
                    std::lock_guard lock(m_mutex);
                    m_peer = PeerState::Open;
                }
                m_changed.notify_all();
                log("peer opened " + m_pty.slavePath());
            }
            continue;
        }
        // A hang-up also goes through readAll(), so bytes sent just before the close are still
        // taken. POLLOUT needs no branch, because the next pass flushes anyway.
        if (fds[1].revents & (POLLIN | POLLHUP | POLLERR))
            closed = !readAll(writer, lastByteAt);
    }
}

PtySimulator::Clock::time_point PtySimulator::sendDue(LineWriter &writer, Clock::time_point now,
                                                      bool &waitWritable)
{
    // The lock lasts only for this statement, so it is not held during the write or when m_mutex
    // is taken below. Reading the speed on each pass lets a change act from the next flush.
    const int baud = state()->baud;
    LineWriter::FlushResult flushed = writer.flush(m_pty.master(), byteDuration(baud), now);
    for (LineWriter::Piece &piece : flushed.finished) {
        if (piece.garbage)
            log("garbage " + hexBytes(piece.bytes));
        if (piece.reply) {
            // Logged before the bytes are moved into the history, so a caller woken by
            // waitForReplies() finds the line already logged.
            log("send " + hexBytes(*piece.reply));
            {
                std::lock_guard lock(m_mutex);
                m_history.replies.push_back(std::move(*piece.reply));
            }
            m_changed.notify_all();
        }
    }
    if (flushed.error != 0) {
        log("write failed (" + std::string(std::strerror(flushed.error)) + "), " +
            std::to_string(writer.drop()) + " bytes dropped");
    }
    waitWritable = flushed.waitWritable;
    // With nothing due the time is the maximum, so the std::min in serve() keeps its own limit.
    return flushed.wakeAt.value_or(Clock::time_point::max());
}

PtySimulator::Clock::time_point PtySimulator::dropStalePartial(Clock::time_point lastByteAt,
                                                               Clock::time_point now)
{
    std::optional<ControllerEvent> dropped;
    Clock::time_point deadline = Clock::time_point::max();
    {
        std::lock_guard lock(m_mutex);
        if (m_partialTimeout.count() > 0 && m_state.controller.hasPartial()) {
            // With the last byte at 10.0 s and a timeout of 1000 ms the deadline is 11.0 s. A pass
            // at 10.4 s returns 11.0 s; one at 11.0 s drops the partial and returns the maximum,
            // as nothing is pending any more.
            deadline = lastByteAt + m_partialTimeout;
            if (now >= deadline) {
                dropped = m_state.controller.dropPartial();
                deadline = Clock::time_point::max();
            }
        }
    }
    if (dropped)
        log(describeEvent(*dropped));
    return deadline;
}

bool PtySimulator::readAll(LineWriter &writer, Clock::time_point &lastByteAt)
{
    std::array<std::uint8_t, 512> buffer{};
    // Read until the master is empty; pending data comes before the hang-up's EIO.
    while (true) {
        const ssize_t n = read(m_pty.master(), buffer.data(), buffer.size());
        if (n > 0) {
            lastByteAt = Clock::now();
            receive(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(n)), writer);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        // End of file and every error not handled above count as the peer closing.
        peerClosed(writer);
        return false;
    }
}

// Records, interprets and answers one read under a single lock, so a change made through state()
// falls before or after the whole batch. Log lines are collected and written after unlocking, in
// event order.
void PtySimulator::receive(std::span<const std::uint8_t> bytes, LineWriter &writer)
{
    std::vector<std::string> lines;
    const Clock::time_point now = Clock::now();
    {
        std::lock_guard lock(m_mutex);
        m_history.received.insert(m_history.received.end(), bytes.begin(), bytes.end());
        m_peer = PeerState::Open;
        for (ControllerEvent &event : m_state.controller.feed(bytes)) {
            lines.push_back(describeEvent(event));
            // Commands completed by the same read share one time stamp, and a rejected frame is
            // recorded with accepted false.
            if (event.type == ControllerEvent::Type::Command ||
                event.type == ControllerEvent::Type::FrameRejected)
                m_history.commands.push_back(
                    {event.kind, event.received, event.type == ControllerEvent::Type::Command, now});
            if (event.reply.empty())
                continue;
            // No pieces means the fault withholds the reply: it is logged as held and never enters
            // the history, which sendDue() fills once a reply has left.
            std::vector<LineWriter::Piece> pieces = replyPieces(m_state.fault, event.reply, m_garbageRandom);
            if (pieces.empty())
                lines.push_back("hold " + hexBytes(event.reply) + " (" + faultText(m_state.fault) +
                                ": not sent)");
            for (LineWriter::Piece &piece : pieces)
                writer.queue(std::move(piece), now);
        }
    }
    m_changed.notify_all();
    for (const std::string &line : lines)
        log(line);
}

void PtySimulator::peerClosed(LineWriter &writer)
{
    // Replies meant for the peer that left must not reach the next one to open the port.
    const std::size_t dropped = writer.drop();
    std::optional<ControllerEvent> partial;
    {
        std::lock_guard lock(m_mutex);
        m_peer = PeerState::Closed;
        // A command cut off by the close would otherwise swallow the first bytes after a reopen.
        partial = m_state.controller.dropPartial();
    }
    m_changed.notify_all();
    if (partial)
        log(describeEvent(*partial));
    log("peer closed " + m_pty.slavePath() +
        (dropped ? ", " + std::to_string(dropped) + " reply bytes not sent" : std::string()));
}

// Lines from different threads are written one at a time. The sink runs with m_logMutex held, so
// it must not call start(), stop() or anything else that logs on this simulator.
void PtySimulator::log(const std::string &text)
{
    const std::string line = logLine(std::chrono::system_clock::now(), text);
    std::lock_guard lock(m_logMutex);
    if (m_logSink) {
        m_logSink(line);
    } else {
        std::fprintf(stderr, "%s\n", line.c_str());
    }
}

// wait_for runs the predicate with m_mutex held, so it reads the members directly and must not
// lock again. It is tested before the first wait: waitForCommands(2) with three commands recorded
// returns true at once.
template <typename Predicate>
bool PtySimulator::waitFor(std::chrono::milliseconds timeout, Predicate done) const
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout, done);
}

bool PtySimulator::waitForPeer(PeerState state, std::chrono::milliseconds timeout) const
{
    return waitFor(timeout, [&] { return m_peer == state; });
}

bool PtySimulator::waitForCommands(std::size_t count, std::chrono::milliseconds timeout) const
{
    return waitFor(timeout, [&] { return m_history.commands.size() >= count; });
}

bool PtySimulator::waitForReceived(std::size_t byteCount, std::chrono::milliseconds timeout) const
{
    return waitFor(timeout, [&] { return m_history.received.size() >= byteCount; });
}

bool PtySimulator::waitForReplies(std::size_t count, std::chrono::milliseconds timeout) const
{
    return waitFor(timeout, [&] { return m_history.replies.size() >= count; });
}

// The server needs the same mutex to handle bytes, so the result should be held briefly. Calling
// status(), history() or a wait on the same thread while it lives would lock m_mutex twice.
Locked<SimulatorState> PtySimulator::state()
{
    return {m_mutex, m_state};
}

Locked<const SimulatorState> PtySimulator::state() const
{
    return {m_mutex, m_state};
}

History PtySimulator::history() const
{
    std::lock_guard lock(m_mutex);
    return m_history;
}

// The waits compare with the totals kept here, so clear before the action to be counted; clearing
// afterwards could discard a command that had already arrived.
void PtySimulator::clearHistory()
{
    std::lock_guard lock(m_mutex);
    m_history = {};
}

// Built under one lock, so all lines describe the same moment. After a stop the device line keeps
// the last path and adds "not serving".
std::string PtySimulator::status() const
{
    std::lock_guard lock(m_mutex);
    const Controller &controller = m_state.controller;
    const StoredParameters &s = controller.stored();
    std::ostringstream out;
    out << "device   " << (m_devicePath.empty() ? "-" : m_devicePath)
        << (m_linkPath.empty() ? "" : " (link " + m_linkPath + ")") << (m_running ? "" : ", not serving")
        << '\n'
        << "peer     " << peerName(m_peer) << '\n'
        << "mode     " << modeName(controller.mode()) << '\n'
        << "load     " << controller.load() << " g"
        << (controller.corner() ? " on corner " + std::to_string(controller.corner()) : std::string())
        << " at " << controller.countsPerGram() << " counts per gram, noise +/-" << controller.noise() << '\n'
        << "errors   " << errorsText(controller.cellErrors()) << '\n'
        << "reading  " << controller.steadyReading() << " (weight " << controller.steadyWeight()
        << " g, tare " << controller.tare() << " g)\n"
        << "stored   divisions " << s.divisions << ", scale division " << s.scaleDivision << " g, ADC zero "
        << s.adcZero << ", swing " << s.swing << ", decimal point " << int(s.decimalPoint) << ", ADC shift "
        << int(s.adcShift) << '\n'
        << "counter  " << controller.counter() << '\n'
        << "line     "
        << (m_state.baud > 0 ? std::to_string(m_state.baud) + " baud" : std::string("no pacing"))
        << ", fault " << faultText(m_state.fault) << '\n'
        << "traffic  " << m_history.received.size() << " bytes received, " << m_history.commands.size()
        << " commands, " << m_history.replies.size() << " replies sent\n";
    return out.str();
}

} // namespace tarvik::sim
