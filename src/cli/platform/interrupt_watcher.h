#pragma once
// Ctrl+C and the other ways a user or the system ends the program, as an event of the event loop,
// so that "watch" and a calibration end by closing the port and finishing the log instead of
// dying in the middle of a write. What counts as an interrupt, and how it reaches the loop, is the
// platform's part (interrupt_watcher_platform.h):
//   POSIX: SIGINT, SIGTERM and SIGHUP, blocked and read from a signalfd; nothing runs inside a
//          signal handler.
//   Windows: the console's Ctrl+C, Ctrl+Break, close, log-off and shut-down events, which the
//          console control handler hands to the loop from the thread Windows runs it on.

#include <QObject>

#include <memory>

namespace tarvik::cli {

class InterruptWatcher : public QObject {
    Q_OBJECT
public:
    // Call it first thing in main, before Qt can start a thread. POSIX: blocks the signals in the
    // calling thread, and so in every thread started after it. Windows: nothing to do.
    static void BlockInterrupts();
    // Watches from then on; needs the application object. One watcher at a time.
    explicit InterruptWatcher(QObject *parent = nullptr);
    ~InterruptWatcher() override;

    bool interrupted() const { return m_interrupted; }

    class Platform;

signals:
    void interruptReceived();

private:
    // On the watcher's thread, from the platform part.
    void noteInterrupt();

    bool m_interrupted = false;
    std::unique_ptr<Platform> m_platform;
};

} // namespace tarvik::cli
