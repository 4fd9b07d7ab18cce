/*
 * Words bytes and line settings for traces and messages. The texts for parity, data bits and stop
 * bits are looked up by value in the tables of settings::LineChoices(), while the speed is printed
 * as a number.
 */
#include "session/trace_text.h"

#include <span>
#include <string_view>
#include <utility>

namespace tarvik::session {

namespace {

// Searches the table backwards, from value to text; a value it does not hold gives "?" instead of
// an error.
template <class Value> QString TextOf(std::span<const std::pair<std::string_view, Value>> table, Value wanted)
{
    for (const auto &[text, value] : table) {
        if (value == wanted)
            return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    }
    return QStringLiteral("?");
}

} // namespace

QString TraceBytesText(const QByteArray &bytes)
{
    QString printable;
    for (const char byte : bytes) {
        // Where char is signed, bytes from 0x80 up would be negative. Each byte gives one
        // character: 41 0D becomes "41 0D  |A.|".
        const auto value = static_cast<unsigned char>(byte);
        printable += value >= 0x20 && value < 0x7F ? QLatin1Char(byte) : QLatin1Char('.');
    }
    return QString::fromLatin1(bytes.toHex(' ').toUpper()) + QStringLiteral("  |") + printable +
           QLatin1Char('|');
}

QString LineSettingsText(const settings::LineSettings &settings)
{
    const settings::LineSettingChoices choices = settings::LineChoices();
    // The speed fills %1, then the four texts fill %2 to %5 in order.
    return QStringLiteral("%1 baud, parity %2, %3 data bits, %4 stop bit%5")
        .arg(settings.baudRate)
        .arg(TextOf(choices.parities, settings.parity), TextOf(choices.dataBits, settings.dataBits),
             TextOf(choices.stopBits, settings.stopBits),
             settings.stopBits == settings::StopBits::One ? QString() : QStringLiteral("s"));
}

QString LineSettingsShortText(const settings::LineSettings &settings)
{
    const settings::LineSettingChoices choices = settings::LineChoices();
    return QStringLiteral("%1 %2%3%4")
        .arg(settings.baudRate)
        .arg(TextOf(choices.dataBits, settings.dataBits), TextOf(choices.parities, settings.parity).left(1),
             TextOf(choices.stopBits, settings.stopBits));
}

} // namespace tarvik::session
