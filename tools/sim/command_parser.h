#pragma once
// Splits the bytes the tool writes into the controller's commands. Pure: bytes in, items out, no
// I/O and no clock, so it takes any bytes in any split (a fuzz target can feed it directly).
//
// Commands have no terminator, so a command is recognised by its letters and fixed length: the
// pending bytes are kept while they are the start of some command; a byte that makes them fit no
// command drops the oldest pending byte as skipped, and the rest is examined again.

#include "bytes.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace tarvik::sim {

enum class ControllerCommand {
    Poll,             // "CS1?"
    WeightMode,       // "G1"
    AdcMode,          // "G2"
    Zero,             // "T1"
    ReadCounter,      // "RC"
    ReadParameters,   // "E"
    ParametersFrame,  // "SP" + 7 bytes
    CalibrationFrame, // "QR" + 5 bytes
};

// The command's letters as the tool writes them ("SP" and "QR" for the frames).
std::string_view commandName(ControllerCommand kind);

// Whole length of the command on the line, letters included.
std::size_t commandLength(ControllerCommand kind);

struct ParsedItem {
    enum class Type { Command, Skipped };
    Type type = Type::Command;
    ControllerCommand kind = ControllerCommand::Poll; // meaningful for Command only
    Bytes bytes;                                      // the command as received, or the skipped bytes
    bool operator==(const ParsedItem &) const = default;
};

class CommandParser {
public:
    // Items completed by these bytes, in line order. Consecutive skipped bytes come as one item.
    std::vector<ParsedItem> feed(std::span<const std::uint8_t> bytes);

    // The start of a command still waiting for its remaining bytes.
    const Bytes &partial() const { return m_pending; }

    // Forgets the waiting start of a command (its sender gave up) and returns it.
    Bytes dropPartial();

private:
    void settle(std::vector<ParsedItem> &items, Bytes &skipped);

    Bytes m_pending;
};

} // namespace tarvik::sim
