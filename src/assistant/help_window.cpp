/*
 * Shows the built-in Markdown guide in a text browser that can open at a given heading. The text
 * is first rid of images whose files are absent, then turned into a document, and only then are
 * headings given anchors and wide images shrunk, since both work on the finished document.
 * showAt() relies on those anchors and goes to the top when it has no match.
 */
#include "assistant/help_window.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QKeySequence>
#include <QRegularExpression>
#include <QScrollBar>
#include <QShortcut>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>

#include <vector>

namespace tarvik::assistant {

// Builds a link name from a heading: letters, digits, "-" and "_" stay, a space becomes "-", and
// other characters are dropped. "Step 2: Connect & read" gives "step-2-connect--read", with two
// dashes because the spaces on both sides of the "&" remain.
QString HeadingAnchor(const QString &heading)
{
    QString anchor;
    for (const QChar c : heading.trimmed().toLower()) {
        if (c.isLetterOrNumber() || c == u'-' || c == u'_')
            anchor += c;
        else if (c == u' ')
            anchor += u'-';
    }
    return anchor;
}

QString WithoutMissingImages(const QString &markdown, const std::function<bool(const QString &)> &exists)
{
    // ![text](file) or ![text](file "title")
    static const QRegularExpression image(QStringLiteral(R"(!\[[^\]]*\]\(\s*([^)\s]+)(?:\s+"[^"]*")?\s*\))"));
    QStringList kept;
    for (const QString &line : markdown.split(u'\n')) {
        QString shown = line;
        bool dropped = false;
        // Matches are sought in the untouched line while the copy is edited, so a removal cannot
        // shift the matches still to come.
        for (auto match = image.globalMatch(line); match.hasNext();) {
            const QRegularExpressionMatch found = match.next();
            if (!exists(found.captured(1))) {
                shown.replace(found.captured(0), QString());
                dropped = true;
            }
        }
        // A line that held only missing images is left out whole, as an empty one in its place
        // could split a paragraph. Lines that were blank from the start are kept, because Markdown
        // needs them between paragraphs.
        if (dropped && shown.trimmed().isEmpty())
            continue;
        kept << shown;
    }
    return kept.join(u'\n');
}

HelpWindow::HelpWindow(QWidget *parent) : QTextBrowser(parent)
{
    setWindowTitle(tr("Tarvik assistant guide"));
    resize(760, 640);
    setOpenExternalLinks(true);
    // The screenshots' names in the guide are relative to the guide itself.
    setSearchPaths({QLatin1String(kFolder)});
    auto *close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(close, &QShortcut::activated, this, &QWidget::close);

    QFile guide{QLatin1String(kGuide)};
    if (!guide.open(QIODevice::ReadOnly)) {
        // Plain text has no headings, so a later showAt() simply shows the top.
        setPlainText(tr("The guide is not built into this program."));
        return;
    }
    const QString folder = QLatin1String(kFolder) + u'/';
    // Checks the same folder that the browser searches for images, so what is kept here can be
    // found when shown.
    setMarkdown(WithoutMissingImages(QString::fromUtf8(guide.readAll()),
                                     [&folder](const QString &file) { return QFileInfo::exists(folder + file); }));
    nameHeadings();
    fitImages();
}

void HelpWindow::showAt(const QString &anchor)
{
    // Shown first: the guide is laid out at the window's width only then, and the heading's place
    // depends on it.
    show();
    raise();
    activateWindow();
    // An unknown anchor goes to the top, so the window does not stay where an earlier call had
    // scrolled it.
    if (!anchor.isEmpty() && anchors().contains(anchor))
        scrollToAnchor(anchor);
    else
        verticalScrollBar()->setValue(0);
}

QStringList HelpWindow::anchors() const
{
    QStringList names;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        // The name was set over the whole heading, so its first fragment is enough. A heading with
        // no fragment is skipped, as there is nothing to read a name from.
        if (block.blockFormat().headingLevel() > 0 && block.begin() != block.end())
            names << block.begin().fragment().charFormat().anchorNames();
    }
    return names;
}

// Each heading becomes an anchor of its own name; a name already taken gets "-1", "-2" ... as on
// GitHub.
void HelpWindow::nameHeadings()
{
    QStringList taken;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        // A block's length counts its separator, so an empty heading has length 1.
        if (block.blockFormat().headingLevel() == 0 || block.length() <= 1)
            continue;
        const QString base = HeadingAnchor(block.text());
        QString name = base;
        // Tries numbers until one is free, which also covers names that other headings produce:
        // after "Settings" and "Settings 1", a second "Settings" finds settings-1 taken and
        // becomes settings-2.
        for (int n = 1; taken.contains(name); ++n)
            name = base + u'-' + QString::number(n);
        taken << name;
        QTextCursor cursor(block);
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        QTextCharFormat named;
        named.setAnchor(true);
        named.setAnchorNames({name});
        // Merged, not set, so the heading keeps its own font and gains only the anchor.
        cursor.mergeCharFormat(named);
    }
}

void HelpWindow::fitImages()
{
    struct Image {
        int position = 0;
        int length = 0;
        QTextImageFormat format;
    };
    // Collected first and changed afterwards, since a format change can rearrange the fragments
    // being walked. The positions stay valid because only formats change, not text.
    std::vector<Image> wide;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.charFormat().isImageFormat())
                continue;
            QTextImageFormat format = fragment.charFormat().toImageFormat();
            const QSize size = QImageReader(QLatin1String(kFolder) + u'/' + format.name()).size();
            // An image that cannot be read has an invalid size with width -1, so it is passed over
            // here and never reaches the division below.
            if (size.width() <= kMaximumImageWidth)
                continue;
            format.setWidth(kMaximumImageWidth);
            // Keeps the proportions, in floating point so nothing is cut off early: with a maximum
            // of 700, an image of 1400 by 900 would become 700 by 450.
            format.setHeight(static_cast<double>(size.height()) * kMaximumImageWidth / size.width());
            wide.push_back({fragment.position(), fragment.length(), format});
        }
    }
    for (const Image &image : wide) {
        QTextCursor cursor(document());
        cursor.setPosition(image.position);
        cursor.setPosition(image.position + image.length, QTextCursor::KeepAnchor);
        // Replaces the format outright, which is harmless because the new one was copied from the
        // image's own and still holds its name.
        cursor.setCharFormat(image.format);
    }
}

} // namespace tarvik::assistant
