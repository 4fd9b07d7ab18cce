#pragma once
// A window environment inside a fresh temporary folder: the executable's path (and so the
// settings file beside it) and the start-up list never touch the real machine.

#include "app/tform1.h"

#include <QFile>
#include <QTemporaryDir>

namespace tarvik {

struct TestEnvironment {
    QTemporaryDir dir;

    QString executablePath() const { return dir.filePath(QStringLiteral("tarvik-setting")); }
    QString settingsPath() const { return dir.filePath(QStringLiteral("tarvik-setting.ini")); }
    QString startupFolder() const { return dir.filePath(QStringLiteral("autostart")); }

    app::WindowEnvironment window() const { return {executablePath(), startupFolder().toStdString()}; }

    void writeSettings(const QByteArray &content) const
    {
        QFile file(settingsPath());
        file.open(QIODevice::WriteOnly);
        file.write(content);
    }

    QByteArray readSettings() const
    {
        QFile file(settingsPath());
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }
};

} // namespace tarvik
