#pragma once
// What a command tells its user: a text line, or with --json one JSON object a line, whose keys
// stay the same from run to run and name their units ("weight_g", "adc_counts"), so a script reads
// the objects and a person the lines.

#include "cli/console_output.h"
#include "protocol/reply_decoder.h"

#include <QJsonObject>
#include <QString>

namespace tarvik::cli {

// The four parameters "E" answers, under the keys the first --json output used ("divisions",
// "scaleDivision", "adcZero", "swing") and under unit-named ones ("scale_division_g",
// "adc_zero_counts", "swing_counts").
QJsonObject ParametersJson(const protocol::ScaleParameters &parameters);

// {"step": step} followed by the fields of `fields`.
QJsonObject StepJson(const QString &step, const QJsonObject &fields = {});

class CommandOutput {
public:
    CommandOutput(ConsoleOutput &console, bool json);

    bool json() const { return m_json; }
    // The text, or with --json the object.
    void show(const QString &text, const QJsonObject &object);
    // The parameters as the window logs them (without its trailing spaces), or with --json
    // StepJson(step, ParametersJson()); an empty step leaves the "step" key out.
    void parameters(const protocol::ScaleParameters &parameters, const QString &step);

private:
    ConsoleOutput &m_console;
    bool m_json;
};

} // namespace tarvik::cli
