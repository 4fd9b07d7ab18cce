#include "link/win32_serial_link.h"

#include "link/link_error_texts.h"
#include "link/port_names.h"
#include "link/system_error.h"

#include <QMetaObject>

#include <windows.h>

#include <algorithm>
#include <utility>

namespace tarvik::link {

using settings::DataBits;
using settings::LineSettings;
using settings::Parity;
using settings::StopBits;

namespace {

// How long the reader waits for a received-character event before it reads again anyway.
constexpr DWORD kReadWaitMs = 200;
constexpr DWORD kReadChunk = 1024;

HANDLE handleOf(void *handle)
{
    return static_cast<HANDLE>(handle);
}

std::wstring deviceFor(const QString &portName)
{
    return devicePathForPort(portName, PortNaming::Windows).toStdWString();
}

QString codeText(const char *what, DWORD code)
{
    return CodedErrorText(what, static_cast<int>(code));
}

QString openFailureText(const QString &portName, DWORD code)
{
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND)
        return NotFoundText(portName);
    return CantOpenText(portName, static_cast<int>(code));
}

BYTE dcbParity(Parity parity)
{
    switch (parity) {
    case Parity::None: return NOPARITY;
    case Parity::Even: return EVENPARITY;
    case Parity::Odd: return ODDPARITY;
    case Parity::Mark: return MARKPARITY;
    case Parity::Space: return SPACEPARITY;
    }
    return NOPARITY;
}

// The line as the controller expects it: binary, no parity check, DTR and RTS held
// inactive, no hardware or XON/XOFF flow control, DSR ignored.
bool applyLineSettings(HANDLE port, const LineSettings &settings)
{
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(port, &dcb))
        return false;
    dcb.BaudRate = static_cast<DWORD>(settings.baudRate);
    dcb.ByteSize = settings.dataBits == DataBits::Seven ? 7 : 8;
    dcb.Parity = dcbParity(settings.parity);
    dcb.StopBits = settings.stopBits == StopBits::Two ? TWOSTOPBITS : ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_DISABLE;
    dcb.fRtsControl = RTS_CONTROL_DISABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fTXContinueOnXoff = FALSE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fAbortOnError = FALSE;
    return SetCommState(port, &dcb) != 0;
}

// A read returns at once with whatever has arrived; writes have no time-out.
bool applyTimeouts(HANDLE port)
{
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.ReadTotalTimeoutMultiplier = 0;
    timeouts.ReadTotalTimeoutConstant = 0;
    timeouts.WriteTotalTimeoutMultiplier = 0;
    timeouts.WriteTotalTimeoutConstant = 0;
    return SetCommTimeouts(port, &timeouts) != 0;
}

} // namespace

Win32SerialLink::Win32SerialLink(QObject *parent) : QueuedSerialLink(parent)
{
}

Win32SerialLink::~Win32SerialLink()
{
    close();
}

PortProbe Win32SerialLink::probe(const QString &portName)
{
    if (portName.isEmpty())
        return PortProbe::refused(QStringLiteral("No port name given"));
    const HANDLE port = CreateFileW(deviceFor(portName).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    if (port != INVALID_HANDLE_VALUE) {
        CloseHandle(port);
        return PortProbe::freePort();
    }
    const DWORD code = GetLastError();
    switch (code) {
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION: return PortProbe::held();
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return PortProbe::refused(QStringLiteral("%1 does not exist").arg(portName));
    default:
        return PortProbe::refused(
            QStringLiteral("%1 cannot be opened: %2").arg(portName, systemErrorText(static_cast<int>(code))));
    }
}

void Win32SerialLink::openDevice(const QString &portName, const LineSettings &settings)
{
    if (portName.isEmpty())
        throw LinkError(NotFoundText(portName));
    const HANDLE port = CreateFileW(deviceFor(portName).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (port == INVALID_HANDLE_VALUE)
        throw LinkError(openFailureText(portName, GetLastError()));

    // Each step in turn, each failure with its own text, so the log says which step the port refused.
    QString failure;
    if (!applyLineSettings(port, settings))
        failure = codeText("Error writing dcb", GetLastError());
    else if (!SetupComm(port, kInputBufferSize, kOutputBufferSize))
        failure = codeText("Error initializing buffers", GetLastError());
    else if (!applyTimeouts(port))
        failure = codeText("Error setting timeouts", GetLastError());
    else if (!SetCommMask(port, EV_ERR | EV_RXCHAR | EV_TXEMPTY | EV_EVENT1))
        failure = codeText(" Error setting EventMask", GetLastError());
    else if (!PurgeComm(port, PURGE_RXCLEAR | PURGE_TXCLEAR | PURGE_RXABORT | PURGE_TXABORT))
        failure = codeText("Error clearing buffers", GetLastError()); // bytes from before are none of ours
    if (!failure.isEmpty()) {
        CloseHandle(port);
        throw LinkError(failure);
    }

    m_port = port;
    m_stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m_writeEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m_writeOverlapped = new OVERLAPPED{};
    {
        const std::lock_guard<std::mutex> lock(m_inputMutex);
        m_input.clear();
        m_visible = 0;
    }
    m_receivedPosted = false;
    const unsigned generation = ++m_generation;
    m_reader = std::thread(&Win32SerialLink::readLoop, this, m_port, m_stopEvent, generation);
}

bool Win32SerialLink::revealArrived()
{
    const std::lock_guard<std::mutex> lock(m_inputMutex);
    const qint64 held = m_input.size();
    if (held == m_visible)
        return false;
    m_visible = held;
    return true;
}

QByteArray Win32SerialLink::takeInput(qint64 maxBytes)
{
    // As QSerialPort's read does: a receiver that paused so that the rest of a reply could arrive
    // gets it now, and the base announces again from the event loop what it leaves.
    if (m_visible < maxBytes && revealArrived())
        notifyReceived();
    const std::lock_guard<std::mutex> lock(m_inputMutex);
    const qsizetype count = static_cast<qsizetype>(std::min<qint64>(maxBytes, m_visible));
    QByteArray taken = m_input.left(count);
    m_input.remove(0, count);
    m_visible -= count;
    return taken;
}

qint64 Win32SerialLink::bytesAvailable() const
{
    // Only the UI thread moves it: a count a receiver was given stays true until it reads.
    return isOpen() ? m_visible : 0;
}

void Win32SerialLink::purgeInput()
{
    const bool purged = PurgeComm(handleOf(m_port), PURGE_RXCLEAR) != 0;
    const DWORD code = GetLastError();
    {
        const std::lock_guard<std::mutex> lock(m_inputMutex);
        m_input.clear();
        m_visible = 0;
    }
    if (!purged)
        throw LinkError(codeText("Error clearing buffers", code));
}

namespace {

// What one overlapped call needs, on the heap: a call that does not end after its cancel may
// still write here later, so it is then left allocated rather than freed under it.
struct PendingCall {
    OVERLAPPED overlapped{};
    char buffer[kReadChunk];
    DWORD events = 0;
};

// How an overlapped call ended: Done also when its wait timed out and it was cancelled (got is
// then 0); Abandoned when even the cancel did not end it.
enum class CallEnd { Done, Stopped, Failed, Abandoned };

// Waits for the call to end, for the stop event or for the time-out; the last two cancel it.

CallEnd finishCall(HANDLE port, HANDLE stopEvent, PendingCall &call, DWORD timeoutMs, DWORD &got)
{
    const HANDLE waits[2] = {call.overlapped.hEvent, stopEvent};
    const DWORD woken = WaitForMultipleObjects(2, waits, FALSE, timeoutMs);
    if (woken == WAIT_OBJECT_0)
        return GetOverlappedResult(port, &call.overlapped, &got, FALSE) ? CallEnd::Done : CallEnd::Failed;
    CancelIoEx(port, &call.overlapped);
    if (WaitForSingleObject(call.overlapped.hEvent, 1000) != WAIT_OBJECT_0)
        return CallEnd::Abandoned;
    GetOverlappedResult(port, &call.overlapped, &got, FALSE);
    got = 0;
    return woken == WAIT_TIMEOUT ? CallEnd::Done : CallEnd::Stopped;
}

} // namespace

// Runs on its own thread from open() to close(): waits for bytes, keeps them, tells the UI thread.
// A read returns at once with what has arrived. Windows completes it with no bytes when nothing
// has, and the thread then waits for the next received character; wine instead keeps the read
// pending until a byte arrives. Both end in the same place.
void Win32SerialLink::readLoop(void *portHandle, void *stopHandle, unsigned generation)
{
    const HANDLE port = handleOf(portHandle);
    const HANDLE stopEvent = handleOf(stopHandle);
    auto *call = new PendingCall;
    call->overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    bool abandoned = false;
    while (WaitForSingleObject(stopEvent, 0) != WAIT_OBJECT_0) {
        DWORD room = 0;
        {
            const std::lock_guard<std::mutex> lock(m_inputMutex);
            room = static_cast<DWORD>(std::max<qint64>(0, kInputBufferSize - m_input.size()));
        }
        if (room == 0) {
            // Full: what arrives meanwhile waits in the driver until the window reads.
            WaitForSingleObject(stopEvent, kDrainPollMs);
            continue;
        }
        const HANDLE event = call->overlapped.hEvent;
        call->overlapped = OVERLAPPED{};
        call->overlapped.hEvent = event;
        ResetEvent(event);
        DWORD got = 0;
        if (!ReadFile(port, call->buffer, std::min(room, kReadChunk), &got, &call->overlapped)) {
            if (GetLastError() != ERROR_IO_PENDING) {
                postReadFailure(generation);
                break;
            }
            const CallEnd end = finishCall(port, stopEvent, *call, INFINITE, got);
            abandoned = end == CallEnd::Abandoned;
            if (end == CallEnd::Failed)
                postReadFailure(generation);
            if (end != CallEnd::Done)
                break;
        }
        if (got > 0) {
            {
                const std::lock_guard<std::mutex> lock(m_inputMutex);
                m_input.append(call->buffer, static_cast<qsizetype>(got));
            }
            postReceived(generation);
            continue;
        }
        // Nothing had arrived: wait for a received character, looking at the stop event meanwhile.
        call->overlapped = OVERLAPPED{};
        call->overlapped.hEvent = event;
        ResetEvent(event);
        if (!WaitCommEvent(port, &call->events, &call->overlapped)) {
            if (GetLastError() != ERROR_IO_PENDING) {
                // No event wait on this port: look again after a short pause.
                WaitForSingleObject(stopEvent, kReadWaitMs / 10);
                continue;
            }
            DWORD ignored = 0;
            const CallEnd end = finishCall(port, stopEvent, *call, kReadWaitMs, ignored);
            abandoned = end == CallEnd::Abandoned;
            if (end == CallEnd::Stopped || abandoned)
                break;
        }
    }
    if (abandoned)
        return; // the call may still write into it; the port's close ends it
    CloseHandle(call->overlapped.hEvent);
    delete call;
}

void Win32SerialLink::postReceived(unsigned generation)
{
    // One call on its way at a time; it reveals and announces everything that has arrived by then.
    // The flag drops before the reveal, so bytes added after it get a call of their own; a call
    // whose bytes a read has already revealed announces nothing.
    if (m_receivedPosted.exchange(true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this, generation] {
            m_receivedPosted = false;
            if (generation == m_generation && revealArrived())
                notifyReceived();
        },
        Qt::QueuedConnection);
}

void Win32SerialLink::postReadFailure(unsigned generation)
{
    QMetaObject::invokeMethod(
        this,
        [this, generation] {
            if (generation == m_generation && isOpen())
                noteFailure(Failure::Reading);
        },
        Qt::QueuedConnection);
}

bool Win32SerialLink::startWrite(const QByteArray &command)
{
    m_writing = command;
    auto *overlapped = static_cast<OVERLAPPED *>(m_writeOverlapped);
    *overlapped = OVERLAPPED{};
    overlapped->hEvent = handleOf(m_writeEvent);
    ResetEvent(overlapped->hEvent);
    if (!WriteFile(handleOf(m_port), m_writing.constData(), static_cast<DWORD>(m_writing.size()), nullptr,
                   overlapped) &&
        GetLastError() != ERROR_IO_PENDING)
        return false;
    m_writePending = true;
    return true;
}

QueuedSerialLink::WriteState Win32SerialLink::writeState()
{
    if (!m_writePending)
        return WriteState::Done;
    auto *overlapped = static_cast<OVERLAPPED *>(m_writeOverlapped);
    DWORD written = 0;
    if (!GetOverlappedResult(handleOf(m_port), overlapped, &written, FALSE)) {
        if (GetLastError() == ERROR_IO_INCOMPLETE)
            return WriteState::Underway;
        m_writePending = false;
        return WriteState::Failed;
    }
    m_writePending = false;
    return written == static_cast<DWORD>(m_writing.size()) ? WriteState::Done : WriteState::Failed;
}

qint64 Win32SerialLink::unsentOutputBytes() const
{
    DWORD errors = 0;
    COMSTAT status{};
    if (!ClearCommError(handleOf(m_port), &errors, &status))
        return 0;
    return status.cbOutQue;
}

void Win32SerialLink::closeDevice()
{
    if (m_port == nullptr)
        return;
    ++m_generation;
    SetEvent(handleOf(m_stopEvent));
    if (m_reader.joinable())
        m_reader.join();
    bool writeEnded = true;
    if (m_writePending) {
        auto *overlapped = static_cast<OVERLAPPED *>(m_writeOverlapped);
        CancelIoEx(handleOf(m_port), overlapped);
        writeEnded = WaitForSingleObject(overlapped->hEvent, 1000) == WAIT_OBJECT_0;
        m_writePending = false;
    }
    CloseHandle(handleOf(std::exchange(m_port, nullptr)));
    CloseHandle(handleOf(std::exchange(m_stopEvent, nullptr)));
    if (writeEnded) {
        CloseHandle(handleOf(std::exchange(m_writeEvent, nullptr)));
        delete static_cast<OVERLAPPED *>(std::exchange(m_writeOverlapped, nullptr));
        m_writing.clear();
    } else {
        // A write that even its cancel did not end may still read its bytes and signal its
        // event: both are left to it.
        new QByteArray(std::exchange(m_writing, QByteArray()));
        m_writeEvent = nullptr;
        m_writeOverlapped = nullptr;
    }
    const std::lock_guard<std::mutex> lock(m_inputMutex);
    m_input.clear();
    m_visible = 0;
}

} // namespace tarvik::link
