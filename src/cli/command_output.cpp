#include "cli/command_output.h"

#include "protocol/reply_text.h"

#include <QJsonDocument>

namespace tarvik::cli {

QJsonObject ParametersJson(const protocol::ScaleParameters &parameters)
{
    return {
        {QStringLiteral("divisions"), parameters.divisions},
        {QStringLiteral("scaleDivision"), parameters.scaleDivision},
        {QStringLiteral("adcZero"), parameters.adcZero},
        {QStringLiteral("swing"), parameters.swing},
        {QStringLiteral("scale_division_g"), parameters.scaleDivision},
        {QStringLiteral("adc_zero_counts"), parameters.adcZero},
        {QStringLiteral("swing_counts"), parameters.swing},
    };
}

QJsonObject StepJson(const QString &step, const QJsonObject &fields)
{
    QJsonObject object = fields;
    object.insert(QStringLiteral("step"), step);
    return object;
}

CommandOutput::CommandOutput(ConsoleOutput &console, bool json) : m_console(console), m_json(json)
{
}

void CommandOutput::show(const QString &text, const QJsonObject &object)
{
    m_console.line(m_json ? QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)) : text);
}

void CommandOutput::parameters(const protocol::ScaleParameters &parameters, const QString &step)
{
    if (m_json) {
        show({}, step.isEmpty() ? ParametersJson(parameters) : StepJson(step, ParametersJson(parameters)));
        return;
    }
    // The window's labels end in a space ("Current scale parameters: "), which a terminal hides
    // and a script trips over.
    for (const std::string &line : protocol::ParameterLogLines(parameters)) {
        QString text = QString::fromStdString(line);
        while (text.endsWith(QLatin1Char(' ')))
            text.chop(1);
        m_console.line(text);
    }
}

} // namespace tarvik::cli
