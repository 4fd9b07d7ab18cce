#pragma once
// One end of a pseudo-terminal, for every test that talks over one: either the master of a fresh
// pair, which the test plays as the controller while the tool opens the slave (closing it is an
// unplugged adapter), or a device opened by its path, which the test plays as the tool (the
// simulator's slave). Both ends are raw and non-blocking, so every byte passes unchanged and a
// full terminal never blocks the test.
//
// Traits give the byte and path types and how time passes while the test waits: GoogleTest tests
// of the Qt-free code use StdPtyTraits (bytes as std::vector, waiting in poll()); QtTest tests use
// the traits of qt_pty.h, which run the event loop while they wait, so the link under test moves.

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <string>
#include <string_view>
#include <system_error>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tarvik::test {

using namespace std::chrono_literals;

struct StdPtyTraits {
    using Buffer = std::vector<std::uint8_t>;
    using Path = std::string;

    static Buffer Make(const char *data, std::size_t size) { return Buffer(data, data + size); }
    static Path MakePath(const std::string &path) { return path; }
    // Returns when the descriptor is ready for `events` or the time is up.
    static void Wait(int fd, short events, std::chrono::milliseconds most)
    {
        pollfd ready{fd, events, 0};
        ::poll(&ready, 1, static_cast<int>(most.count()));
    }
};

template <class Traits> class PtyEnd {
public:
    using Buffer = typename Traits::Buffer;
    using Path = typename Traits::Path;
    // Hands the writer thread its next bytes; an empty buffer ends the writing.
    using Source = std::function<Buffer()>;

    // A fresh pair; this end is the master. isValid() is false when none could be made.
    PtyEnd()
    {
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0)
            return;
        if (::grantpt(master) != 0 || ::unlockpt(master) != 0 || !makeRaw(master)) {
            ::close(master);
            return;
        }
        ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
        m_slavePath = ::ptsname(master);
        m_fd = master;
    }

    // The device at `path`, opened as the tool opens a port (not as the controlling terminal);
    // raw unless asked not to, to look at the line settings someone else left. Throws
    // std::system_error.
    explicit PtyEnd(const std::string &path, bool raw = true)
    {
        m_fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (m_fd < 0)
            throw std::system_error(errno, std::generic_category(), "open " + path);
        if (raw)
            makeRaw(m_fd);
    }

    ~PtyEnd() { close(); }
    PtyEnd(const PtyEnd &) = delete;
    PtyEnd &operator=(const PtyEnd &) = delete;

    bool isValid() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    // The other end of a fresh pair, e.g. "/dev/pts/5".
    Path slavePath() const { return Traits::MakePath(m_slavePath); }

    // Writes every byte, waiting while the terminal is full. False when not all went in time.
    bool send(std::string_view bytes, std::chrono::milliseconds timeout = 5000ms)
    {
        std::size_t sent = 0;
        const auto deadline = Clock::now() + timeout;
        while (m_fd >= 0 && sent < bytes.size() && Clock::now() < deadline) {
            const ssize_t n = ::write(m_fd, bytes.data() + sent, bytes.size() - sent);
            if (n > 0)
                sent += static_cast<std::size_t>(n);
            else if (n < 0 && errno == EAGAIN)
                Traits::Wait(m_fd, POLLOUT, std::min<std::chrono::milliseconds>(timeLeft(deadline), 10ms));
            else if (n < 0 && errno != EINTR)
                break;
        }
        return sent == bytes.size();
    }
    bool send(const Buffer &bytes, std::chrono::milliseconds timeout = 5000ms)
    {
        return send(std::string_view(reinterpret_cast<const char *>(bytes.data()),
                                     static_cast<std::size_t>(bytes.size())),
                    timeout);
    }
    bool send(const char *text) { return send(std::string_view(text)); }

    // Everything that can be read now, without waiting.
    Buffer takeReceived()
    {
        std::string received;
        char buffer[512];
        while (m_fd >= 0) {
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n <= 0)
                break;
            received.append(buffer, static_cast<std::size_t>(n));
        }
        return Traits::Make(received.data(), received.size());
    }

    // Reads until `count` bytes have come or the time is up, keeping each read() apart to show how
    // the bytes arrived. Never reads past `count`.
    std::vector<Buffer> receivePieces(std::size_t count, std::chrono::milliseconds timeout = 3000ms)
    {
        std::vector<Buffer> pieces;
        std::size_t total = 0;
        const auto deadline = Clock::now() + timeout;
        while (m_fd >= 0 && total < count) {
            char buffer[256];
            const ssize_t n = ::read(m_fd, buffer, std::min(sizeof buffer, count - total));
            if (n > 0) {
                pieces.push_back(Traits::Make(buffer, static_cast<std::size_t>(n)));
                total += static_cast<std::size_t>(n);
                continue;
            }
            if (n == 0 || (errno != EAGAIN && errno != EINTR))
                break; // hang-up
            if (Clock::now() >= deadline)
                break;
            Traits::Wait(m_fd, POLLIN, timeLeft(deadline));
        }
        return pieces;
    }

    // The same, joined.
    Buffer receive(std::size_t count, std::chrono::milliseconds timeout = 3000ms)
    {
        std::string all;
        for (const Buffer &piece : receivePieces(count, timeout))
            all.append(reinterpret_cast<const char *>(piece.data()), static_cast<std::size_t>(piece.size()));
        return Traits::Make(all.data(), all.size());
    }

    // Whatever arrives within the window.
    Buffer receiveFor(std::chrono::milliseconds window) { return receive(std::size_t(-1) / 2, window); }

    // Starts a thread that writes what the source hands it as fast as the terminal takes it, so
    // the test's own thread stays free; it stops when the source runs dry or on stopWriting().
    void startWriting(Source source)
    {
        stopWriting();
        m_stop = false;
        m_writing = true;
        m_written = 0;
        m_writer = std::thread([this, source = std::move(source)] { writeAll(source); });
    }

    // Ends the writer thread; returns how many bytes it wrote in all.
    long long stopWriting()
    {
        m_stop = true;
        if (m_writer.joinable())
            m_writer.join();
        return m_written;
    }

    bool writing() const { return m_writing; }
    long long written() const { return m_written; }

    // Closes this end: for the master, the adapter is pulled; for a device, the tool lets go.
    void close()
    {
        stopWriting();
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    using Clock = std::chrono::steady_clock;

    static bool makeRaw(int fd)
    {
        termios raw{};
        if (::tcgetattr(fd, &raw) != 0)
            return false;
        ::cfmakeraw(&raw);
        return ::tcsetattr(fd, TCSANOW, &raw) == 0;
    }

    static std::chrono::milliseconds timeLeft(Clock::time_point deadline)
    {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        return left.count() > 0 ? left : 0ms;
    }

    void writeAll(const Source &source)
    {
        Buffer pending;
        std::size_t offset = 0;
        while (!m_stop) {
            if (offset == static_cast<std::size_t>(pending.size())) {
                pending = source();
                offset = 0;
                if (pending.size() == 0)
                    break;
            }
            const auto *data = reinterpret_cast<const char *>(pending.data());
            const ssize_t n = ::write(m_fd, data + offset, static_cast<std::size_t>(pending.size()) - offset);
            if (n > 0) {
                offset += static_cast<std::size_t>(n);
                m_written += n;
            } else if (n < 0 && errno == EAGAIN) {
                // Not Traits::Wait: this thread must not run the test's event loop.
                pollfd full{m_fd, POLLOUT, 0};
                ::poll(&full, 1, 10);
            } else if (n < 0 && errno != EINTR) {
                break;
            }
        }
        m_writing = false;
    }

    int m_fd = -1;
    std::string m_slavePath;
    std::thread m_writer;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_writing{false};
    std::atomic<long long> m_written{0};
};

} // namespace tarvik::test
