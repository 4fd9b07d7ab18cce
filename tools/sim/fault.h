#pragma once
// Ways the simulated line misbehaves, for tests and demos, and how each one sends a reply. One
// fault at a time; hanging up is an action of the simulator (PtySimulator::hangUp), not a fault
// that stays set.

#include "bytes.h"
#include "line_writer.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik::sim {

enum class FaultKind {
    None,
    Silent,  // commands are received and carried out, but nothing is answered
    Garbage, // every reply is preceded by a burst of random bytes
    Split,   // every reply leaves in pieces cut at the given byte positions, with a gap between
};

struct Fault {
    FaultKind kind = FaultKind::None;
    std::size_t garbageMax = 8;             // a burst is 1 to garbageMax bytes
    std::vector<std::size_t> splitAt;       // positions in the reply, ascending; 0 or past the end is ignored
    std::chrono::milliseconds splitGap{50}; // longer than the tool's 30 ms read pause
    bool operator==(const Fault &) const = default;
};

// "none", "silent", "garbage", "garbage=N", "split=POS,POS,..."; nothing for anything else.
std::optional<Fault> parseFault(std::string_view text);

// The inverse of parseFault, for status lines.
std::string faultText(const Fault &fault);

// The pieces in which a reply leaves under a split fault (the whole reply when no position cuts it).
std::vector<Bytes> splitReply(const Bytes &reply, const std::vector<std::size_t> &positions);

// What goes on the line for one reply under this fault, in order: the reply whole, a burst of
// garbage drawn from `random` then the reply, or the split pieces with their gaps. The last piece
// carries the whole reply, so the writer knows when it has left. None when the fault holds replies.
std::vector<LineWriter::Piece> replyPieces(const Fault &fault, const Bytes &reply, std::mt19937 &random);

} // namespace tarvik::sim
