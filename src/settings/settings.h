#pragma once
// What the settings file holds, one member per key, named after its key and grouped by section.
// A default-made Settings holds what each missing key reads as, so it is also the window's
// starting state. Positions are the up-downs' numbers, already wrapped and limited as the window
// shows them.

#include <string>

namespace tarvik::settings {

struct Settings {
    // [Com port]
    std::string name = "COM1";
    std::string speed = "4800";
    std::string parity = "None";
    std::string dataBits = "8";
    std::string stopBits = "1";
    int timeout = 0;
    bool rts = false;
    bool autoOpen = false;
    // [Ostrel]
    bool screen = false; // read, never written
    bool startup = false;
    // [Note]
    std::string first;
    std::string second;
    // [Calibration]
    std::string divisions;
    std::string scaleDivision;
    std::string weight;
    std::string zero;
    int amplify = 1;
    int refreshTime = 200;

    bool operator==(const Settings &) const = default;
};

} // namespace tarvik::settings
