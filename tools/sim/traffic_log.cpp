/*
 * Builds log text without writing it anywhere. describeEvent turns an event into a tag, its bytes
 * in hex and an optional note; logLine puts the local time before whatever text it is given.
 */
#include "traffic_log.h"

#include <cstdio>
#include <ctime>

namespace tarvik::sim {

std::string hexBytes(std::span<const std::uint8_t> bytes)
{
    std::string text;
    text.reserve(bytes.size() * 3);
    // Space, two digits and the terminating null.
    char digits[4];
    for (const std::uint8_t byte : bytes) {
        // The text is empty only for the first byte, so spaces fall between bytes and never lead.
        std::snprintf(digits, sizeof digits, text.empty() ? "%02X" : " %02X", byte);
        text += digits;
    }
    return text;
}

std::string timestamp(std::chrono::system_clock::time_point when)
{
    using namespace std::chrono;
    const std::time_t seconds = system_clock::to_time_t(when);
    // The remainder keeps the sign, so a time before the epoch gives a negative value; adding 1000
    // below prints -200 as 800.
    const auto millis = duration_cast<milliseconds>(when.time_since_epoch()).count() % 1000;
    std::tm local{};
    // Fills this call's own tm instead of the static one localtime shares.
    localtime_r(&seconds, &local);
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(millis < 0 ? millis + 1000 : millis));
    return text;
}

std::string logLine(std::chrono::system_clock::time_point when, std::string_view text)
{
    std::string line = timestamp(when);
    line += ' ';
    line += text;
    return line;
}

std::string describeEvent(const ControllerEvent &event)
{
    std::string text;
    switch (event.type) {
    case ControllerEvent::Type::Command: text = "recv " + std::string(commandName(event.kind)) + ' '; break;
    case ControllerEvent::Type::FrameRejected:
        text = "reject " + std::string(commandName(event.kind)) + ' ';
        break;
    case ControllerEvent::Type::Skipped: text = "skip "; break;
    case ControllerEvent::Type::PartialDropped: text = "drop "; break;
    }
    // The tag already ends in a space, as hexBytes adds none in front.
    text += hexBytes(event.received);
    if (!event.note.empty())
        text += " (" + event.note + ')';
    return text;
}

} // namespace tarvik::sim
