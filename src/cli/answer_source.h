#pragma once
// The technician's answers to the calibration's questions: Enter on a terminal, or one line of
// standard input when that is a pipe or a file, so that a script can drive a calibration. Input is
// watched only while a question waits; otherwise a readable pipe would wake the event loop for
// nothing.

#include <QByteArray>
#include <QObject>
#include <QSocketNotifier>

#include <optional>

namespace tarvik::cli {

class AnswerSource : public QObject {
    Q_OBJECT
public:
    explicit AnswerSource(int fd, QObject *parent = nullptr);

    bool isTerminal() const { return m_terminal; }
    bool atEnd() const { return m_atEnd; }

    // Starts waiting for an answer. On a terminal what was typed before the question is dropped,
    // so an Enter pressed early does not answer a question not yet asked; a script's lines are
    // kept, since it may write all its answers at once.
    void startQuestion();
    // The next whole line, once there is one (also a last line without a line end at the end of
    // input); watching stops then.
    std::optional<QByteArray> takeAnswer();

signals:
    void inputChanged(); // a line arrived, or the input ended

private:
    void readAvailable();

    int m_fd;
    bool m_terminal;
    bool m_atEnd = false;
    QByteArray m_buffer;
    QSocketNotifier m_notifier;
};

} // namespace tarvik::cli
