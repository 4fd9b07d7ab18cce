#include "cli/platform/interrupt_watcher.h"

#include "cli/platform/interrupt_watcher_platform.h"

namespace tarvik::cli {

InterruptWatcher::InterruptWatcher(QObject *parent) : QObject(parent), m_platform(Platform::create(*this))
{
}

InterruptWatcher::~InterruptWatcher() = default;

void InterruptWatcher::noteInterrupt()
{
    m_interrupted = true;
    emit interruptReceived();
}

} // namespace tarvik::cli
