#include "cli/platform/answer_source.h"

#include "cli/platform/answer_source_platform.h"

namespace tarvik::cli {

AnswerSource::AnswerSource(int fd, QObject *parent) : QObject(parent), m_platform(Platform::create(*this, fd))
{
}

AnswerSource::~AnswerSource() = default;

bool AnswerSource::isTerminal() const
{
    return m_platform->isTerminal();
}

void AnswerSource::startQuestion()
{
    if (m_platform->isTerminal()) {
        m_platform->dropTypedAhead();
        m_buffer.clear();
    }
    if (!m_atEnd)
        m_platform->setWatching(true);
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
    m_platform->setWatching(false);
    return answer;
}

void AnswerSource::received(const QByteArray &chunk)
{
    m_buffer.append(chunk);
    emit inputChanged();
}

void AnswerSource::ended()
{
    m_atEnd = true;
    m_platform->setWatching(false);
    emit inputChanged();
}

} // namespace tarvik::cli
