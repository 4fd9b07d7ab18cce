#pragma once
// The technician's answers to the calibration's questions: Enter on a terminal, or one line of
// standard input when that is a pipe or a file, so that a script can drive a calibration. Input is
// watched only while a question waits; otherwise a readable pipe would wake the event loop for
// nothing. How the input is read is the platform's part (answer_source_platform.h):
//   POSIX: a socket notifier on the descriptor, a terminal's typed-ahead input flushed;
//   Windows: a thread of its own reads the console or the pipe, one read per request, and hands
//            what it read to this object's thread.

#include <QByteArray>
#include <QObject>

#include <memory>
#include <optional>

namespace tarvik::cli {

class AnswerSource : public QObject {
    Q_OBJECT
public:
    // fd: a C runtime descriptor, 0 for standard input.
    explicit AnswerSource(int fd, QObject *parent = nullptr);
    ~AnswerSource() override;

    bool isTerminal() const;
    bool atEnd() const { return m_atEnd; }

    // Starts waiting for an answer. On a terminal what was typed before the question is dropped,
    // so an Enter pressed early does not answer a question not yet asked; a script's lines are
    // kept, since it may write all its answers at once.
    void startQuestion();
    // The next whole line, once there is one (also a last line without a line end at the end of
    // input), without its CR LF or LF; watching stops then.
    std::optional<QByteArray> takeAnswer();

    class Platform;

signals:
    void inputChanged(); // a line arrived, or the input ended

private:
    // From the platform part, on this object's thread.
    void received(const QByteArray &chunk);
    void ended();

    bool m_atEnd = false;
    QByteArray m_buffer;
    std::unique_ptr<Platform> m_platform;
};

} // namespace tarvik::cli
