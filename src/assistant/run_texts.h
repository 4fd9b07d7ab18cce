#pragma once
// The words a run page shows for what a procedure says: the verdict, what the controller was left
// holding, the wait for a stable reading with its spread, and a procedure's message in the page's
// own terms where it names the command line's options or commands.

#include "link/controller_session.h"
#include "link/stability_rule.h"
#include "procedures/procedure.h"
#include "protocol/reply_decoder.h"

#include <QString>

#include <chrono>
#include <optional>

namespace tarvik::assistant {

// "Pass", "Fail", "Refused", "Cancelled", "Link failure" ...
QString VerdictTitle(const procedures::End &end);

// "Nothing was written", "The new calibration was written and checked" ...
QString ControllerLeftText(procedures::ControllerLeft left);

// The message as the procedure gave it, with the command line's words replaced by the page's:
// "(--min-counts)" becomes "(Minimum counts per division)".
QString PageWording(const QString &message);

// "Waiting for a stable reading: spread 13 counts over the last 2 s, at most 5 allowed", from the
// session's spread over the rule's window; `sinceAsked` is the time since the wait began, since
// the procedure counts only the readings after it.
QString WaitingText(protocol::ReadingKind kind, const link::StabilityRule &rule,
                    const std::optional<link::Spread> &spread, std::chrono::milliseconds sinceAsked);

} // namespace tarvik::assistant
