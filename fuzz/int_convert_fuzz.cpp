// The integer conversion on any text, against a reference written here from the syntax alone:
// leading spaces, an optional sign, then decimal digits, or hexadecimal digits after "$", "x",
// "X", "0x" or "0X"; a decimal value within the signed 32 bits, a hexadecimal one a 32-bit pattern
// that wraps, negated modulo 2^32 after a "-". The whole input is the text.
//
// Checked: TryStrToInt agrees with the reference; StrToInt throws a ConvertError exactly when
// TryStrToInt gives nothing, with the text "'<text>' is not a valid integer value" quoting the
// input whole; and a converted value converts again from its decimal and hexadecimal spellings,
// the eight-digit pattern of its two's complement among them.

#include "fuzz_check.h"
#include "protocol/core_error.h"
#include "protocol/int_convert.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace {

// The digit's value in base 16 or 10, or -1.
int DigitOf(char c, int base)
{
    const std::string_view digits = base == 16 ? "0123456789abcdef" : "0123456789";
    const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
    const auto at = digits.find(lower);
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

bool StartsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

std::optional<std::int32_t> Reference(std::string_view text)
{
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return std::nullopt;
    text.remove_prefix(first);

    bool negative = false;
    if (StartsWith(text, "-") || StartsWith(text, "+")) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }

    int base = 10;
    for (const std::string_view prefix : {"0x", "0X", "$", "x", "X"}) {
        if (StartsWith(text, prefix)) {
            base = 16;
            text.remove_prefix(prefix.size());
            break;
        }
    }
    if (text.empty())
        return std::nullopt;
    for (const char c : text) {
        if (DigitOf(c, base) < 0)
            return std::nullopt;
    }

    // Leading zeros add nothing; past ten decimal or eight hexadecimal digits no value fits.
    const auto significant = text.find_first_not_of('0');
    text = significant == std::string_view::npos ? std::string_view() : text.substr(significant);
    if (text.size() > (base == 16 ? 8u : 10u))
        return std::nullopt;
    std::uint64_t magnitude = 0;
    for (const char c : text)
        magnitude = magnitude * static_cast<unsigned>(base) + static_cast<unsigned>(DigitOf(c, base));
    if (base == 16) {
        // Eight digits at most, so the magnitude is already a 32-bit pattern.
        const auto pattern = static_cast<std::uint32_t>(magnitude);
        return static_cast<std::int32_t>(negative ? ~pattern + 1u : pattern);
    }
    const std::uint64_t limit = negative ? 0x80000000u : 0x7FFFFFFFu;
    if (magnitude > limit)
        return std::nullopt;
    return static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(magnitude)
                                              : static_cast<std::int64_t>(magnitude));
}

std::string HexSpelling(std::int32_t value, const char *prefix, bool upper)
{
    const std::int64_t wide = value;
    const auto magnitude = static_cast<unsigned long long>(wide < 0 ? -wide : wide);
    char digits[32];
    std::snprintf(digits, sizeof digits, upper ? "%llX" : "%llx", magnitude);
    return std::string(value < 0 ? "-" : "") + prefix + digits;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);

    const std::optional<std::int32_t> value = tarvik::protocol::TryStrToInt(text);
    FUZZ_CHECK(value == Reference(text));

    try {
        const std::int32_t strict = tarvik::protocol::StrToInt(text);
        FUZZ_CHECK(value.has_value());
        FUZZ_CHECK(strict == *value);
    } catch (const tarvik::protocol::ConvertError &error) {
        FUZZ_CHECK(!value.has_value());
        // what() is a C string: a NUL in the text ends the message there.
        const std::string message = "'" + text + "' is not a valid integer value";
        FUZZ_CHECK(std::string(error.what()) == message.substr(0, message.find('\0')));
    }

    if (value) {
        FUZZ_CHECK(tarvik::protocol::TryStrToInt(std::to_string(*value)) == value);
        // The magnitude with a plus sign and blanks in front: 2^31 alone no longer fits.
        const std::int64_t magnitude = *value < 0 ? -std::int64_t{*value} : *value;
        const auto plus = tarvik::protocol::TryStrToInt("  +" + std::to_string(magnitude));
        if (magnitude <= 0x7FFFFFFF)
            FUZZ_CHECK(plus == magnitude);
        else
            FUZZ_CHECK(!plus.has_value());
        FUZZ_CHECK(tarvik::protocol::TryStrToInt(HexSpelling(*value, "$", true)) == value);
        FUZZ_CHECK(tarvik::protocol::TryStrToInt(HexSpelling(*value, "0x", false)) == value);
        FUZZ_CHECK(tarvik::protocol::TryStrToInt(" " + HexSpelling(*value, "X", true)) == value);
        char pattern[16];
        std::snprintf(pattern, sizeof pattern, "$%08X",
                      static_cast<unsigned>(static_cast<std::uint32_t>(*value)));
        FUZZ_CHECK(tarvik::protocol::TryStrToInt(pattern) == value);
    }
    return 0;
}
