#pragma once
// The serial line's framing, and how the four line-setting texts of the window's combo boxes (or
// the command line's options) become one. Only exact texts of the tables count: "none" or " 8"
// name nothing and keep what was set before, so the caller hands in the settings of the previous
// open of its run, and a run starts from the defaults below.

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace tarvik::settings {

// The line's framing in our own terms, so that a link need not include any one serial library.
enum class Parity { None, Even, Odd, Mark, Space };
enum class DataBits { Seven, Eight };
enum class StopBits { One, Two };

// Line settings handed to a link's open; the defaults are the ones a run starts from.
struct LineSettings {
    std::int32_t baudRate = 1200;
    Parity parity = Parity::None;
    DataBits dataBits = DataBits::Eight;
    StopBits stopBits = StopBits::One;
    bool operator==(const LineSettings &) const = default;
};

// A character on the line: a start bit, the data bits, a parity bit unless the parity is None, and
// the stop bits.
int BitsPerCharacter(const LineSettings &settings);
// How long one character takes at the settings' speed, rounded up to whole microseconds; zero for a
// speed that is not positive.
std::chrono::microseconds CharacterTime(const LineSettings &settings);

struct LineSettingTexts {
    std::string speed;
    std::string parity;
    std::string dataBits;
    std::string stopBits;
};

// The speed is converted with the tool's integer syntax ("$12C" is 300) and throws ConvertError
// when it is no integer, before anything else is looked at; a speed other than 300, 2400, 4800 or
// 9600 keeps the previous one. Parity ("None", "Even", "Odd", "Mark", "Space"), data bits ("7",
// "8") and stop bits ("1", "2") are taken by their exact texts; any other text keeps the previous
// setting.
LineSettings ParseLineSettings(const LineSettingTexts &texts, const LineSettings &previous);

// The window's four lists in their order, each text with its value: what ParseLineSettings takes,
// for a caller that must name the valid values or the text of a setting.
struct LineSettingChoices {
    std::span<const std::int32_t> speeds;
    std::span<const std::pair<std::string_view, Parity>> parities;
    std::span<const std::pair<std::string_view, DataBits>> dataBits;
    std::span<const std::pair<std::string_view, StopBits>> stopBits;
};
LineSettingChoices LineChoices();

} // namespace tarvik::settings
