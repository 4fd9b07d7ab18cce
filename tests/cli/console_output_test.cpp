// The live line of "watch": rewritten in place on a terminal, one line per update anywhere else,
// and never left unfinished before other output.

#include "cli/console_output.h"
#include "cli/exit_status.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

using namespace tarvik::cli;

namespace {

std::string Written(std::FILE *file)
{
    std::fflush(file);
    std::rewind(file);
    std::string text;
    for (int c; (c = std::fgetc(file)) != EOF;)
        text += static_cast<char>(c);
    return text;
}

TEST(ConsoleOutput, RewritesTheLiveLineOnATerminal)
{
    std::FILE *out = std::tmpfile();
    std::FILE *err = std::tmpfile();
    {
        ConsoleOutput console(out, err, true);
        console.live(QStringLiteral("ADC 18000 moving"));
        console.live(QStringLiteral("ADC 8000 stable"));
        console.error(QStringLiteral("lost")); // ends the live line first
        console.live(QStringLiteral("ADC 1"));
        console.endLive();
        console.endLive(); // a second end adds nothing
        console.line(QStringLiteral("done"));
    }
    EXPECT_EQ(Written(out), "\rADC 18000 moving\x1b[K\rADC 8000 stable\x1b[K\n\rADC 1\x1b[K\ndone\n");
    EXPECT_EQ(Written(err), "tarvik-cli: lost\n");
    std::fclose(out);
    std::fclose(err);
}

TEST(ConsoleOutput, WritesPlainLinesElsewhere)
{
    std::FILE *out = std::tmpfile();
    std::FILE *err = std::tmpfile();
    {
        ConsoleOutput console(out, err, false);
        console.live(QStringLiteral("ADC 18000 moving"));
        console.live(QStringLiteral("ADC 8000 stable"));
        console.endLive();
        console.line(QStringLiteral("done"));
    }
    EXPECT_EQ(Written(out), "ADC 18000 moving\nADC 8000 stable\ndone\n");
    std::fclose(out);
    std::fclose(err);
}

std::FILE *PipeWithoutReader()
{
    int ends[2];
    if (::pipe(ends) != 0)
        return nullptr;
    ::close(ends[0]);
    return ::fdopen(ends[1], "w");
}

TEST(ConsoleOutput, AnOutputThatCannotBeWrittenEndsTheCommand)
{
    // A pipe whose reader has gone (| head) and a full disk, for a plain line and a live line on a
    // terminal: each ends with status 141, and the message still reaches standard error.
    IgnoreBrokenPipeSignal();
    struct Case {
        std::FILE *(*open)();
        bool terminal;
        const char *cause;
    };
    const Case cases[] = {
        {PipeWithoutReader, false, "Broken pipe"},
        {PipeWithoutReader, true, "Broken pipe"},
        {[] { return std::fopen("/dev/full", "w"); }, false, "No space left on device"},
    };
    for (const Case &c : cases) {
        std::FILE *out = c.open();
        ASSERT_NE(out, nullptr);
        std::FILE *err = std::tmpfile();
        ConsoleOutput console(out, err, c.terminal);
        try {
            console.live(QStringLiteral("ADC 1"));
            ADD_FAILURE() << "the write was taken";
        } catch (const CommandFailure &failure) {
            EXPECT_EQ(failure.status(), ExitStatus::OutputFailed);
            EXPECT_EQ(std::string(failure.what()),
                      std::string("cannot write to standard output: ") + c.cause);
        }
        console.error(QStringLiteral("stopped")); // ends the live line, which fails again, quietly
        EXPECT_EQ(Written(err), "tarvik-cli: stopped\n");
        std::fclose(out);
        std::fclose(err);
    }
}

} // namespace
