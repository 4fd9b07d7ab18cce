#pragma once
// The steps behind the buttons of the calibration group, without widgets. The window reads its
// texts and state into an input, calls one function, and applies the outcome: a log line, new
// state, a label text or a frame to send. An outcome with nothing set is a silent stop.
//
// This is the window's text layer over the typed checks of calibration_checks.h: texts become
// numbers through StrToInt, in the order the window has always read them, so a text that is not
// an integer throws ConvertError; "Calculate" throws DivisionByZeroError for a scale division of
// 0 or a weight below one scale division. Both propagate to the window's error box. Each function
// says what has already changed when it throws; nothing of its outcome applies then.

#include "calibration/calibration_checks.h"
#include "protocol/bytes.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tarvik::calibration {

// "Save in scale" (BitBtn9): writes divisions, scale division, decimal point and ADC shift.
struct SaveInScaleInput {
    std::string divisionsText;     // Edit_divisions, D
    std::string scaleDivisionText; // Edit_scale_div, S in grams
    bool portOpen = false;
    int decimalPoint = 0; // position of UD_dec_point, 0 to 3
    int adcShift = 1;     // position of UD_amplify, 1 to 8
};

struct SaveInScaleOutcome {
    std::optional<std::string> logLine;
    std::optional<protocol::Bytes> frame; // the parameters frame, to hand to SendCommand
};

// Silent when either text is empty, even with the link closed; then the link; then D, then S,
// each converted, checked against its upper limit and then against 0. Throws ConvertError for
// D or S; nothing has changed then.
SaveInScaleOutcome SaveInScale(const SaveInScaleInput &input);

// What the window knows of the reading in Edit_weight beyond its text. A calibration taken from a
// weight instead of an ADC value, or from a value the controller no longer confirms, looks right
// on screen and is only found wrong with test weights later.
struct ReadingStatus {
    bool isWeight = false; // the last reading came as a weight ("W" line), not as an ADC frame
    bool current = true;   // false while the link is open and no reply has come for a while
};

// The refusal of "Save zero" and "Calculate" for such a reading, checked before anything changes:
// a weight first, then a reading that is not current. nullopt when the reading may be used. With
// the link closed a reading counts as current: the technician may work from one taken earlier.
std::optional<std::string> RefuseReading(const ReadingStatus &status);

// Whether the zero shown in Edit_cal0 is the one "Save zero" captured in this run (ZeroValue).
// After a restart the text comes from the settings file and ZeroValue is 0; a text typed by hand
// is never read. Either way the zero the controller would get is not the one on screen.
bool ZeroShownIsCaptured(const std::string &cal0Text, bool zeroCaptured, std::int32_t zeroValue);

// "Save zero" (BitBtn10). The window first copies the text of Edit_weight into Edit_cal0, then
// passes that text here, so the copy stands even when the conversion throws.
struct SaveZeroOutcome {
    std::optional<std::string> logLine;
    std::optional<std::int32_t> zeroValue; // the new ZeroValue
};

// An empty text logs "Not valid zero value" and keeps ZeroValue. Any integer is taken, a negative
// one or one above 65535 included: "Save calibration in scale" refuses those. Throws
// ConvertError; ZeroValue is then unchanged.
SaveZeroOutcome SaveZero(const std::string &cal0Text);

// "Calculate" (BitBtn11): the swing from a reading under a known calibration weight.
struct CalculateInput {
    std::string weightText;        // Edit_swing, calibration weight W in grams
    std::string divisionsText;     // Edit_divisions, D
    std::string scaleDivisionText; // Edit_scale_div, S in grams
    std::string readingText;       // Edit_weight, the current reading R
    std::int32_t zeroValue = 0;
    ReadingStatus reading;
    bool zeroShownIsCaptured = true; // ZeroShownIsCaptured() for Edit_cal0
};

struct SwingResult {
    std::int32_t swingValue = 0; // the new SwingValue
    std::string label;           // the new caption of Label_swing
};

struct CalculateOutcome {
    std::optional<std::string> logLine;
    std::optional<SwingResult> swing;
};

// In order: W, D and S not empty (each with its own log line); the reading refused by
// RefuseReading(); the zero shown not the captured one; W converted; an empty reading
// stops silently; R converted and above ZeroValue; S converted and K = W div S, whose division
// by zero is raised for S = 0 and, with K = 0, for W below S; D converted; then
// SwingValue = (R - ZeroValue) x D x S / W, exact and rounded to the nearest integer, halves
// away from zero. A swing beyond the 32-bit range of SwingValue is held at the nearest bound;
// "Save calibration in scale" refuses it like any swing above 65535.
// Throws ConvertError (W, R, S or D, in that order) or DivisionByZeroError; SwingValue and the
// label are then unchanged.
CalculateOutcome Calculate(const CalculateInput &input);

// "Save calibration in scale" (BitBtn13): writes swing and zero.
struct SaveCalibrationInput {
    bool portOpen = false;
    bool manualSwing = false;    // Check_manual_swing checked
    std::string manualSwingText; // Edit_manual_swing
    std::int32_t swingValue = 0;
    std::int32_t zeroValue = 0;
    bool zeroShownIsCaptured = true; // ZeroShownIsCaptured() for Edit_cal0
};

struct SaveCalibrationOutcome {
    std::optional<std::string> logLine;
    std::optional<std::int32_t> swingValue; // set whenever the manual swing replaced SwingValue
    std::optional<protocol::Bytes> frame;   // the calibration frame, to hand to SendCommand
};

// The link first; then the zero shown must be the captured one (nothing changes when it is not);
// then, with the manual check box checked, SwingValue becomes the typed swing (0
// when the edit is empty), and stays so even when it is then refused; the swing must be 1 to
// 65535 and the zero 0 to 65535. Throws ConvertError for a manual text that is not an integer,
// before SwingValue changes.
SaveCalibrationOutcome SaveCalibration(const SaveCalibrationInput &input);

} // namespace tarvik::calibration
