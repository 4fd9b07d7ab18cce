#include "app/caret_blink_timeout.h"

#include <QApplication>
#include <QEvent>

#include <climits>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace tarvik::app {

namespace {

#ifdef Q_OS_WIN
#ifndef SPI_GETCARETTIMEOUT
#define SPI_GETCARETTIMEOUT 0x2022
#endif
// Windows' own default, for systems that predate the setting.
constexpr int kWindowsDefaultTimeoutMs = 5000;
#else
// GNOME's default; desktops without such a setting blink for ever, which no technician relies on.
constexpr int kDesktopDefaultTimeoutMs = 10000;
#endif

} // namespace

int PlatformCaretBlinkTimeoutMs()
{
#ifdef Q_OS_WIN
    DWORD timeout = 0;
    if (!SystemParametersInfoW(SPI_GETCARETTIMEOUT, 0, &timeout, 0))
        return kWindowsDefaultTimeoutMs;
    if (timeout == INFINITE || timeout > DWORD(INT_MAX))
        return 0;
    return static_cast<int>(timeout);
#else
    return kDesktopDefaultTimeoutMs;
#endif
}

CaretBlinkTimeout::CaretBlinkTimeout(int timeoutMs, QObject *parent) : QObject(parent)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(timeoutMs);
    connect(&m_timer, &QTimer::timeout, this, &CaretBlinkTimeout::stopBlinking);
    if (timeoutMs > 0)
        m_timer.start();
}

bool CaretBlinkTimeout::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::FocusIn:
        if (m_timer.interval() > 0) {
            resumeBlinking();
            m_timer.start();
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void CaretBlinkTimeout::stopBlinking()
{
    const int flashTime = QApplication::cursorFlashTime();
    if (flashTime <= 0)
        return; // the system's cursor does not blink at all
    m_stoppedFlashTime = flashTime;
    // Each edit stops its blink timer and shows the cursor, steady.
    QApplication::setCursorFlashTime(0);
}

void CaretBlinkTimeout::resumeBlinking()
{
    if (m_stoppedFlashTime <= 0)
        return;
    QApplication::setCursorFlashTime(m_stoppedFlashTime);
    m_stoppedFlashTime = 0;
}

} // namespace tarvik::app
