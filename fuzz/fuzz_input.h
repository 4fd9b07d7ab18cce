#pragma once
// Takes a fuzz input apart from the front: single bytes that steer a target, texts given as a
// length byte and their bytes, and the rest. Past the end it yields zeros and empty texts, so
// every input, however short, is a valid one.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace tarvik::fuzz {

class FuzzInput {
public:
    FuzzInput(const std::uint8_t *data, std::size_t size) : m_rest(data, size) {}

    std::uint8_t TakeByte()
    {
        if (m_rest.empty())
            return 0;
        const std::uint8_t byte = m_rest.front();
        m_rest = m_rest.subspan(1);
        return byte;
    }

    // Up to count bytes; fewer when the input ends first.
    std::span<const std::uint8_t> TakeBytes(std::size_t count)
    {
        const std::size_t n = std::min(count, m_rest.size());
        const auto taken = m_rest.first(n);
        m_rest = m_rest.subspan(n);
        return taken;
    }

    // A length byte, then that many bytes as text.
    std::string TakeText()
    {
        const auto bytes = TakeBytes(TakeByte());
        return std::string(bytes.begin(), bytes.end());
    }

    std::span<const std::uint8_t> Rest() const { return m_rest; }

private:
    std::span<const std::uint8_t> m_rest;
};

} // namespace tarvik::fuzz
