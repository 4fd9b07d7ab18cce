// The assistant's window as a whole, offscreen with its embedded fonts: every page fits a 1366 x
// 768 laptop at 125 % beside the page list and the status bar; Ctrl+1 to Ctrl+7 show the pages and
// F1 asks for the section of the page shown; and closing the window in the middle of a calibration
// asks first, goes on when told no, and when told yes ends the run as a cancel does (weight mode
// back, nothing written) before the window closes.

#include "assistant/assistant_window.h"
#include "link/native_serial_link.h"
#include "page_bench.h"
#include "sim/pty_simulator.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace tarvik;
using namespace tarvik::assistant;
using tarvik::test::Named;

namespace {

// 1366 x 768 at 125 % in device-independent pixels, less a taskbar of 48 pixels and a title bar of 32.
constexpr QSize kLaptop{1366 * 4 / 5, (768 - 48 - 32) * 4 / 5};

const QStringList kAnchors{QStringLiteral("connect"), QStringLiteral("as-found"), QStringLiteral("parameters"),
                           QStringLiteral("calibrate"), QStringLiteral("verify"), QStringLiteral("record"),
                           QStringLiteral("restore")};

class AssistantWindowTest : public testing::Test {
protected:
    QTemporaryDir folder;
    link::NativeSerialLink serial;
    AssistantWindow window{serial, folder.filePath(QStringLiteral("records"))};
};

TEST_F(AssistantWindowTest, EveryPageFitsALaptopAt125Percent)
{
    window.show();
    ASSERT_EQ(window.pages().size(), static_cast<std::size_t>(kAnchors.size()));
    for (int index = 0; index < kAnchors.size(); ++index) {
        window.showPage(index);
        const QSize needs = window.minimumSizeHint().expandedTo(window.minimumSize());
        EXPECT_LE(needs.width(), kLaptop.width()) << kAnchors[index].toStdString();
        EXPECT_LE(needs.height(), kLaptop.height()) << kAnchors[index].toStdString();
    }
    EXPECT_LE(window.width(), kLaptop.width());
    EXPECT_LE(window.height(), kLaptop.height());
}

TEST_F(AssistantWindowTest, CtrlAndADigitShowAPageAndF1AsksForItsSection)
{
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QSignalSpy help(&window, &AssistantWindow::helpRequested);
    for (int index = 0; index < kAnchors.size(); ++index) {
        QTest::keyClick(&window, static_cast<Qt::Key>(Qt::Key_1 + index), Qt::ControlModifier);
        EXPECT_EQ(window.currentPage(), index);
        EXPECT_TRUE(window.windowTitle().startsWith(window.pages()[static_cast<std::size_t>(index)]->title()))
            << window.windowTitle().toStdString();
        QTest::keyClick(&window, Qt::Key_F1);
        ASSERT_EQ(help.size(), index + 1);
        EXPECT_EQ(help.back().at(0).toString(), kAnchors[index]);
    }
}

// The window's close, asked during a calibration waiting for the empty platform.
class ClosingDuringARun : public AssistantWindowTest {
protected:
    void SetUp() override
    {
        sim::SimulatorOptions options;
        options.log = [](const std::string &) {};
        simulator = std::make_unique<sim::PtySimulator>(options);
        simulator->start();
        const std::optional<QString> refused = window.workbench().connection().open(
            QString::fromStdString(simulator->devicePath()), settings::LineSettings{});
        ASSERT_FALSE(refused) << refused->toStdString();
        window.show();
        window.showPage(3);
        Page &calibrate = *window.pages()[3];
        QLineEdit *weight = Named<QLineEdit>(calibrate, QStringLiteral("Calibration weight"));
        ASSERT_TRUE(weight);
        weight->setText(QStringLiteral("2000"));
        test::Click(calibrate, QStringLiteral("Start"));
        // The controller is in ADC mode once the first question is asked.
        ASSERT_TRUE(QTest::qWaitFor([&] { return AdcModeAsked(); }, test::kRunDeadlineMs));
        ASSERT_TRUE(calibrate.busy());
    }

    bool AdcModeAsked() const
    {
        for (const sim::ReceivedCommand &command : simulator->history().commands) {
            if (command.kind == sim::ControllerCommand::AdcMode)
                return true;
        }
        return false;
    }

    bool WeightModeAfterAdc() const
    {
        bool adc = false;
        for (const sim::ReceivedCommand &command : simulator->history().commands) {
            adc = adc || command.kind == sim::ControllerCommand::AdcMode;
            if (adc && command.kind == sim::ControllerCommand::WeightMode)
                return true;
        }
        return false;
    }

    std::unique_ptr<sim::PtySimulator> simulator;
};

TEST_F(ClosingDuringARun, NoKeepsTheRunAndTheWindow)
{
    window.close();
    ASSERT_TRUE(test::Answer(window, QMessageBox::No));
    QCoreApplication::processEvents();
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.pages()[3]->busy());
    EXPECT_FALSE(WeightModeAfterAdc());
    window.pages()[3]->cancel();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window.pages()[3]->busy(); }, test::kRunDeadlineMs));
}

TEST_F(ClosingDuringARun, YesEndsTheRunWithCareThenCloses)
{
    window.close();
    ASSERT_TRUE(test::Answer(window, QMessageBox::Yes));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }, test::kRunDeadlineMs));
    EXPECT_TRUE(WeightModeAfterAdc()) << "the controller was left in ADC mode";
    EXPECT_FALSE(window.pages()[3]->busy());
    for (const sim::ReceivedCommand &command : simulator->history().commands) {
        EXPECT_NE(command.kind, sim::ControllerCommand::CalibrationFrame) << "a calibration was written";
        EXPECT_NE(command.kind, sim::ControllerCommand::ParametersFrame) << "parameters were written";
    }
}

} // namespace
