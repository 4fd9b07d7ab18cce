#include "cli/platform/port_presence.h"

#include "link/port_names.h"

#include <QFileInfo>

namespace tarvik::cli {

bool PortPresent(const QString &portName)
{
    return QFileInfo::exists(link::devicePathForPort(portName));
}

} // namespace tarvik::cli
