#include "cli/port_opening.h"

#include "cli/exit_status.h"
#include "cli/platform/port_presence.h"
#include "session/conversation.h"
#include "settings/line_settings.h"

namespace tarvik::cli {

void OpenPort(link::ControllerSession &session, const LineTexts &texts)
{
    const bool free = session.probe(texts.portName);
    const QString port = session::PortText(session);
    const auto fail = [&](const QString &message) {
        throw CommandFailure(ExitStatus::LinkFailure, (port + QStringLiteral(": ") + message).toStdString());
    };
    if (!free) {
        if (texts.portName.isEmpty())
            fail(QStringLiteral("no port name was given"));
        if (!PortPresent(texts.portName))
            fail(QStringLiteral("no such port"));
        const QString cause = session.probeFailureCause();
        // Only a port another program holds is "in use"; the window's words are kept for it.
        fail(cause.isEmpty() ? QStringLiteral("This serial port is already in use!")
                             : QStringLiteral("cannot open: ") + cause);
    }
    // The texts are texts of the lists (line_choice.h), so each names its setting.
    const settings::LineSettings settings =
        ParseLineSettings({texts.speed.toStdString(), texts.parity.toStdString(),
                           texts.dataBits.toStdString(), texts.stopBits.toStdString()},
                          session.lineSettings());
    try {
        session.open(texts.portName, settings);
    } catch (const link::LinkError &error) {
        fail(QStringLiteral("cannot open with %1: %2")
                 .arg(LineSettingsText(settings), QString::fromStdString(error.what())));
    }
}

} // namespace tarvik::cli
