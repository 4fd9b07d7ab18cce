#include "answer_source.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace tarvik::cli {

AnswerSource::AnswerSource(int fd, QObject *parent)
    : QObject(parent), m_fd(fd), m_terminal(::isatty(fd) == 1), m_notifier(fd, QSocketNotifier::Read)
{
    m_notifier.setEnabled(false);
    connect(&m_notifier, &QSocketNotifier::activated, this, &AnswerSource::readAvailable);
}

void AnswerSource::startQuestion()
{
    if (m_terminal) {
        ::tcflush(m_fd, TCIFLUSH);
        m_buffer.clear();
    }
    if (!m_atEnd)
        m_notifier.setEnabled(true);
}

std::optional<QByteArray> AnswerSource::takeAnswer()
{
    qsizetype end = m_buffer.indexOf('\n');
    if (end < 0 && !(m_atEnd && !m_buffer.isEmpty()))
        return std::nullopt;
    if (end < 0)
        end = m_buffer.size();
    QByteArray answer = m_buffer.left(end);
    m_buffer.remove(0, end + 1);
    if (answer.endsWith('\r'))
        answer.chop(1);
    m_notifier.setEnabled(false);
    return answer;
}

void AnswerSource::readAvailable()
{
    char chunk[4096];
    const ssize_t got = ::read(m_fd, chunk, sizeof chunk);
    if (got < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    if (got <= 0) {
        m_atEnd = true;
        m_notifier.setEnabled(false);
    } else {
        m_buffer.append(chunk, got);
    }
    emit inputChanged();
}

} // namespace tarvik::cli
