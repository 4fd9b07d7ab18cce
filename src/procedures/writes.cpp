#include "procedures/writes.h"

namespace tarvik::procedures {

using session::Failure;
using session::FailureKind;

QByteArray FrameBytes(const protocol::Bytes &frame)
{
    return QByteArray(reinterpret_cast<const char *>(frame.data()), static_cast<qsizetype>(frame.size()));
}

QString ParametersFrameText(const calibration::ScaleParameterValues &values)
{
    return QStringLiteral("the parameters frame (%1 divisions of %2 g, decimal point %3, ADC shift %4)")
        .arg(values.divisions)
        .arg(values.scaleDivision)
        .arg(values.decimalPoint)
        .arg(values.adcShift);
}

void Refuse(const std::string &logLine, std::string_view note)
{
    throw Failure(FailureKind::Refused, logLine + std::string(note));
}

void RefuseOutsideClass(const std::optional<metrology::AccuracyClass> &accuracyClass, std::int32_t divisions,
                        std::int32_t scaleDivision, std::string_view note)
{
    if (!accuracyClass)
        return;
    if (const auto refusal = metrology::RefuseForClass(*accuracyClass, divisions, scaleDivision))
        Refuse(*refusal, note);
}

session::Task<protocol::ScaleParameters> VerifyReadBack(session::Conversation &conversation,
                                                        Technician &technician, WrittenParameters written,
                                                        std::optional<protocol::ScaleParameters> *readBack)
{
    const protocol::ScaleParameters answered = co_await conversation.requestParameters();
    if (readBack)
        *readBack = answered;
    technician.parametersRead(answered, ParametersStep::ReadBack);
    const QStringList mismatches = ParameterMismatches(written, answered);
    if (!mismatches.isEmpty())
        throw Failure(FailureKind::ReadBackDiffers,
                      QStringLiteral("read-back differs: ") + mismatches.join(QStringLiteral("; ")));
    co_return answered;
}

Failure WithWhatWasWritten(const Failure &failure, const QString &written)
{
    if (failure.kind() != FailureKind::LinkFailure || written.isEmpty())
        return failure;
    return Failure(failure.kind(), std::string(failure.what()) + " (" + written.toStdString() +
                                       " had been sent: the controller may hold it, as tarvik-cli parameters shows)");
}

} // namespace tarvik::procedures
