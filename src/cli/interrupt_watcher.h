#pragma once
// Ctrl+C, SIGTERM and SIGHUP as an event of the event loop, so that "watch" and a calibration end
// by closing the port and finishing the log instead of dying in the middle of a write. The signals
// are blocked and read from a signalfd: nothing runs inside a signal handler.

#include <QObject>
#include <QSocketNotifier>

#include <memory>

namespace tarvik::cli {

class InterruptWatcher : public QObject {
    Q_OBJECT
public:
    // Blocks the signals in the calling thread, and so in every thread started after it: call it
    // first thing in main, before Qt can start one.
    static void BlockInterrupts();
    // Reads the blocked signals from then on; needs the application object.
    explicit InterruptWatcher(QObject *parent = nullptr);
    ~InterruptWatcher() override;

    bool interrupted() const { return m_interrupted; }

signals:
    void interruptReceived();

private:
    void readSignal();

    int m_fd = -1;
    bool m_interrupted = false;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace tarvik::cli
