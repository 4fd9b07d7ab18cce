#include "controller_writes.h"

#include "protocol/reply_text.h"

namespace tarvik::cli {

QByteArray FrameBytes(const Bytes &frame)
{
    return QByteArray(reinterpret_cast<const char *>(frame.data()), static_cast<qsizetype>(frame.size()));
}

void Refuse(const std::string &logLine, std::string_view note)
{
    throw CommandFailure(ExitStatus::Refused, logLine + std::string(note));
}

void VerifyReadBack(ControllerConversation &conversation, ConsoleOutput &console,
                    const WrittenParameters &written)
{
    const ScaleParameters readBack = conversation.requestParameters();
    for (const std::string &line : ParameterLogLines(readBack))
        console.line(QString::fromStdString(line));
    const QStringList mismatches = ParameterMismatches(written, readBack);
    if (!mismatches.isEmpty())
        throw CommandFailure(ExitStatus::Refused,
                             ("read-back differs: " + mismatches.join(QStringLiteral("; "))).toStdString());
}

} // namespace tarvik::cli
