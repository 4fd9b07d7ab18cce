#pragma once
// The platform's part of AnswerSource: whether the input is a terminal, dropping what was typed
// ahead on one, and reading while watched. answer_source_posix.cpp or answer_source_win32.cpp,
// whichever CMake builds, defines create().

#include "cli/platform/answer_source.h"

#include <memory>

namespace tarvik::cli {

class AnswerSource::Platform {
public:
    static std::unique_ptr<Platform> create(AnswerSource &source, int fd);
    virtual ~Platform() = default;

    virtual bool isTerminal() const = 0;
    virtual void dropTypedAhead() = 0;
    // While watching, each read is told with received() or ended(); after ended() nothing more.
    virtual void setWatching(bool watching) = 0;

protected:
    explicit Platform(AnswerSource &source) : m_source(source) {}

    // Call on the source's thread.
    void received(const QByteArray &chunk) { m_source.received(chunk); }
    void ended() { m_source.ended(); }

private:
    AnswerSource &m_source;
};

} // namespace tarvik::cli
