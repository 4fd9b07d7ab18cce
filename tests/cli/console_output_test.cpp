// The live line of "watch": rewritten in place on a terminal, one line per update anywhere else,
// and never left unfinished before other output.

#include "console_output.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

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

} // namespace
