/*
 * Pins the exact bytes sent to the controller: the command strings, the hex helpers and the two
 * setup frames built from them. A number becomes hex digits, PutWord16 makes two bytes of the
 * leading digits, and the frame builders place such words after a two-byte header and close with a
 * checksum. The cases are tables of inputs and literal bytes, so a change in byte order,
 * truncation or checksum shows up as a mismatch.
 */
#include "protocol/commands.h"
#include "protocol/frames.h"
#include "protocol/hex_word.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace tarvik;
using namespace tarvik::protocol;

namespace {

TEST(Commands, AreTheControllersAsciiCommands)
{
    EXPECT_EQ(command::kPoll, "CS1?");
    EXPECT_EQ(command::kWeightMode, "G1");
    EXPECT_EQ(command::kAdcMode, "G2");
    EXPECT_EQ(command::kZero, "T1");
    EXPECT_EQ(command::kReadCounter, "RC");
    EXPECT_EQ(command::kReadParameters, "E");
}

// Digits of either case are accepted, and a bad character in either position throws instead of
// counting as zero.
TEST(HexPairToByte, FirstCharacterIsTheHighNibble)
{
    EXPECT_EQ(HexPairToByte('0', '0'), 0x00);
    EXPECT_EQ(HexPairToByte('0', 'B'), 0x0B);
    EXPECT_EQ(HexPairToByte('B', '8'), 0xB8);
    EXPECT_EQ(HexPairToByte('F', 'F'), 0xFF);
    EXPECT_EQ(HexPairToByte('a', 'f'), 0xAF);
    EXPECT_THROW(HexPairToByte('G', '0'), std::invalid_argument);
    EXPECT_THROW(HexPairToByte('0', ' '), std::invalid_argument);
}

struct WordCase {
    std::int32_t value;
    std::uint8_t high, low;
};

// Up to 65535 this is the plain big-endian word. Above that the leading digits win, not the low 16
// bits: 70000 is 11170 in hex, so the word is 0x1117, not 0x1170.
TEST(PutWord16, TakesTheFirstFourHexDigits)
{
    const WordCase cases[] = {
        {0, 0x00, 0x00},
        {5, 0x00, 0x05},
        {3000, 0x0B, 0xB8},
        {65535, 0xFF, 0xFF},
        {65536, 0x10, 0x00},      // 10000
        {70000, 0x11, 0x17},      // 11170
        {0x123456, 0x12, 0x34},   // six digits
        {-1, 0xFF, 0xFF},         // FFFFFFFF
        {-65536, 0xFF, 0xFF},     // FFFF0000
        {-65537, 0xFF, 0xFE},     // FFFEFFFF
        {-70000, 0xFF, 0xFE},     // FFFEEE90
        {INT32_MIN, 0x80, 0x00},  // 80000000
        {INT32_MAX, 0x7F, 0xFF},  // 7FFFFFFF
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        const auto word = PutWord16(c.value);
        EXPECT_EQ(word[0], c.high);
        EXPECT_EQ(word[1], c.low);
    }
}

struct ParametersCase {
    std::int32_t divisions, scaleDivision;
    int decimalPoint, shift;
    Bytes expected;
};

// The last byte is the sum of the bytes after the 0x53 0x50 header, modulo 256. For the first case
// 0x0B + 0xB8 + 0x00 + 0x05 + 0x01 + 0x02 = 0xCB.
TEST(ParametersFrame, CarriesWordsRawBytesAndTheChecksum)
{
    const ParametersCase cases[] = {
        {3000, 5, 1, 2, {0x53, 0x50, 0x0B, 0xB8, 0x00, 0x05, 0x01, 0x02, 0xCB}},
        {0, 0, 0, 1, {0x53, 0x50, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x01}},
        {60000, 20000, 3, 8, {0x53, 0x50, 0xEA, 0x60, 0x4E, 0x20, 0x03, 0x08, 0xC3}},
        // 0xFF + 0xFF + 0x00 + 0x00 + 0x01 + 0x01 = 0x200: the checksum wraps to 00.
        {65535, 0, 1, 1, {0x53, 0x50, 0xFF, 0xFF, 0x00, 0x00, 0x01, 0x01, 0x00}},
        // Bytes 10 and 13 are ordinary data inside a frame.
        {0x0A0D, 0x0D0A, 0, 1, {0x53, 0x50, 0x0A, 0x0D, 0x0D, 0x0A, 0x00, 0x01, 0x2F}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.divisions);
        EXPECT_EQ(BuildParametersFrame(c.divisions, c.scaleDivision, c.decimalPoint, c.shift), c.expected);
    }
}

struct CalibrationCase {
    std::int32_t swing, zero;
    Bytes expected;
};

// The 0x51 0x52 header stays out of the sum here too. A zero of 70000 is cut to 0x1117 as in
// PutWord16, and the checksum covers the cut bytes: 0x01 + 0x11 + 0x17 = 0x29.
TEST(CalibrationFrame, CarriesSwingZeroAndTheChecksum)
{
    const CalibrationCase cases[] = {
        {1000, 20, {0x51, 0x52, 0x03, 0xE8, 0x00, 0x14, 0xFF}},
        // 0x03 + 0xE8 + 0x00 + 0x15 = 256: a sum of exactly 256 is sent as 00.
        {1000, 21, {0x51, 0x52, 0x03, 0xE8, 0x00, 0x15, 0x00}},
        {15000, 1000, {0x51, 0x52, 0x3A, 0x98, 0x03, 0xE8, 0xBD}},
        {65535, 65535, {0x51, 0x52, 0xFF, 0xFF, 0xFF, 0xFF, 0xFC}},
        {1, 70000, {0x51, 0x52, 0x00, 0x01, 0x11, 0x17, 0x29}},
        {1, -70000, {0x51, 0x52, 0x00, 0x01, 0xFF, 0xFE, 0xFE}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.swing);
        EXPECT_EQ(BuildCalibrationFrame(c.swing, c.zero), c.expected);
    }
}

} // namespace
