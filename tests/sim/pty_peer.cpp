/*
 * Opens a pseudo-terminal by path and exchanges bytes with its other side. The descriptor is
 * non-blocking, so waiting is done elsewhere: send retries until everything is written, while
 * readPieces polls against one deadline. The other reads are built on readPieces and share its
 * timeout and hang-up handling.
 */
#include "pty_peer.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <system_error>
#include <termios.h>
#include <unistd.h>

namespace tarvik::sim::test {

namespace {

using Clock = std::chrono::steady_clock;

int remainingMs(Clock::time_point deadline)
{
    // Rounded up, so that 0.4 ms left becomes a 1 ms wait and not a zero one that ends the read
    // early. A passed deadline gives 0, because poll takes a negative timeout as endless.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

} // namespace

PtyPeer::PtyPeer(const std::string &path, bool makeRaw)
{
    m_fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (m_fd < 0)
        throw std::system_error(errno, std::generic_category(), "open " + path);
    if (makeRaw) {
        termios settings{};
        tcgetattr(m_fd, &settings);
        cfmakeraw(&settings);
        tcsetattr(m_fd, TCSANOW, &settings);
    }
}

PtyPeer::~PtyPeer()
{
    close();
}

void PtyPeer::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    // Forgetting the number makes a second close harmless, as when the destructor follows an
    // explicit close.
    m_fd = -1;
}

void PtyPeer::send(const Bytes &bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_fd, bytes.data() + done, bytes.size() - done);
        // A full buffer (EAGAIN) is retried at once and without a time limit, so the other side
        // must keep reading.
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            throw std::system_error(errno, std::generic_category(), "write");
        if (n > 0)
            done += static_cast<std::size_t>(n);
    }
}

void PtyPeer::send(std::string_view text)
{
    send(bytesOf(text));
}

std::vector<Bytes> PtyPeer::readPieces(std::size_t count, std::chrono::milliseconds timeout)
{
    std::vector<Bytes> pieces;
    std::size_t total = 0;
    const Clock::time_point deadline = Clock::now() + timeout;
    while (total < count) {
        pollfd pfd{m_fd, POLLIN, 0};
        if (::poll(&pfd, 1, remainingMs(deadline)) <= 0)
            break;
        std::uint8_t buffer[256];
        // Never asks for more than is still wanted; later bytes stay in the kernel for the next
        // call.
        const ssize_t n = ::read(m_fd, buffer, std::min(sizeof buffer, count - total));
        if (n <= 0) {
            if (n < 0 && errno == EAGAIN)
                continue;
            break; // hang-up
        }
        pieces.emplace_back(buffer, buffer + n);
        total += static_cast<std::size_t>(n);
    }
    return pieces;
}

Bytes PtyPeer::read(std::size_t count, std::chrono::milliseconds timeout)
{
    Bytes all;
    for (const Bytes &piece : readPieces(count, timeout))
        all.insert(all.end(), piece.begin(), piece.end());
    return all;
}

Bytes PtyPeer::readFor(std::chrono::milliseconds window)
{
    // A count too large to be reached, so the window or a hang-up ends the read.
    return read(static_cast<std::size_t>(-1) / 2, window);
}

Bytes bytesOf(std::string_view text)
{
    return Bytes(text.begin(), text.end());
}

Bytes bytesOf(std::initializer_list<int> values)
{
    Bytes bytes;
    for (const int value : values)
        bytes.push_back(static_cast<std::uint8_t>(value));
    return bytes;
}

} // namespace tarvik::sim::test
