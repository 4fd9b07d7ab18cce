#pragma once
// Finding the line settings a controller answers at, when nobody knows them: the port is opened
// with each candidate in turn and the first at which a reading is decoded wins. Bytes alone count
// for nothing: a wrong speed or parity often brings bytes that decode to nothing.

#include "session/conversation.h"
#include "session/task.h"
#include "settings/line_settings.h"

#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace tarvik::session {

// The speeds of the window's list, the one a new settings file holds (4800) first and the others
// fastest first, all at parity None; then the same at Even, Odd, Mark and Space. 8 data bits and
// 1 stop bit throughout: the controller's framing.
std::vector<settings::LineSettings> DefaultLineCandidates();

// Opens `portName` on the conversation's session with each candidate in turn (closing the session
// first if it is open), polls at once and waits up to `perTry` for a decoded reading. Gives the
// first candidate that brought one, the session left open at it and polling, so the front end
// goes on from there; nothing when none did, the session closed. `trying` is told of each
// candidate before its open (LineSettingsShortText words it), and each is noted in the trace.
// A cancel of the conversation ends it at once with that failure, the session closed; so do a
// failed link and a port that cannot be opened (LinkFailure naming the port and the settings).
// Run it with the pause on link loss off. A poll and its longest reply take about 370 ms at
// 300 baud, so `perTry` should be no less than 500 ms where that speed is a candidate.
Task<std::optional<settings::LineSettings>> FindLineSettings(
    Conversation &conversation, QString portName, std::vector<settings::LineSettings> candidates,
    std::chrono::milliseconds perTry, std::function<void(const settings::LineSettings &)> trying = {});

} // namespace tarvik::session
