// The report's tests render with fonts and a painter: a Qt Gui application, offscreen, as
// tarvik-cli runs one.

#include "report/report_application.h"

#include <gtest/gtest.h>

int main(int argc, char *argv[])
{
    const auto application = tarvik::report::CommandLineApplication(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
