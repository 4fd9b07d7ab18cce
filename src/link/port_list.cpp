#include "link/port_list.h"

#include <QStringList>

#include <tuple>

namespace tarvik::link {

namespace {

constexpr QChar kDash(0x2014); // the em dash between a port's name and what it is

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// -1, 0 or 1 as a is before, level with or after b: runs of ASCII digits by their value, anything
// else letter by letter ignoring case.
int compareNames(const QString &a, const QString &b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            qsizetype endA = i;
            qsizetype endB = j;
            while (endA < a.size() && isDigit(a[endA]))
                ++endA;
            while (endB < b.size() && isDigit(b[endB]))
                ++endB;
            // Without leading zeros, the longer run is the larger number; runs of one length
            // compare digit by digit.
            qsizetype startA = i;
            qsizetype startB = j;
            while (startA + 1 < endA && a[startA] == QLatin1Char('0'))
                ++startA;
            while (startB + 1 < endB && b[startB] == QLatin1Char('0'))
                ++startB;
            if (endA - startA != endB - startB)
                return endA - startA < endB - startB ? -1 : 1;
            const int digits = QStringView(a)
                                   .sliced(startA, endA - startA)
                                   .compare(QStringView(b).sliced(startB, endB - startB));
            if (digits != 0)
                return digits < 0 ? -1 : 1;
            i = endA;
            j = endB;
            continue;
        }
        const char32_t ca = a[i].toCaseFolded().unicode();
        const char32_t cb = b[j].toCaseFolded().unicode();
        if (ca != cb)
            return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size() || j < b.size())
        return i < a.size() ? 1 : -1;
    return 0;
}

// A device's own text on one line: line breaks, tabs and runs of blanks become one blank.
QString oneLine(const QString &text)
{
    QString line = text;
    for (QChar &c : line)
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
    return line.simplified();
}

QString withoutParentheses(const QString &text)
{
    if (text.size() >= 2 && text.startsWith(QLatin1Char('(')) && text.endsWith(QLatin1Char(')')))
        return text.sliced(1, text.size() - 2).trimmed();
    return text;
}

QString hex4(quint16 value)
{
    return QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0'));
}

bool sameDevice(const QString &a, const QString &b, PortNaming naming)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    const Qt::CaseSensitivity pathCase =
        naming == PortNaming::Windows ? Qt::CaseInsensitive : Qt::CaseSensitive;
    return devicePathForPort(a, naming).compare(devicePathForPort(b, naming), pathCase) == 0;
}

} // namespace

bool ListedBefore(const PortDescription &a, const PortDescription &b)
{
    if (const int byName = compareNames(a.name, b.name); byName != 0)
        return byName < 0;
    return std::tie(a.name, a.device, a.description, a.manufacturer, a.serialNumber, a.vendorId,
                    a.productId) <
           std::tie(b.name, b.device, b.description, b.manufacturer, b.serialNumber, b.vendorId, b.productId);
}

QString PortEntryText(const PortDescription &port)
{
    const QString description = oneLine(port.description);
    const QString manufacturer = withoutParentheses(oneLine(port.manufacturer));
    const QString serial = oneLine(port.serialNumber);

    QStringList details;
    // "FTDI FT232R" already names its maker.
    if (!manufacturer.isEmpty() && !description.contains(manufacturer, Qt::CaseInsensitive))
        details << manufacturer;
    if (!serial.isEmpty())
        details << QStringLiteral("serial ") + serial;
    // The USB ids are all that is left to tell an adapter by when it names nothing of itself.
    if (description.isEmpty() && manufacturer.isEmpty() && port.vendorId && port.productId)
        details << QStringLiteral("USB %1:%2").arg(hex4(*port.vendorId), hex4(*port.productId));

    QString entry = port.name;
    if (!description.isEmpty())
        entry += QLatin1Char(' ') + kDash + QLatin1Char(' ') + description;
    if (!details.isEmpty())
        entry += QStringLiteral(" (") + details.join(QStringLiteral(", ")) + QLatin1Char(')');
    return entry;
}

bool SameAdapter(const PortDescription &before, const PortDescription &now, PortNaming naming)
{
    if (!before.serialNumber.isEmpty() && !now.serialNumber.isEmpty())
        return before.serialNumber == now.serialNumber;
    return sameDevice(before.name, now.name, naming);
}

std::optional<PortDescription> FindSameAdapter(const std::vector<PortDescription> &ports,
                                               const PortDescription &before, PortNaming naming)
{
    // A serial number that matches says more than a name; both together settle it.
    const auto rank = [&](const PortDescription &port) {
        if (!SameAdapter(before, port, naming))
            return 0;
        const bool bySerial = !before.serialNumber.isEmpty() && !port.serialNumber.isEmpty();
        return (bySerial ? 2 : 0) + (sameDevice(before.name, port.name, naming) ? 1 : 0);
    };
    const PortDescription *best = nullptr;
    int bestRank = 0;
    for (const PortDescription &port : ports) {
        if (const int r = rank(port); r > bestRank) {
            best = &port;
            bestRank = r;
        }
    }
    if (!best)
        return std::nullopt;
    return *best;
}

} // namespace tarvik::link
