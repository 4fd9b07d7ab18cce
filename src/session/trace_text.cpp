#include "session/trace_text.h"

namespace tarvik::session {

QString TraceBytesText(const QByteArray &bytes)
{
    QString printable;
    for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        printable += value >= 0x20 && value < 0x7F ? QLatin1Char(byte) : QLatin1Char('.');
    }
    return QString::fromLatin1(bytes.toHex(' ').toUpper()) + QStringLiteral("  |") + printable +
           QLatin1Char('|');
}

} // namespace tarvik::session
