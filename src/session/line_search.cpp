/*
 * Searches for the settings at which the controller's replies decode, by trying candidates on the
 * port in the order given. DefaultLineCandidates builds a list from the window's choices, and
 * FindLineSettings is a coroutine that takes such a list and opens, polls and waits once per
 * entry. Success is judged from the session's last reading and the conversation's clock, not from
 * the bytes that came. The coroutine keeps a reference to the conversation, which must outlive the
 * task.
 */
#include "session/line_search.h"

#include "link/controller_session.h"
#include "protocol/int_convert.h"
#include "session/failure.h"
#include "session/trace_text.h"
#include "settings/settings.h"

#include <algorithm>
#include <functional>
#include <utility>

namespace tarvik::session {

using settings::DataBits;
using settings::LineSettings;
using settings::StopBits;

std::vector<LineSettings> DefaultLineCandidates()
{
    const settings::LineSettingChoices choices = settings::LineChoices();
    std::vector<std::int32_t> speeds(choices.speeds.begin(), choices.speeds.end());
    std::sort(speeds.begin(), speeds.end(), std::greater<>());
    const std::int32_t usual = protocol::StrToInt(settings::Settings{}.speed);
    // The partition must be stable to keep the falling order behind the usual speed: 9600, 4800,
    // 300 becomes 4800, 9600, 300.
    std::stable_partition(speeds.begin(), speeds.end(), [usual](std::int32_t speed) { return speed == usual; });
    std::vector<LineSettings> candidates;
    for (const auto &[text, parity] : choices.parities) {
        for (const std::int32_t speed : speeds)
            candidates.push_back({speed, parity, DataBits::Eight, StopBits::One});
    }
    return candidates;
}

Task<std::optional<LineSettings>> FindLineSettings(Conversation &conversation, QString portName,
                                                   std::vector<LineSettings> candidates,
                                                   std::chrono::milliseconds perTry,
                                                   std::function<void(const LineSettings &)> trying)
{
    link::ControllerSession &session = conversation.session();
    session.close();
    // The list is held by value in the coroutine's frame, so `candidate` stays valid across the
    // wait.
    for (const LineSettings &candidate : candidates) {
        if (trying)
            trying(candidate);
        // Checked after the callback, so a cancel made inside it is seen before the port is
        // opened.
        if (const std::optional<Failure> ended = conversation.endedBy())
            throw *ended;
        conversation.note(QStringLiteral("trying %1").arg(LineSettingsShortText(candidate)));
        try {
            session.open(portName, candidate);
        } catch (const link::LinkError &error) {
            throw Failure(FailureKind::LinkFailure, QStringLiteral("%1: cannot open with %2: %3")
                                                        .arg(PortText(session), LineSettingsText(candidate),
                                                             QString::fromStdString(error.what())));
        }
        // Taken after the open, so a reading left from before it cannot pass for an answer to this
        // candidate.
        const TimePoint openedAt = conversation.now();
        const auto answered = [&session, openedAt] {
            const std::optional<link::Reading> last = session.lastReading();
            return last && last->at > openedAt;
        };
        bool found = false;
        try {
            session.pollNow();
            found = co_await conversation.until(answered, perTry);
        } catch (const Failure &) {
            session.close();
            throw;
        }
        if (found)
            co_return candidate;
        session.close();
    }
    co_return std::nullopt;
}

} // namespace tarvik::session
