#include "cli/platform/interrupt_watcher_platform.h"

#include <QMetaObject>

#include <windows.h>

#include <mutex>

namespace tarvik::cli {

namespace {

// How long a closing console, a log-off or a shut-down waits for the program to close the port.
// Windows ends the process 5 s after a close event anyway.
constexpr DWORD kCloseGraceMs = 4500;

class ConsoleControlHandler;

// The one process-wide state here, forced by the console API: its handler takes no argument, so
// it finds the watcher through this pointer, which the mutex guards against the watcher's end.
struct HandlerTarget {
    std::mutex mutex;
    ConsoleControlHandler *handler = nullptr;
};

HandlerTarget &Target()
{
    static HandlerTarget target;
    return target;
}

// Windows runs the handler on a thread of its own: it posts the interrupt to the watcher's thread
// and returns at once, except for the events after which Windows ends the process; those wait
// until the watcher is gone, so the port has been closed first.
class ConsoleControlHandler final : public InterruptWatcher::Platform {
public:
    explicit ConsoleControlHandler(InterruptWatcher &watcher)
        : Platform(watcher), m_finished(CreateEventW(nullptr, TRUE, FALSE, nullptr))
    {
        {
            const std::lock_guard<std::mutex> lock(Target().mutex);
            Target().handler = this;
        }
        // A process started in a new process group ignores Ctrl+C until it asks for it again.
        SetConsoleCtrlHandler(nullptr, FALSE);
        SetConsoleCtrlHandler(&ConsoleControlHandler::handle, TRUE);
    }

    ~ConsoleControlHandler() override
    {
        SetConsoleCtrlHandler(&ConsoleControlHandler::handle, FALSE);
        {
            const std::lock_guard<std::mutex> lock(Target().mutex);
            Target().handler = nullptr;
        }
        SetEvent(m_finished);
        CloseHandle(m_finished);
    }

private:
    static BOOL WINAPI handle(DWORD event)
    {
        HANDLE finished = nullptr;
        {
            const std::lock_guard<std::mutex> lock(Target().mutex);
            ConsoleControlHandler *const handler = Target().handler;
            if (handler == nullptr)
                return FALSE; // the next handler, in the end the default one that ends the process
            // Posted while the watcher is known to exist; a call left when it goes is dropped with it.
            QMetaObject::invokeMethod(
                &handler->watcher(), [handler] { handler->interrupt(); }, Qt::QueuedConnection);
            if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
                DuplicateHandle(GetCurrentProcess(), handler->m_finished, GetCurrentProcess(), &finished, 0,
                                FALSE, DUPLICATE_SAME_ACCESS);
        }
        if (finished != nullptr) {
            WaitForSingleObject(finished, kCloseGraceMs);
            CloseHandle(finished);
        }
        return TRUE;
    }

    // Set when the watcher goes, after the port was closed.
    HANDLE m_finished;
};

} // namespace

void InterruptWatcher::BlockInterrupts()
{
}

std::unique_ptr<InterruptWatcher::Platform> InterruptWatcher::Platform::create(InterruptWatcher &watcher)
{
    return std::make_unique<ConsoleControlHandler>(watcher);
}

} // namespace tarvik::cli
