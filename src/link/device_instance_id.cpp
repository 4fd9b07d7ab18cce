/*
 * Reads a device instance id purely as text. The vendor and product ids are looked for anywhere in
 * it, while a serial number needs exactly three backslash-separated parts and a known bus in the
 * first. Each field is filled independently, so an id of another shape can still give its vendor
 * and product.
 */
#include "link/device_instance_id.h"

#include <QStringList>

namespace tarvik::link {

namespace {

// The four hex digits after `key` ("VID_"), in any case.
std::optional<quint16> hexAfter(const QString &id, QLatin1String key)
{
    const qsizetype at = id.indexOf(key, 0, Qt::CaseInsensitive);
    // Keeps sliced() within the string: "USB\VID_04" has 10 characters where 12 are needed, so it
    // gives no id.
    if (at < 0 || at + key.size() + 4 > id.size())
        return std::nullopt;
    bool ok = false;
    const uint value = QStringView(id).sliced(at + key.size(), 4).toUInt(&ok, 16);
    if (!ok)
        return std::nullopt;
    return static_cast<quint16>(value);
}

bool madeUp(const QString &part)
{
    return part.isEmpty() || part.contains(QLatin1Char('&'));
}

} // namespace

UsbIdentity UsbIdentityOf(const QString &instanceId)
{
    UsbIdentity identity;
    identity.vendorId = hexAfter(instanceId, QLatin1String("VID_"));
    identity.productId = hexAfter(instanceId, QLatin1String("PID_"));
    const QStringList parts = instanceId.split(QLatin1Char('\\'));
    if (parts.size() != 3)
        return identity;
    const QString bus = parts[0].toUpper();
    if (bus == QLatin1String("USB") && !IsUsbInterface(instanceId) && !madeUp(parts[2])) {
        identity.serialNumber = parts[2];
    } else if (bus == QLatin1String("FTDIBUS")) {
        const QStringList fields = parts[1].split(QLatin1Char('+'));
        // "A50285BIA" becomes "A50285BI"; a lone channel letter would leave an empty serial
        // number.
        if (fields.size() == 3 && fields[2].size() > 1 && !madeUp(fields[2]))
            identity.serialNumber = fields[2].chopped(1);
    }
    return identity;
}

bool IsUsbInterface(const QString &instanceId)
{
    const QStringList parts = instanceId.split(QLatin1Char('\\'));
    return parts.size() == 3 && parts[0].compare(QLatin1String("USB"), Qt::CaseInsensitive) == 0 &&
           parts[1].contains(QLatin1String("&MI_"), Qt::CaseInsensitive);
}

} // namespace tarvik::link
