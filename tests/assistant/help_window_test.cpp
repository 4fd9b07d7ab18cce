// The technician's guide as the program carries it: every page's section is there once, the guide
// opens at it (what stands at the top of the window is that heading), its own links land, and it
// shows no screenshot the build did not have.

#include "assistant/help_window.h"

#include <QFile>
#include <QImageReader>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using tarvik::assistant::HeadingAnchor;
using tarvik::assistant::HelpWindow;
using tarvik::assistant::WithoutMissingImages;

namespace {

// The help anchors of the assistant's pages, in the order the window lists them.
const std::vector<QString> kPageAnchors = {"connect", "as-found", "parameters", "calibrate",
                                           "verify",  "record",   "restore"};

std::optional<QTextBlock> HeadingOf(const HelpWindow &window, const QString &anchor)
{
    for (QTextBlock block = window.document()->begin(); block.isValid(); block = block.next()) {
        if (block.blockFormat().headingLevel() > 0 && block.begin() != block.end() &&
            block.begin().fragment().charFormat().anchorNames().contains(anchor))
            return block;
    }
    return std::nullopt;
}

// The block shown on the window's first line.
QTextBlock TopBlock(const HelpWindow &window)
{
    return window.cursorForPosition(QPoint(window.viewport()->width() / 2, 2)).block();
}

// Whether the heading stands at the top of the window, or, for a section too near the end to
// scroll that far, the guide is scrolled to its end and the heading is in sight.
::testing::AssertionResult ShownAtTop(const HelpWindow &window, const QString &anchor)
{
    const std::optional<QTextBlock> heading = HeadingOf(window, anchor);
    if (!heading)
        return ::testing::AssertionFailure() << "no heading is named " << anchor.toStdString();
    if (TopBlock(window) == *heading)
        return ::testing::AssertionSuccess();
    const QScrollBar *bar = window.verticalScrollBar();
    const QRect at = window.cursorRect(QTextCursor(*heading));
    if (bar->value() == bar->maximum() && window.viewport()->rect().contains(at))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the window shows \"" << TopBlock(window).text().toStdString()
                                         << "\" at its top, not the heading \"" << heading->text().toStdString()
                                         << "\" (scrolled to " << bar->value() << " of " << bar->maximum() << ")";
}

} // namespace

TEST(HelpWindow, CarriesTheGuideWithOneSectionForEveryPage)
{
    ASSERT_TRUE(QFile::exists(QLatin1String(HelpWindow::kGuide)));
    const HelpWindow window;
    const QStringList anchors = window.anchors();
    for (const QString &page : kPageAnchors)
        EXPECT_EQ(anchors.count(page), 1) << page.toStdString() << " among " << anchors.join(' ').toStdString();
}

TEST(HelpWindow, EveryLinkOfTheGuideNamesOneOfItsHeadings)
{
    const HelpWindow window;
    const QStringList anchors = window.anchors();
    int links = 0;
    for (QTextBlock block = window.document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QString href = it.fragment().charFormat().anchorHref();
            if (!href.startsWith(u'#'))
                continue;
            ++links;
            EXPECT_TRUE(anchors.contains(href.mid(1))) << "the link \"" << it.fragment().text().toStdString()
                                                       << "\" goes to " << href.toStdString();
        }
    }
    // The contents at the top links every page.
    EXPECT_GE(links, static_cast<int>(kPageAnchors.size()));
}

class ShowAt : public ::testing::TestWithParam<QString> {};

TEST_P(ShowAt, ScrollsToThePagesSection)
{
    HelpWindow window;
    window.showAt(GetParam());
    ASSERT_TRUE(window.isVisible());
    EXPECT_TRUE(ShownAtTop(window, GetParam()));
}

INSTANTIATE_TEST_SUITE_P(EveryPage, ShowAt, ::testing::ValuesIn(kPageAnchors),
                         [](const ::testing::TestParamInfo<QString> &info) {
                             return QString(info.param).remove(u'-').toStdString();
                         });

TEST(HelpWindow, ShowAtVerifyScrollsDownToItAndBackUpForTheTop)
{
    HelpWindow window;
    window.showAt(QStringLiteral("verify"));
    const QScrollBar *bar = window.verticalScrollBar();
    EXPECT_GT(bar->value(), 0);
    EXPECT_EQ(TopBlock(window), *HeadingOf(window, QStringLiteral("verify")));

    // Asked again for no section, or for one the guide does not have: the top, not where it was.
    window.showAt(QString());
    EXPECT_EQ(bar->value(), 0);
    window.showAt(QStringLiteral("verify"));
    window.showAt(QStringLiteral("no-such-page"));
    EXPECT_EQ(bar->value(), 0);
}

TEST(HelpWindow, AClickOnTheContentsOpensThatSection)
{
    HelpWindow window;
    window.showAt(QString());
    std::optional<QRect> link;
    for (QTextBlock block = window.document()->begin(); block.isValid() && !link; block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().anchorHref() == QLatin1String("#calibrate")) {
                QTextCursor cursor(window.document());
                cursor.setPosition(it.fragment().position() + 1);
                link = window.cursorRect(cursor);
                break;
            }
        }
    }
    ASSERT_TRUE(link) << "the guide has no link to #calibrate";
    ASSERT_TRUE(window.viewport()->rect().contains(link->center())) << "the link is not in sight at the top";
    QTest::mouseClick(window.viewport(), Qt::LeftButton, {}, link->center());
    EXPECT_TRUE(ShownAtTop(window, QStringLiteral("calibrate")));
}

TEST(HelpWindow, ShowsOnlyScreenshotsItCarriesNoWiderThanItsLimit)
{
    const HelpWindow window;
    for (QTextBlock block = window.document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (!it.fragment().charFormat().isImageFormat())
                continue;
            const QTextImageFormat image = it.fragment().charFormat().toImageFormat();
            const QString file = QLatin1String(HelpWindow::kFolder) + u'/' + image.name();
            EXPECT_TRUE(QImageReader(file).canRead()) << file.toStdString() << " is shown but cannot be read";
            const double width = image.width() > 0 ? image.width() : QImageReader(file).size().width();
            EXPECT_LE(width, HelpWindow::kMaximumImageWidth) << file.toStdString();
        }
    }
}

TEST(HelpWindow, HeadingAnchorsAreNamedAsOnGitHub)
{
    const std::vector<std::pair<QString, QString>> cases = {
        {"Verify", "verify"},
        {"As found", "as-found"},
        {"When something goes wrong", "when-something-goes-wrong"},
        {"  Stable readings ", "stable-readings"},
        {"Step 1: zero (ADC), then span", "step-1-zero-adc-then-span"},
        {"Tare_and-zero", "tare_and-zero"},
        {"Prüfung", "prüfung"},
    };
    for (const auto &[heading, anchor] : cases)
        EXPECT_EQ(HeadingAnchor(heading), anchor) << heading.toStdString();
}

TEST(HelpWindow, LeavesOutTheImagesItDoesNotHave)
{
    const auto have = [](const QString &file) { return file == QLatin1String("connect.png"); };
    const std::vector<std::pair<QString, QString>> cases = {
        // A screenshot alone on its line goes with its line; one the build had stays.
        {"## Verify\n\n![The Verify page](verify.png)\n\nText.", "## Verify\n\n\nText."},
        {"![The Connect page](connect.png)", "![The Connect page](connect.png)"},
        // Within a line only the image goes, with or without its title.
        {"See ![it](verify.png \"Verify\") here.", "See  here."},
        {"![a](connect.png) ![b](record.png)", "![a](connect.png) "},
        {"Text without images.", "Text without images."},
    };
    for (const auto &[markdown, shown] : cases)
        EXPECT_EQ(WithoutMissingImages(markdown, have), shown) << markdown.toStdString();
}
