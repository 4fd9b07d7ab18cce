#pragma once
// The tool's side of the simulator's pseudo-terminal in tests: the slave opened as a serial port
// is (raw, non-blocking), bytes written and read with timeouts.

#include "protocol/bytes.h"

#include <chrono>
#include <string>
#include <vector>

namespace tarvik::sim::test {

using namespace std::chrono_literals;

class PtyPeer {
public:
    // Opens the device read-write without making it the controlling terminal; raw mode unless
    // asked not to (to look at the line settings the simulator left).
    explicit PtyPeer(const std::string &path, bool makeRaw = true);
    ~PtyPeer();
    PtyPeer(const PtyPeer &) = delete;
    PtyPeer &operator=(const PtyPeer &) = delete;

    int fd() const { return m_fd; }
    void send(const Bytes &bytes);
    void send(std::string_view text);

    // Reads until count bytes have come or the timeout ends; returns what came.
    Bytes read(std::size_t count, std::chrono::milliseconds timeout = 1000ms);
    // The same, keeping each read() apart, to see how the bytes arrived.
    std::vector<Bytes> readPieces(std::size_t count, std::chrono::milliseconds timeout = 1000ms);
    // Whatever arrives within the window.
    Bytes readFor(std::chrono::milliseconds window);

    void close();

private:
    int m_fd = -1;
};

Bytes bytesOf(std::string_view text);
Bytes bytesOf(std::initializer_list<int> values);

} // namespace tarvik::sim::test
