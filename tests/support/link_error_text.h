#pragma once
// The text of the LinkError an action throws, or "<no LinkError>", for comparing with the texts the
// error box shows.

#include "link/serial_link.h"

#include <QString>

#include <functional>

namespace tarvik::test {

inline QString linkErrorText(const std::function<void()> &action)
{
    try {
        action();
    } catch (const link::LinkError &error) {
        return QString::fromStdString(error.what());
    }
    return QStringLiteral("<no LinkError>");
}

} // namespace tarvik::test
