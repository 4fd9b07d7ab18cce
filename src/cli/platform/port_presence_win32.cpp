#include "cli/platform/port_presence.h"

#include <windows.h>

#include <string>

namespace tarvik::cli {

bool PortPresent(const QString &portName)
{
    // A port is a DOS device name ("COM5", also typed with its "\\.\" prefix); looking its target
    // up opens nothing, so a port another program holds is still found.
    QString name = portName;
    if (name.startsWith(QLatin1String("\\\\.\\")))
        name.remove(0, 4);
    if (name.isEmpty())
        return false;
    const std::wstring device = name.toStdWString();
    wchar_t target[1024];
    return QueryDosDeviceW(device.c_str(), target, static_cast<DWORD>(std::size(target))) != 0;
}

} // namespace tarvik::cli
