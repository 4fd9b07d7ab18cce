/*
 * Ends a writing command by CommandFailure when a check refuses a value or the controller reads
 * back something else. Class limits go through Refuse with status 1, while VerifyReadBack requests
 * the parameters again, outputs them and compares them, ending with status 6. WithWhatWasWritten
 * only builds a failure, so its caller has to throw the result.
 */
#include "controller_writes.h"

#include "metrology/accuracy_class.h"

namespace tarvik::cli {

QByteArray FrameBytes(const Bytes &frame)
{
    // The explicit size keeps zero bytes inside the frame, and the copy outlives it.
    return QByteArray(reinterpret_cast<const char *>(frame.data()), static_cast<qsizetype>(frame.size()));
}

void Refuse(const std::string &logLine, std::string_view note)
{
    throw CommandFailure(ExitStatus::Refused, logLine + std::string(note));
}

void VerifyReadBack(ControllerConversation &conversation, CommandOutput &output,
                    const WrittenParameters &written, std::optional<ScaleParameters> *readBackTo)
{
    const ScaleParameters readBack = conversation.requestParameters();
    // Stays unset when the request above throws, so an empty optional means no answer came.
    if (readBackTo)
        *readBackTo = readBack;
    output.parameters(readBack, QStringLiteral("read_back"));
    const QStringList mismatches = ParameterMismatches(written, readBack);
    if (!mismatches.isEmpty())
        throw CommandFailure(ExitStatus::ReadBackDiffers,
                             ("read-back differs: " + mismatches.join(QStringLiteral("; "))).toStdString());
}

} // namespace tarvik::cli

namespace tarvik::cli {

CommandFailure WithWhatWasWritten(const CommandFailure &failure, const QString &written)
{
    // An interruption, for example, keeps its own message even after frames were sent.
    if (failure.status() != ExitStatus::LinkFailure || written.isEmpty())
        return failure;
    return CommandFailure(failure.status(),
                          std::string(failure.what()) + " (" + written.toStdString() +
                              " had been sent: the controller may hold it, as tarvik-cli parameters shows)");
}

} // namespace tarvik::cli

namespace tarvik::cli {

void RefuseOutsideClass(const CliArguments &arguments, std::int32_t divisions, std::int32_t scaleDivision,
                        std::string_view note)
{
    if (!arguments.accuracyClass)
        return;
    if (const auto refusal = RefuseForClass(*arguments.accuracyClass, divisions, scaleDivision))
        Refuse(*refusal, note);
}

} // namespace tarvik::cli
