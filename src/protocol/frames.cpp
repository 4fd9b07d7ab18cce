#include "protocol/frames.h"

#include "protocol/hex_word.h"

namespace tarvik::protocol {

namespace {

void AppendWord(Bytes &frame, std::int32_t value)
{
    const auto word = PutWord16(value);
    frame.insert(frame.end(), word.begin(), word.end());
}

// The command letters at the front are not part of the checksum.
void AppendChecksum(Bytes &frame)
{
    unsigned sum = 0;
    for (std::size_t i = 2; i < frame.size(); ++i)
        sum += frame[i];
    frame.push_back(static_cast<std::uint8_t>(sum & 0xFF));
}

} // namespace

Bytes BuildParametersFrame(std::int32_t divisions, std::int32_t scaleDivision, int decimalPoint,
                           int adcShift)
{
    Bytes frame{'S', 'P'};
    AppendWord(frame, divisions);
    AppendWord(frame, scaleDivision);
    frame.push_back(static_cast<std::uint8_t>(decimalPoint & 0xFF));
    frame.push_back(static_cast<std::uint8_t>(adcShift & 0xFF));
    AppendChecksum(frame);
    return frame;
}

Bytes BuildCalibrationFrame(std::int32_t swing, std::int32_t zero)
{
    Bytes frame{'Q', 'R'};
    AppendWord(frame, swing);
    AppendWord(frame, zero);
    AppendChecksum(frame);
    return frame;
}

} // namespace tarvik::protocol
