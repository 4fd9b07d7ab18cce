#pragma once
// How a procedure talks to the technician through a front end (the command line, a window): it
// asks a question and is answered later (Procedure::answer), and it says what it does and finds, in
// its order, as typed events. Every event has a default that shows nothing. An event may throw a
// session::Failure (the front end can no longer show anything): the procedure then ends with it.

#include "link/controller_session.h"
#include "link/stability_rule.h"
#include "protocol/reply_decoder.h"
#include "records/calibration_record.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace tarvik::procedures {

enum class ParametersStep { AsFound, ReadBack };

// The weight shown after a calibration against the weight put on.
struct WeightCheck {
    std::int32_t weight = 0;
    link::Reading shown;
    double divisionsOff = 0;
    int toleranceDivisions = 0;
    bool withinTolerance = false;
};

// What a verification will ask for, before it asks.
struct VerificationPlanned {
    QString accuracyClass; // "III"
    QString stage;         // "initial", "in-service"
    std::int32_t divisions = 0;
    std::int32_t scaleDivision = 0;
    std::vector<std::int64_t> loads;
    struct Eccentricity {
        std::int64_t load = 0;
        int positions = 0;
    };
    std::optional<Eccentricity> eccentricity;
    struct Repeatability {
        std::int64_t load = 0;
        int runs = 0;
    };
    std::optional<Repeatability> repeatability;
};

// What a procedure asks the technician to do: the command line's line, and the same task for a
// window with a button to press (no number, no "press Enter"), with the load it leaves on the platform.
struct Question {
    QString text{};        // "3. Increasing: load the platform with 2000 g in all, then press Enter."
    QString instruction{}; // "Increasing: load the platform with 2000 g in all"
    std::optional<std::int64_t> load{}; // grams on the platform once done, where the step says
    // Eccentricity: the part of the platform the load stands on, from 1, and how many parts there are.
    std::optional<int> position{};
    int positions = 0;
};

struct VerificationVerdict {
    bool pass = false;
    QString accuracyClass;
    QString stage;
    std::size_t readings = 0;
    QStringList failed; // "increasing 2000 g: error 1.5 e, limit 1 e", one per failed row or test
};

class Technician {
public:
    virtual ~Technician() = default;

    // Shows a question; the answer comes later through Procedure::answer(), or
    // Procedure::noMoreAnswers() when none will come.
    virtual void ask(const Question &question) = 0;

    // A stable reading of that kind is awaited by the rule.
    virtual void waiting(protocol::ReadingKind, const link::StabilityRule &) {}
    // A reading taken for a step of the run, as its record keeps it.
    virtual void readingTaken(const records::RecordedReading &) {}
    // One answered poll before the first question: the controller answers.
    virtual void linkChecked(const link::Reading &) {}
    virtual void parametersRead(const protocol::ScaleParameters &, ParametersStep) {}

    // Calibration.
    // None were given: the controller's divisions and scale division are used.
    virtual void controllerParametersUsed(std::int32_t /*divisions*/, std::int32_t /*scaleDivision*/) {}
    virtual void zeroCaptured(std::int32_t /*adcCounts*/) {}
    virtual void loadedReading(const link::Reading &) {}
    virtual void swingComputed(std::int32_t /*swing*/) {}
    virtual void manualSwingUsed(std::int32_t /*swing*/) {}
    virtual void calibrationWritten(std::int32_t /*swing*/, std::int32_t /*zero*/) {}
    virtual void weightChecked(const WeightCheck &) {}
    virtual void calibrationVerified() {}
    // The check failed: what was found is written back.
    virtual void restoringAsFound(const protocol::ScaleParameters &) {}
    virtual void weightModeLeft(bool /*confirmed*/) {}
    // The run ended with the port away (an adapter pulled): the controller may still be in ADC mode.
    virtual void leftInAdcMode() {}

    // Restore.
    virtual void restoreValues(int /*decimalPoint*/, int /*adcShift*/, const QString & /*source*/) {}
    virtual void writtenAndReadBack() {}

    // Verification.
    virtual void verificationPlanned(const VerificationPlanned &) {}
    virtual void rowJudged(const records::VerificationRow &) {}
    virtual void outcomeJudged(const records::TestOutcome &) {}
    virtual void verdict(const VerificationVerdict &) {}
};

} // namespace tarvik::procedures
