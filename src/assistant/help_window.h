#pragma once
// The technician's guide, compiled into the program so F1 works on a machine without network or
// installed documents: a window of its own, opened at the section of the page that asked.
//
// The guide is Markdown (docs/guide/guide.md) with its screenshots beside it, under ":/guide/".
// Markdown gives its headings no anchors, so each heading is named here as GitHub names it
// ("As found" is "as-found"): a page's help anchor, a link of the guide's own and the same link on
// the web all land on the same heading. A screenshot the build did not have is left out, not shown
// as a broken image, and a wide one is shown narrower.

#include <QString>
#include <QStringList>
#include <QTextBrowser>

#include <functional>

namespace tarvik::assistant {

// "As found" -> "as-found": lower case, each space a hyphen, every other character that is not a
// letter, a digit, '-' or '_' dropped.
QString HeadingAnchor(const QString &heading);

// The Markdown without the images (`![text](file)`) whose file `exists` does not find; a line that
// held nothing but such images goes whole.
QString WithoutMissingImages(const QString &markdown, const std::function<bool(const QString &)> &exists);

class HelpWindow : public QTextBrowser {
    Q_OBJECT
public:
    // Where the guide and its screenshots are in the program's resources.
    static constexpr const char *kFolder = ":/guide";
    static constexpr const char *kGuide = ":/guide/guide.md";
    // Screenshots wider than this (device-independent pixels) are scaled down to it.
    static constexpr int kMaximumImageWidth = 640;

    explicit HelpWindow(QWidget *parent = nullptr);
    // Shows the guide at that section ("connect", "calibrate" ...; empty or unknown: the top) and
    // raises it.
    void showAt(const QString &anchor);
    // The anchors of the guide's headings, in their order.
    QStringList anchors() const;

private:
    void nameHeadings();
    void fitImages();
};

} // namespace tarvik::assistant
