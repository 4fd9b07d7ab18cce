/*
 * Gathers the compiled-in PNGs whose names match one pattern into a single QIcon, null if none
 * match.
 */
#include "app/application_icon.h"

#include <QDir>

namespace tarvik::app {

QIcon ApplicationIcon()
{
    QIcon icon;
    const QDir folder(QStringLiteral(":/icons"));
    for (const QString &name : folder.entryList({QStringLiteral("tarvik-setting-*.png")}, QDir::Files))
        icon.addFile(folder.filePath(name));
    return icon;
}

} // namespace tarvik::app
