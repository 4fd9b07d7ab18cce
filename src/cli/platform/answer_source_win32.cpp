#include "cli/platform/answer_source_platform.h"

#include <QMetaObject>
#include <QString>

#include <windows.h>

#include <io.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace tarvik::cli {

namespace {

// What one read found: bytes, nothing (a console read that Ctrl+C cut short), or the end.
struct Chunk {
    QByteArray bytes;
    bool end = false;
};

Chunk ReadConsoleLine(HANDLE input)
{
    wchar_t text[1024];
    DWORD got = 0;
    if (!ReadConsoleW(input, text, static_cast<DWORD>(std::size(text)), &got, nullptr))
        return {{}, GetLastError() != ERROR_OPERATION_ABORTED};
    // Ctrl+Z at the start of a line ends console input, as the C runtime has it.
    if (got > 0 && text[0] == L'\x1a')
        return {{}, true};
    return {QString::fromWCharArray(text, static_cast<qsizetype>(got)).toUtf8(), false};
}

Chunk ReadBytes(HANDLE input)
{
    char bytes[4096];
    DWORD got = 0;
    // A pipe whose writer has gone fails with ERROR_BROKEN_PIPE; a file at its end reads 0 bytes.
    if (!ReadFile(input, bytes, sizeof bytes, &got, nullptr) || got == 0)
        return {{}, true};
    return {QByteArray(bytes, static_cast<qsizetype>(got)), false};
}

// Between the source's thread and the reading thread. The reading thread may stay blocked in a
// read after the source has gone (nobody can cancel a console read everywhere), so it shares this
// and not the source; the process ends it when it ends.
struct ReadRequests {
    std::mutex mutex;
    std::condition_variable wake;
    bool asked = false;
    bool closed = false;
};

// Standard input read by a thread of its own, one read per request, so the event loop keeps
// polling the port meanwhile. A console is read as text in line mode, so a read returns with
// the Enter that answers; a pipe or a file as bytes.
class ThreadAnswers final : public AnswerSource::Platform {
public:
    ThreadAnswers(AnswerSource &source, int fd)
        : Platform(source), m_input(reinterpret_cast<HANDLE>(_get_osfhandle(fd))),
          m_requests(std::make_shared<ReadRequests>())
    {
        DWORD mode = 0;
        m_console = m_input != INVALID_HANDLE_VALUE && GetConsoleMode(m_input, &mode);
    }

    ~ThreadAnswers() override
    {
        const std::lock_guard<std::mutex> lock(m_requests->mutex);
        m_requests->closed = true;
        m_requests->wake.notify_all();
    }

    bool isTerminal() const override { return m_console; }
    void dropTypedAhead() override { FlushConsoleInputBuffer(m_input); }

    void setWatching(bool watching) override
    {
        m_watching = watching;
        if (watching && !m_readAsked)
            askRead();
    }

private:
    void askRead()
    {
        if (!m_readerStarted)
            startReader();
        m_readAsked = true;
        const std::lock_guard<std::mutex> lock(m_requests->mutex);
        m_requests->asked = true;
        m_requests->wake.notify_all();
    }

    void startReader()
    {
        m_readerStarted = true;
        std::thread([requests = m_requests, input = m_input, console = m_console, this] {
            for (;;) {
                {
                    std::unique_lock<std::mutex> lock(requests->mutex);
                    requests->wake.wait(lock, [&] { return requests->asked || requests->closed; });
                    if (requests->closed)
                        return;
                    requests->asked = false;
                }
                Chunk chunk = console ? ReadConsoleLine(input) : ReadBytes(input);
                const std::lock_guard<std::mutex> lock(requests->mutex);
                if (requests->closed)
                    return;
                // Posted while this object is known to exist; a call left when it goes is dropped
                // with the context.
                QMetaObject::invokeMethod(
                    &m_context, [this, chunk = std::move(chunk)] { deliver(chunk); }, Qt::QueuedConnection);
            }
        }).detach();
    }

    void deliver(const Chunk &chunk)
    {
        m_readAsked = false;
        if (chunk.end) {
            ended();
            return;
        }
        if (!chunk.bytes.isEmpty())
            received(chunk.bytes);
        // A line has come, so the question has its answer; reading on would take input typed
        // before the next question.
        if (m_watching && !chunk.bytes.contains('\n'))
            askRead();
    }

    HANDLE m_input;
    bool m_console = false;
    bool m_watching = false;
    bool m_readAsked = false;
    bool m_readerStarted = false;
    std::shared_ptr<ReadRequests> m_requests;
    // Receives the reading thread's calls on this object's thread.
    QObject m_context;
};

} // namespace

std::unique_ptr<AnswerSource::Platform> AnswerSource::Platform::create(AnswerSource &source, int fd)
{
    return std::make_unique<ThreadAnswers>(source, fd);
}

} // namespace tarvik::cli
