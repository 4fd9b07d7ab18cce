#pragma once
// The keys of the settings file, in the order they are loaded, and how each kind of value is
// read from its stored text and written back.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvik {

enum class ValueForm {
    Text,          // the control's text, verbatim both ways
    Flag,          // a check box: read as an integer (default 0), non-zero checks it; written "0"/"1"
    Integer,       // an up-down position: read as an integer, the default when it is none
    StrictInteger, // an up-down position whose stored text must be an integer (ConvertError)
};

// The limits an up-down applies to its position once on screen.
struct PositionRange {
    int low;
    int high;
};

struct SettingsKey {
    std::string_view section;
    std::string_view key;
    ValueForm form;
    std::string_view defaultText;       // what a missing key reads as
    std::string_view control;           // the window's control that shows the value
    int saveOrder;                      // place among the written keys, from 1; 0 for a key only read
    std::optional<PositionRange> range; // up-downs on screen; the hidden UD_time has none
};

// All keys in load order. "Screen" is read but never written, so the save order skips it and
// "AutoOpen" (section "Com port") follows "RTS" there.
inline constexpr std::array<SettingsKey, 18> kSettingsKeys = {{
    {"Com port", "Name", ValueForm::Text, "COM1", "Combo_com_name", 1, std::nullopt},
    {"Com port", "Speed", ValueForm::Text, "4800", "Combo_com_speed", 2, std::nullopt},
    {"Com port", "Parity", ValueForm::Text, "None", "Combo_com_parity", 3, std::nullopt},
    {"Com port", "Data bits", ValueForm::Text, "8", "Combo_com_bits", 4, std::nullopt},
    {"Com port", "Stop bits", ValueForm::Text, "1", "Combo_com_stop", 5, std::nullopt},
    {"Com port", "Timeout", ValueForm::StrictInteger, "0", "UD_timeout", 6, PositionRange{0, 1000}},
    {"Com port", "RTS", ValueForm::Flag, "0", "rts_control", 7, std::nullopt},
    {"Ostrel", "Screen", ValueForm::Flag, "0", "CheckBox1", 0, std::nullopt},
    {"Com port", "AutoOpen", ValueForm::Flag, "0", "CheckBox2", 8, std::nullopt},
    {"Ostrel", "Startup", ValueForm::Flag, "0", "CheckBox3", 9, std::nullopt},
    {"Note", "First", ValueForm::Text, "", "Edit_first_row", 10, std::nullopt},
    {"Note", "Second", ValueForm::Text, "", "Edit_second_row", 11, std::nullopt},
    {"Calibration", "Divisions", ValueForm::Text, "", "Edit_divisions", 12, std::nullopt},
    {"Calibration", "ScaleDivision", ValueForm::Text, "", "Edit_scale_div", 13, std::nullopt},
    {"Calibration", "Weight", ValueForm::Text, "", "Edit_swing", 14, std::nullopt},
    {"Calibration", "Zero", ValueForm::Text, "", "Edit_cal0", 15, std::nullopt},
    {"Calibration", "Amplify", ValueForm::Integer, "1", "UD_amplify", 16, PositionRange{1, 8}},
    {"Calibration", "RefreshTime", ValueForm::Integer, "200", "UD_time", 17, std::nullopt},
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

} // namespace tarvik
