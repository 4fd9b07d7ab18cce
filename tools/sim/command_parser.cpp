#include "command_parser.h"

#include <algorithm>
#include <array>

namespace tarvik::sim {

namespace {

struct Shape {
    ControllerCommand kind;
    std::string_view letters;
    std::size_t length;
};

// What the controller understands: ASCII letters of a fixed length, no terminator. The frames are
// recognised by their two letters; the bytes after them are data of any value.
constexpr std::array kShapes{
    Shape{ControllerCommand::Poll, "CS1?", 4},          Shape{ControllerCommand::WeightMode, "G1", 2},
    Shape{ControllerCommand::AdcMode, "G2", 2},         Shape{ControllerCommand::Zero, "T1", 2},
    Shape{ControllerCommand::ReadCounter, "RC", 2},     Shape{ControllerCommand::ReadParameters, "E", 1},
    Shape{ControllerCommand::ParametersFrame, "SP", 9}, Shape{ControllerCommand::CalibrationFrame, "QR", 7},
};

const Shape &shapeOf(ControllerCommand kind)
{
    return *std::find_if(kShapes.begin(), kShapes.end(), [kind](const Shape &s) { return s.kind == kind; });
}

// The shape the pending bytes can still become, if any. Letters differ early enough that at most
// one shape is left once its length is reached ("G" alone fits both mode commands).
const Shape *fitting(const Bytes &pending)
{
    for (const Shape &shape : kShapes) {
        if (pending.size() > shape.length)
            continue;
        const auto n = static_cast<std::ptrdiff_t>(std::min(pending.size(), shape.letters.size()));
        if (std::equal(pending.begin(), pending.begin() + n, shape.letters.begin(),
                       [](std::uint8_t b, char c) { return b == static_cast<std::uint8_t>(c); }))
            return &shape;
    }
    return nullptr;
}

} // namespace

std::string_view commandName(ControllerCommand kind)
{
    return shapeOf(kind).letters;
}

std::size_t commandLength(ControllerCommand kind)
{
    return shapeOf(kind).length;
}

std::vector<ParsedItem> CommandParser::feed(std::span<const std::uint8_t> bytes)
{
    std::vector<ParsedItem> items;
    Bytes skipped;
    for (const std::uint8_t byte : bytes) {
        m_pending.push_back(byte);
        settle(items, skipped);
    }
    if (!skipped.empty())
        items.push_back({ParsedItem::Type::Skipped, ControllerCommand::Poll, std::move(skipped)});
    return items;
}

void CommandParser::settle(std::vector<ParsedItem> &items, Bytes &skipped)
{
    while (!m_pending.empty()) {
        const Shape *shape = fitting(m_pending);
        if (shape == nullptr) {
            skipped.push_back(m_pending.front());
            m_pending.erase(m_pending.begin());
            continue;
        }
        if (m_pending.size() == shape->length) {
            if (!skipped.empty()) {
                items.push_back({ParsedItem::Type::Skipped, ControllerCommand::Poll, std::move(skipped)});
                skipped.clear();
            }
            items.push_back({ParsedItem::Type::Command, shape->kind, std::move(m_pending)});
            m_pending.clear();
        }
        return;
    }
}

Bytes CommandParser::dropPartial()
{
    Bytes dropped = std::move(m_pending);
    m_pending.clear();
    return dropped;
}

} // namespace tarvik::sim
