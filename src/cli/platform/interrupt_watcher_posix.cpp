#include "cli/platform/interrupt_watcher_platform.h"

#include <QSocketNotifier>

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

// The blocked signals, read from a signalfd whenever the event loop finds it readable.
class SignalDescriptor final : public InterruptWatcher::Platform {
public:
    explicit SignalDescriptor(InterruptWatcher &watcher) : Platform(watcher)
    {
        const sigset_t caught = Interrupts();
        m_fd = ::signalfd(-1, &caught, SFD_NONBLOCK | SFD_CLOEXEC);
        if (m_fd < 0) {
            // Without the descriptor the signals would be lost while blocked: let them act as before.
            ::pthread_sigmask(SIG_UNBLOCK, &caught, nullptr);
            return;
        }
        m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(),
                         [this] { readSignals(); });
    }

    ~SignalDescriptor() override
    {
        m_notifier.reset();
        if (m_fd >= 0)
            ::close(m_fd);
    }

private:
    void readSignals()
    {
        signalfd_siginfo info;
        bool caught = false;
        while (::read(m_fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
            caught = true;
        if (caught)
            interrupt();
    }

    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace

void InterruptWatcher::BlockInterrupts()
{
    const sigset_t caught = Interrupts();
    ::pthread_sigmask(SIG_BLOCK, &caught, nullptr);
}

std::unique_ptr<InterruptWatcher::Platform> InterruptWatcher::Platform::create(InterruptWatcher &watcher)
{
    return std::make_unique<SignalDescriptor>(watcher);
}

} // namespace tarvik::cli
