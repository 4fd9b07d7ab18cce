#include "procedures/write_checks.h"

#include <cstdlib>

namespace tarvik::procedures {

namespace {

void Compare(QStringList &lines, const char *name, const std::optional<std::int32_t> &written,
             std::uint16_t readBack)
{
    if (written && *written != readBack)
        lines << QStringLiteral("%1: wrote %2, read back %3")
                     .arg(QLatin1String(name))
                     .arg(*written)
                     .arg(readBack);
}

} // namespace

QStringList ParameterMismatches(const WrittenParameters &written, const protocol::ScaleParameters &readBack)
{
    QStringList lines;
    Compare(lines, "divisions", written.divisions, readBack.divisions);
    Compare(lines, "scale division", written.scaleDivision, readBack.scaleDivision);
    Compare(lines, "ADC zero", written.adcZero, readBack.adcZero);
    Compare(lines, "swing", written.swing, readBack.swing);
    return lines;
}

WeightVerification VerifyWeight(std::int64_t reading, std::int32_t weight, std::int32_t scaleDivision,
                                int toleranceDivisions)
{
    const std::int64_t division = scaleDivision < 1 ? 1 : scaleDivision;
    const std::int64_t off = reading - weight;
    return {static_cast<double>(off) / static_cast<double>(division),
            std::llabs(off) <= static_cast<std::int64_t>(toleranceDivisions) * division};
}

} // namespace tarvik::procedures
