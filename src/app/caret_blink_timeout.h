#pragma once
// The text cursor stops blinking after a while without input, as the native edits of Windows 10
// and later (the "CaretTimeout" setting) and of GNOME ("cursor-blink-timeout") do: a window left
// with the cursor in an edit then stops repainting twice a second. Any key, click or focus change
// makes it blink again at the system's rate. Qt's own edits blink for ever, so this is done for the
// whole application, through the flash time that every edit follows.

#include <QObject>
#include <QTimer>

class QEvent;

namespace tarvik::app {

// The platform's time from the last input until the cursor stops blinking, in milliseconds; 0 when
// it blinks for ever.
int PlatformCaretBlinkTimeoutMs();

class CaretBlinkTimeout : public QObject {
    Q_OBJECT
public:
    // timeoutMs 0 leaves the cursor blinking for ever. Install it on the application.
    explicit CaretBlinkTimeout(int timeoutMs, QObject *parent = nullptr);

    // True while the cursor holds still because no input came for the timeout.
    bool blinkStopped() const { return m_stoppedFlashTime > 0; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void stopBlinking();
    void resumeBlinking();

    QTimer m_timer;
    int m_stoppedFlashTime = 0; // the flash time to give back, while stopped
};

} // namespace tarvik::app
