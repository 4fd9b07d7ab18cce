#pragma once
// The pseudo-terminal end of pty_end.h for QtTest tests: Qt's byte and path types, and waiting
// that runs the event loop, so the link or window under test reads and writes meanwhile.

#include "pty_end.h"

#include <QByteArray>
#include <QString>
#include <QTest>

#include <algorithm>

namespace tarvik::test {

struct QtPtyTraits {
    using Buffer = QByteArray;
    using Path = QString;

    static Buffer Make(const char *data, std::size_t size)
    {
        return QByteArray(data, static_cast<qsizetype>(size));
    }
    static Path MakePath(const std::string &path) { return QString::fromLocal8Bit(path); }
    static void Wait(int /*fd*/, short /*events*/, std::chrono::milliseconds most)
    {
        QTest::qWait(static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(most.count(), 1, 5)));
    }
};

using QtPty = PtyEnd<QtPtyTraits>;

} // namespace tarvik::test
