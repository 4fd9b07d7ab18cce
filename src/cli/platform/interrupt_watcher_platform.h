#pragma once
// The platform's part of InterruptWatcher: it catches the interrupts and tells the watcher, on the
// watcher's thread. interrupt_watcher_posix.cpp or interrupt_watcher_win32.cpp, whichever CMake
// builds, defines create() and BlockInterrupts().

#include "cli/platform/interrupt_watcher.h"

#include <memory>

namespace tarvik::cli {

class InterruptWatcher::Platform {
public:
    static std::unique_ptr<Platform> create(InterruptWatcher &watcher);
    virtual ~Platform() = default;

protected:
    explicit Platform(InterruptWatcher &watcher) : m_watcher(watcher) {}

    InterruptWatcher &watcher() const { return m_watcher; }
    // Call on the watcher's thread.
    void interrupt() { m_watcher.noteInterrupt(); }

private:
    InterruptWatcher &m_watcher;
};

} // namespace tarvik::cli
