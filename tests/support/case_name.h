#pragma once
// Names of value-parameterised cases for the test list: written for people, the same in every
// build (never a printed object, whose bytes may hold an address) and unique.

#include <cctype>
#include <cstddef>
#include <string>
#include <string_view>

namespace tarvik::test {

// The text's letters and digits with every other run of characters as one underscore (a test
// name takes nothing else), then the case's index, so that two cases of one text stay apart.
inline std::string CaseName(std::string_view text, std::size_t index)
{
    std::string name;
    for (const char c : text) {
        if (std::isalnum(static_cast<unsigned char>(c)) != 0)
            name += c;
        else if (!name.empty() && name.back() != '_')
            name += '_';
    }
    if (!name.empty() && name.back() != '_')
        name += '_';
    return name + std::to_string(index);
}

} // namespace tarvik::test
