/*
 * Reads a fault setting from text, writes it back as text, and applies it to replies.
 * replyPieces() turns one reply into the pieces for the line: the whole reply, nothing, a random
 * burst followed by the reply, or the reply cut up with pauses. The caller supplies the random
 * generator, and only the garbage fault draws from it.
 */
#include "fault.h"

#include <algorithm>
#include <charconv>

namespace tarvik::sim {

namespace {

// The whole text must be digits: from_chars takes no sign or leading space for an unsigned value,
// "12x" stops short of the end, and a number too large sets the error.
std::optional<std::size_t> parseCount(std::string_view text)
{
    std::size_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

} // namespace

std::optional<Fault> parseFault(std::string_view text)
{
    Fault fault;
    if (text == "none")
        return fault;
    if (text == "silent") {
        fault.kind = FaultKind::Silent;
        return fault;
    }
    // Without a count, garbageMax keeps the default from Fault.
    if (text == "garbage") {
        fault.kind = FaultKind::Garbage;
        return fault;
    }
    if (text.starts_with("garbage=")) {
        // 8 is the length of "garbage=". A maximum of 0 is refused, as a burst has at least one
        // byte.
        const auto count = parseCount(text.substr(8));
        if (!count || *count == 0)
            return std::nullopt;
        fault.kind = FaultKind::Garbage;
        fault.garbageMax = *count;
        return fault;
    }
    if (text.starts_with("split=")) {
        fault.kind = FaultKind::Split;
        std::string_view rest = text.substr(6);
        // Every comma must be followed by a position: "split=3," reads 3, then finds an empty rest
        // and fails.
        while (true) {
            const std::size_t comma = rest.find(',');
            const auto position = parseCount(rest.substr(0, comma));
            if (!position || *position == 0)
                return std::nullopt;
            fault.splitAt.push_back(*position);
            if (comma == std::string_view::npos)
                break;
            rest = rest.substr(comma + 1);
        }
        // splitReply() skips a position that does not lie past the last cut, so the order matters:
        // "5,2,5" becomes 2, 5.
        std::sort(fault.splitAt.begin(), fault.splitAt.end());
        fault.splitAt.erase(std::unique(fault.splitAt.begin(), fault.splitAt.end()), fault.splitAt.end());
        return fault;
    }
    return std::nullopt;
}

std::string faultText(const Fault &fault)
{
    switch (fault.kind) {
    case FaultKind::None: return "none";
    case FaultKind::Silent: return "silent";
    case FaultKind::Garbage: return "garbage=" + std::to_string(fault.garbageMax);
    case FaultKind::Split: {
        std::string text = "split=";
        for (std::size_t i = 0; i < fault.splitAt.size(); ++i)
            text += (i ? "," : "") + std::to_string(fault.splitAt[i]);
        return text;
    }
    }
    return "none";
}

std::vector<Bytes> splitReply(const Bytes &reply, const std::vector<std::size_t> &positions)
{
    std::vector<Bytes> pieces;
    std::size_t start = 0;
    for (const std::size_t position : positions) {
        // Skips cuts that would leave an empty piece. A 7-byte reply with positions 3, 5 and 9
        // gives pieces of 3, 2 and 2 bytes; 9 lies beyond the end.
        if (position <= start || position >= reply.size())
            continue;
        pieces.emplace_back(reply.begin() + static_cast<std::ptrdiff_t>(start),
                            reply.begin() + static_cast<std::ptrdiff_t>(position));
        start = position;
    }
    // The rest is added in any case, so there is at least one piece even when no position applies.
    pieces.emplace_back(reply.begin() + static_cast<std::ptrdiff_t>(start), reply.end());
    return pieces;
}

std::vector<LineWriter::Piece> replyPieces(const Fault &fault, const Bytes &reply, std::mt19937 &random)
{
    switch (fault.kind) {
    case FaultKind::None: return {{reply, {}, reply, false}};
    case FaultKind::Silent: return {};
    case FaultKind::Garbage: {
        // The inner max keeps the range valid if garbageMax is 0, since the distribution needs its
        // lower bound not above the upper.
        const std::size_t length =
            std::uniform_int_distribution<std::size_t>(1, std::max<std::size_t>(fault.garbageMax, 1))(random);
        Bytes burst(length);
        // Drawn as int and narrowed, because the standard distribution does not support 8-bit
        // types.
        for (std::uint8_t &byte : burst)
            byte = static_cast<std::uint8_t>(std::uniform_int_distribution<int>(0, 255)(random));
        return {{std::move(burst), {}, std::nullopt, true}, {reply, {}, reply, false}};
    }
    case FaultKind::Split: {
        std::vector<LineWriter::Piece> pieces;
        std::vector<Bytes> cut = splitReply(reply, fault.splitAt);
        for (std::size_t i = 0; i < cut.size(); ++i) {
            // The first piece goes without delay and each later one waits splitGap. Only the last
            // carries the full reply, as the reply is complete only then.
            const bool last = i + 1 == cut.size();
            pieces.push_back({std::move(cut[i]), i == 0 ? std::chrono::milliseconds(0) : fault.splitGap,
                              last ? std::optional<Bytes>(reply) : std::nullopt, false});
        }
        return pieces;
    }
    }
    return {};
}

} // namespace tarvik::sim
