#include "cli/platform/answer_source_platform.h"

#include <QSocketNotifier>

#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace tarvik::cli {

namespace {

// The descriptor, read by the event loop whenever it is readable while watched.
class DescriptorAnswers final : public AnswerSource::Platform {
public:
    DescriptorAnswers(AnswerSource &source, int fd)
        : Platform(source), m_fd(fd), m_terminal(::isatty(fd) == 1), m_notifier(fd, QSocketNotifier::Read)
    {
        m_notifier.setEnabled(false);
        QObject::connect(&m_notifier, &QSocketNotifier::activated, &m_notifier, [this] { readAvailable(); });
    }

    bool isTerminal() const override { return m_terminal; }
    void dropTypedAhead() override { ::tcflush(m_fd, TCIFLUSH); }
    void setWatching(bool watching) override { m_notifier.setEnabled(watching); }

private:
    void readAvailable()
    {
        char chunk[4096];
        const ssize_t got = ::read(m_fd, chunk, sizeof chunk);
        if (got < 0 && (errno == EAGAIN || errno == EINTR))
            return;
        if (got <= 0)
            ended();
        else
            received(QByteArray(chunk, got));
    }

    int m_fd;
    bool m_terminal;
    QSocketNotifier m_notifier;
};

} // namespace

std::unique_ptr<AnswerSource::Platform> AnswerSource::Platform::create(AnswerSource &source, int fd)
{
    return std::make_unique<DescriptorAnswers>(source, fd);
}

} // namespace tarvik::cli
