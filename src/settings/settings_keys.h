#pragma once
// The keys of the settings file, in the order they are loaded, the member of Settings each one
// fills, and how each kind of value is read from its stored text and written back.

#include "settings/settings.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

namespace tarvik::settings {

// One member of Settings. Its type says how the key is read and written:
//   text      the stored text verbatim both ways
//   flag      read as an integer, non-zero sets it (missing or no integer: clear); written "0"/"1"
//   position  an up-down's number: read as an integer (missing or no integer: the member's
//             default, unless the key is strict), wrapped and limited; written in decimal
using SettingsField = std::variant<std::string Settings::*, bool Settings::*, int Settings::*>;

template <class... Functions> struct FieldVisitor : Functions... {
    using Functions::operator()...;
};

// Calls the one of the functions (one for each member type) that takes the member field names.
template <class... Functions> decltype(auto) VisitField(const SettingsField &field, Functions &&...functions)
{
    return std::visit(FieldVisitor<std::decay_t<Functions>...>{std::forward<Functions>(functions)...}, field);
}

// The limits an up-down applies to its position once on screen.
struct PositionRange {
    int low;
    int high;
};

struct SettingsKey {
    std::string_view section;
    std::string_view key;
    SettingsField field;
    bool written;                       // false for a key that is only read
    std::optional<PositionRange> range; // up-downs on screen; the hidden UD_time has none
    bool strict = false;                // a position whose stored text must be an integer (ConvertError)
};

// All keys in load order, which is also the order they are written in. "Screen" is read but never
// written, so "AutoOpen" (section "Com port") follows "RTS" in the file.
inline constexpr std::array<SettingsKey, 18> kSettingsKeys = {{
    {"Com port", "Name", &Settings::name, true, std::nullopt},
    {"Com port", "Speed", &Settings::speed, true, std::nullopt},
    {"Com port", "Parity", &Settings::parity, true, std::nullopt},
    {"Com port", "Data bits", &Settings::dataBits, true, std::nullopt},
    {"Com port", "Stop bits", &Settings::stopBits, true, std::nullopt},
    {"Com port", "Timeout", &Settings::timeout, true, PositionRange{0, 1000}, true},
    {"Com port", "RTS", &Settings::rts, true, std::nullopt},
    {"Ostrel", "Screen", &Settings::screen, false, std::nullopt},
    {"Com port", "AutoOpen", &Settings::autoOpen, true, std::nullopt},
    {"Ostrel", "Startup", &Settings::startup, true, std::nullopt},
    {"Note", "First", &Settings::first, true, std::nullopt},
    {"Note", "Second", &Settings::second, true, std::nullopt},
    {"Calibration", "Divisions", &Settings::divisions, true, std::nullopt},
    {"Calibration", "ScaleDivision", &Settings::scaleDivision, true, std::nullopt},
    {"Calibration", "Weight", &Settings::weight, true, std::nullopt},
    {"Calibration", "Zero", &Settings::zero, true, std::nullopt},
    {"Calibration", "Amplify", &Settings::amplify, true, PositionRange{1, 8}},
    {"Calibration", "RefreshTime", &Settings::refreshTime, true, std::nullopt},
}};

// A flag: any integer but 0 is set; missing, empty or not an integer ("true") is clear.
bool ReadFlag(const std::optional<std::string> &stored);

// The stored integer, or defaultValue when it is missing or not an integer.
std::int32_t ReadInteger(const std::optional<std::string> &stored, std::int32_t defaultValue);

// The stored text (defaultText when missing) converted strictly; throws ConvertError naming the
// stored text, so an empty value fails too.
std::int32_t ReadStrictInteger(const std::optional<std::string> &stored, std::string_view defaultText);

// An up-down's signed 16-bit position: the value taken modulo 65536 into -32768..32767.
std::int16_t WrapToInt16(std::int32_t value);

// The nearest bound when value lies outside low..high.
int ClampToRange(int value, int low, int high);

// A loaded number as the up-down shows it: wrapped, then limited by its range if it has one.
int UpDownPosition(std::int32_t loaded, const std::optional<PositionRange> &range);

// "1" for a checked box, "0" otherwise.
std::string FlagText(bool checked);

// Decimal digits, with "-" in front of a negative number.
std::string IntegerText(std::int32_t value);

} // namespace tarvik::settings
