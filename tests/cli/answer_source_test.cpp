// Answers from standard input when it is a pipe: one line per question, lines written ahead kept,
// a last line without its end taken, the end of input told apart from an empty answer.

#include "cli/platform/answer_source.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <unistd.h>

#include <gtest/gtest.h>

using namespace tarvik::cli;

namespace {

struct Pipe {
    Pipe() { EXPECT_EQ(::pipe(fds), 0); }
    ~Pipe()
    {
        ::close(fds[0]);
        if (fds[1] >= 0)
            ::close(fds[1]);
    }
    void write(const char *text)
    {
        ASSERT_EQ(::write(fds[1], text, strlen(text)), static_cast<ssize_t>(strlen(text)));
    }
    void closeWriter()
    {
        ::close(fds[1]);
        fds[1] = -1;
    }
    int fds[2] = {-1, -1};
};

std::optional<QByteArray> Answer(AnswerSource &source)
{
    source.startQuestion();
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 2000) {
        if (auto answer = source.takeAnswer())
            return answer;
        if (source.atEnd())
            return std::nullopt;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    ADD_FAILURE() << "no answer";
    return std::nullopt;
}

TEST(AnswerSource, TakesOneLinePerQuestionAndKeepsTheRest)
{
    Pipe pipe;
    AnswerSource source(pipe.fds[0]);
    EXPECT_FALSE(source.isTerminal());
    pipe.write("\r\nyes\nlast");
    pipe.closeWriter();
    EXPECT_EQ(Answer(source), QByteArray()) << "CR LF from a Windows script is one empty answer";
    EXPECT_EQ(Answer(source), QByteArray("yes"));
    EXPECT_EQ(Answer(source), QByteArray("last"));
    EXPECT_EQ(Answer(source), std::nullopt);
    EXPECT_TRUE(source.atEnd());
}

TEST(AnswerSource, WaitsForALineWrittenLater)
{
    Pipe pipe;
    AnswerSource source(pipe.fds[0]);
    source.startQuestion();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(source.takeAnswer(), std::nullopt);
    pipe.write("go\n");
    EXPECT_EQ(Answer(source), QByteArray("go"));
}

} // namespace
