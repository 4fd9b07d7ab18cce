#pragma once
// Opening the port a command names, with the window's probe first so that a port another program
// holds is told as such. A port that cannot be opened ends the command with status 3, the port
// first: "PORT: no such port", "PORT: This serial port is already in use!", "PORT: cannot open:
// CAUSE" (the probe's cause), or "PORT: cannot open with LINE SETTINGS: LINK ERROR".

#include "cli/line_choice.h"
#include "link/controller_session.h"

namespace tarvik::cli {

void OpenPort(link::ControllerSession &session, const LineTexts &texts);

} // namespace tarvik::cli
