#include "metrology/accuracy_class.h"

namespace tarvik::metrology {

namespace {

bool OneTwoOrFive(std::int32_t scaleDivision)
{
    if (scaleDivision < 1)
        return false;
    while (scaleDivision % 10 == 0)
        scaleDivision /= 10;
    return scaleDivision == 1 || scaleDivision == 2 || scaleDivision == 5;
}

std::string Name(AccuracyClass accuracyClass)
{
    return std::string(ClassName(accuracyClass));
}

} // namespace

std::optional<AccuracyClass> ParseAccuracyClass(std::string_view text)
{
    for (const AccuracyClass c : {AccuracyClass::II, AccuracyClass::III, AccuracyClass::IIII}) {
        if (text == ClassName(c))
            return c;
    }
    return std::nullopt;
}

std::string_view ClassName(AccuracyClass accuracyClass)
{
    switch (accuracyClass) {
    case AccuracyClass::II: return "II";
    case AccuracyClass::III: return "III";
    case AccuracyClass::IIII: return "IIII";
    }
    return {};
}

ClassRule RuleFor(AccuracyClass accuracyClass, std::int32_t scaleDivision)
{
    switch (accuracyClass) {
    case AccuracyClass::II: return {5000, 100000, 50};
    case AccuracyClass::III:
        return scaleDivision >= 5 ? ClassRule{500, 10000, 20} : ClassRule{100, 10000, 20};
    case AccuracyClass::IIII: return {100, 1000, 10};
    }
    return {};
}

std::optional<std::string> RefuseForClass(AccuracyClass accuracyClass, std::int32_t divisions,
                                          std::int32_t scaleDivision)
{
    const std::string name = "class " + Name(accuracyClass);
    const std::string e = std::to_string(scaleDivision) + " g";
    if (!OneTwoOrFive(scaleDivision))
        return name + " needs a scale division of 1, 2 or 5 g times a power of ten: " + e + " given";
    if (accuracyClass == AccuracyClass::IIII && scaleDivision < 5)
        return name + " needs a scale division of at least 5 g: " + e + " given";
    const ClassRule rule = RuleFor(accuracyClass, scaleDivision);
    if (divisions < rule.minimumDivisions || divisions > rule.maximumDivisions) {
        const std::string which = accuracyClass == AccuracyClass::III && scaleDivision >= 5
                                      ? " with a scale division of 5 g or more"
                                      : "";
        return name + which + " allows " + std::to_string(rule.minimumDivisions) + " to " +
               std::to_string(rule.maximumDivisions) + " divisions: " + std::to_string(divisions) + " given";
    }
    return std::nullopt;
}

std::int64_t MinimumLoad(AccuracyClass accuracyClass, std::int32_t scaleDivision)
{
    return static_cast<std::int64_t>(RuleFor(accuracyClass, scaleDivision).minimumLoadE) * scaleDivision;
}

} // namespace tarvik::metrology
