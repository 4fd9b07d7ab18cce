#include "interrupt_watcher.h"

#include <pthread.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace tarvik::cli {

namespace {

sigset_t Interrupts()
{
    sigset_t caught;
    sigemptyset(&caught);
    sigaddset(&caught, SIGINT);
    sigaddset(&caught, SIGTERM);
    sigaddset(&caught, SIGHUP);
    return caught;
}

} // namespace

void InterruptWatcher::BlockInterrupts()
{
    const sigset_t caught = Interrupts();
    ::pthread_sigmask(SIG_BLOCK, &caught, nullptr);
}

InterruptWatcher::InterruptWatcher(QObject *parent) : QObject(parent)
{
    const sigset_t caught = Interrupts();
    m_fd = ::signalfd(-1, &caught, SFD_NONBLOCK | SFD_CLOEXEC);
    if (m_fd < 0) {
        // Without the descriptor the signals would be lost while blocked: let them act as before.
        ::pthread_sigmask(SIG_UNBLOCK, &caught, nullptr);
        return;
    }
    m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &InterruptWatcher::readSignal);
}

InterruptWatcher::~InterruptWatcher()
{
    m_notifier.reset();
    if (m_fd >= 0)
        ::close(m_fd);
}

void InterruptWatcher::readSignal()
{
    signalfd_siginfo info;
    while (::read(m_fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
        m_interrupted = true;
    if (m_interrupted)
        emit interruptReceived();
}

} // namespace tarvik::cli
