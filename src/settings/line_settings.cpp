/*
 * Matches the setting texts against fixed tables to build a LineSettings, and computes from one
 * how long a character occupies the line. ParseLineSettings and LineChoices share the tables, so
 * an added row is both accepted and listed. Nothing is kept between calls.
 */
#include "settings/line_settings.h"

#include "protocol/int_convert.h"

#include <array>
#include <string_view>
#include <utility>

namespace tarvik::settings {

namespace {

constexpr std::array<std::int32_t, 4> kSpeeds{300, 2400, 4800, 9600};

constexpr std::array<std::pair<std::string_view, Parity>, 5> kParities{{
    {"None", Parity::None},
    {"Even", Parity::Even},
    {"Odd", Parity::Odd},
    {"Mark", Parity::Mark},
    {"Space", Parity::Space},
}};

constexpr std::array<std::pair<std::string_view, DataBits>, 2> kDataBits{{
    {"7", DataBits::Seven},
    {"8", DataBits::Eight},
}};

constexpr std::array<std::pair<std::string_view, StopBits>, 2> kStopBits{{
    {"1", StopBits::One},
    {"2", StopBits::Two},
}};

// The value the table gives text, or kept when the table has no such text.
template <class Value, std::size_t N>
Value Lookup(const std::array<std::pair<std::string_view, Value>, N> &table, std::string_view text,
             Value kept)
{
    for (const auto &[name, value] : table) {
        if (name == text)
            return value;
    }
    return kept;
}

} // namespace

int BitsPerCharacter(const LineSettings &settings)
{
    // Each test names one value and gives the rest the other result, so a new enumerator needs its
    // own case. Seven data bits, even parity and two stop bits give 1 + 7 + 1 + 2 = 11.
    const int dataBits = settings.dataBits == DataBits::Seven ? 7 : 8;
    const int parityBits = settings.parity == Parity::None ? 0 : 1;
    const int stopBits = settings.stopBits == StopBits::Two ? 2 : 1;
    return 1 + dataBits + parityBits + stopBits;
}

std::chrono::microseconds CharacterTime(const LineSettings &settings)
{
    if (settings.baudRate <= 0)
        return std::chrono::microseconds{0};
    // Adding baudRate - 1 rounds the division up: 10 bits at 9600 give 10009599 / 9600 = 1042, not
    // 1041. Sixty-four bits hold the sum for any positive 32-bit speed.
    const std::int64_t bitMicroseconds = std::int64_t{BitsPerCharacter(settings)} * 1'000'000;
    return std::chrono::microseconds{(bitMicroseconds + settings.baudRate - 1) / settings.baudRate};
}

LineSettings ParseLineSettings(const LineSettingTexts &texts, const LineSettings &previous)
{
    LineSettings settings = previous;
    const std::int32_t speed = protocol::StrToInt(texts.speed);
    for (const std::int32_t known : kSpeeds) {
        if (speed == known)
            settings.baudRate = speed;
    }
    settings.parity = Lookup(kParities, texts.parity, previous.parity);
    settings.dataBits = Lookup(kDataBits, texts.dataBits, previous.dataBits);
    settings.stopBits = Lookup(kStopBits, texts.stopBits, previous.stopBits);
    return settings;
}

LineSettingChoices LineChoices()
{
    // The spans refer to tables with static storage, so they stay valid after the return.
    return {kSpeeds, kParities, kDataBits, kStopBits};
}

} // namespace tarvik::settings
