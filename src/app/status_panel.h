#pragma once
// A fixed-width panel of the status bar. It keeps its whole text; when that does not fit, it shows
// the text with the middle of its first part shortened to an ellipsis, so that the ending (the
// port's state word) always shows, and offers the whole text as its tooltip.

#include <QLabel>
#include <QString>

class QEvent;
class QResizeEvent;

namespace tarvik::app {

class StatusPanel : public QLabel {
    Q_OBJECT
public:
    explicit StatusPanel(QWidget *parent = nullptr);

    // keptEnding: how many characters at the end are never shortened; 0 shows the text as it is,
    // cut at the panel's edge. The text it shows already changes nothing and repaints nothing; a
    // panel on screen keeps its size, so that a new text repaints this panel alone.
    void setPanelText(const QString &text, qsizetype keptEnding = 0);
    // The whole text, shortened or not.
    QString panelText() const { return m_text; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void showFitted();
    void showToolTip(const QString &tip);

    QString m_text;
    qsizetype m_keptEnding = 0;
};

} // namespace tarvik::app
