#pragma once
// What a probe of a serial port found: free, held by another program, or refused for a reason the
// user can act on (no right to open it, no such device), worded for the log.

#include <QString>

namespace tarvik::link {

struct PortProbe {
    bool free = false;
    // One line naming the real cause; empty when the port is free and when another program holds
    // it, since "already in use" says that much.
    QString cause;

    static PortProbe freePort() { return {true, {}}; }
    static PortProbe held() { return {false, {}}; }
    static PortProbe refused(const QString &cause) { return {false, cause}; }
};

} // namespace tarvik::link
