#pragma once
// A pseudo-terminal whose master side a test plays as a misbehaving controller. The window's link
// opens the slave, a real tty. Bytes go out from the test thread (send), or from a writer thread
// that pushes whatever a generator hands it as fast as the terminal takes it (startWriting), so
// the window's own thread stays free to read. Closing the master is an unplugged adapter.

#include "raw_pty_master.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>
#include <QTest>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace tarvik::test {

class PtyDevice {
public:
    // Hands the writer thread its next bytes; an empty array ends the writing.
    using Source = std::function<QByteArray()>;

    PtyDevice() { m_master = OpenRawPtyMaster(m_slavePath); }

    ~PtyDevice() { hangUp(); }
    PtyDevice(const PtyDevice &) = delete;
    PtyDevice &operator=(const PtyDevice &) = delete;

    bool isValid() const { return m_master >= 0; }
    QString slavePath() const { return m_slavePath; }

    // Writes every byte from the test's thread; while the terminal is full the event loop runs,
    // so the window can read. False when not all bytes went within the time.
    bool send(const QByteArray &bytes, int timeoutMs = 5000)
    {
        qsizetype sent = 0;
        const QDeadlineTimer deadline(timeoutMs);
        while (m_master >= 0 && sent < bytes.size() && !deadline.hasExpired()) {
            const ssize_t n = ::write(m_master, bytes.constData() + sent, static_cast<size_t>(bytes.size() - sent));
            if (n > 0)
                sent += n;
            else if (n < 0 && errno == EAGAIN)
                QTest::qWait(1);
            else if (n < 0 && errno != EINTR)
                break;
        }
        return sent == bytes.size();
    }

    // Starts the writer thread; it stops when the source runs dry or stopWriting() is called.
    void startWriting(Source source)
    {
        stopWriting();
        m_stop = false;
        m_writing = true;
        m_written = 0;
        m_writer = std::thread([this, source = std::move(source)] { writeAll(source); });
    }

    // Ends the writer thread; returns how many bytes it wrote in all.
    qint64 stopWriting()
    {
        m_stop = true;
        if (m_writer.joinable())
            m_writer.join();
        return m_written;
    }

    bool writing() const { return m_writing; }
    qint64 written() const { return m_written; }

    // What the window has written so far, without waiting.
    QByteArray takeReceived()
    {
        return ReadAvailable(m_master);
    }

    // The adapter is pulled.
    void hangUp()
    {
        stopWriting();
        if (m_master >= 0)
            ::close(m_master);
        m_master = -1;
    }

private:
    void writeAll(const Source &source)
    {
        QByteArray pending;
        qsizetype offset = 0;
        while (!m_stop) {
            if (offset == pending.size()) {
                pending = source();
                offset = 0;
                if (pending.isEmpty())
                    break;
            }
            const ssize_t n = ::write(m_master, pending.constData() + offset, static_cast<size_t>(pending.size() - offset));
            if (n > 0) {
                offset += n;
                m_written += n;
            } else if (n < 0 && errno == EAGAIN) {
                pollfd full{m_master, POLLOUT, 0};
                ::poll(&full, 1, 10);
            } else if (n < 0 && errno != EINTR) {
                break;
            }
        }
        m_writing = false;
    }

    int m_master = -1;
    QString m_slavePath;
    std::thread m_writer;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_writing{false};
    std::atomic<qint64> m_written{0};
};

} // namespace tarvik::test
