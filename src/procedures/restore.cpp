#include "procedures/restore.h"

#include "procedures/writes.h"

#include <QDateTime>

namespace tarvik::procedures {

using calibration::CheckCalibration;
using calibration::CheckParameters;
using protocol::Bytes;
using protocol::ScaleParameters;
using session::Failure;
using session::Task;

Restore::Restore(session::Conversation &conversation, Technician &technician, RestorePlan plan, QObject *parent)
    : Procedure(conversation, technician, parent), m_plan(std::move(plan))
{
}

Task<> Restore::run()
{
    const records::Backup &backup = m_plan.backup;
    // The controller never reports these two, so they cannot come from a backup it made.
    QString source = QStringLiteral("the window's starting values");
    int decimalPoint = 0;
    int adcShift = 1;
    if (backup.decimalPoint || backup.adcShift) {
        source = QStringLiteral("the backup file");
        decimalPoint = backup.decimalPoint.value_or(decimalPoint);
        adcShift = backup.adcShift.value_or(adcShift);
    }
    if (m_plan.decimalPoint || m_plan.adcShift) {
        source = QStringLiteral("the options");
        decimalPoint = m_plan.decimalPoint.value_or(decimalPoint);
        adcShift = m_plan.adcShift.value_or(adcShift);
    }
    const ScaleParameters &p = backup.parameters;
    // Both checks before either frame, so a refused value leaves the controller untouched.
    const Bytes parameters = Passed(CheckParameters({p.divisions, p.scaleDivision, decimalPoint, adcShift}));
    const Bytes calibration = Passed(CheckCalibration(p.swing, p.adcZero));
    RefuseOutsideClass(m_plan.accuracyClass, p.divisions, p.scaleDivision);
    m_technician.restoreValues(decimalPoint, adcShift, source);
    const QString parametersFrame = ParametersFrameText({p.divisions, p.scaleDivision, decimalPoint, adcShift});
    const QString written =
        parametersFrame +
        QStringLiteral(" and the calibration frame (swing %1, zero %2)").arg(p.swing).arg(p.adcZero);
    // The record starts once the checks have passed: a refused backup changed and found nothing.
    records::CalibrationRecord record;
    record.command = QStringLiteral("restore");
    record.started = QDateTime::currentDateTimeUtc();
    record.zero = p.adcZero;
    record.swing = p.swing;
    record.outcomes.push_back(
        {QStringLiteral("restore"),
         QStringLiteral("%1 from %2 (%3, %4); decimal point %5 and ADC shift %6 from %7")
             .arg(written, m_plan.file, backup.tool, backup.time.toString(Qt::ISODate))
             .arg(decimalPoint)
             .arg(adcShift)
             .arg(source),
         true});
    // What has left by the time a link fails: the end says the controller may hold that much.
    QString sent;
    std::optional<Failure> failed;
    try {
        record.asFound = co_await m_conversation.requestParameters();
        // It found what the controller held: from here on the run leaves its record.
        m_end.record = std::move(record);
        m_end.controller = ControllerLeft::Unknown;
        co_await m_conversation.send(FrameBytes(parameters));
        sent = parametersFrame;
        co_await m_conversation.send(FrameBytes(calibration));
        sent = written;
        co_await VerifyReadBack(m_conversation, m_technician, {p.divisions, p.scaleDivision, p.adcZero, p.swing},
                                &m_end.record->asLeft);
    } catch (const Failure &failure) {
        // Only a failed line can have cut a frame short; a cancel or a refusal comes before the
        // write it stops.
        if (sent.isEmpty() && failure.kind() != session::FailureKind::LinkFailure && m_end.record)
            m_end.controller = ControllerLeft::Unchanged;
        failed = WithWhatWasWritten(failure, sent);
    }
    if (failed) {
        if (m_end.record) {
            if (failed->kind() == session::FailureKind::ReadBackDiffers)
                m_end.controller = ControllerLeft::Unknown;
            m_end.record->outcomes.push_back({QStringLiteral("read-back"), failed->message(), false});
        }
        throw *failed;
    }
    m_end.controller = ControllerLeft::Written;
    m_end.record->outcomes.push_back(
        {QStringLiteral("read-back"), QStringLiteral("the controller holds what was written"), true});
    m_technician.writtenAndReadBack();
}

} // namespace tarvik::procedures
