#pragma once
// A file or folder chooser that hands on the path as typed and lets the caller's own checks judge
// it. Qt's own dialog asks "replace it?", "file not found" or "directory not found" itself, from a
// message box that runs an event loop inside the click; and the project's checks say more anyway.

#include <QFileDialog>
#include <QString>

namespace tarvik::assistant {

class PathDialog : public QFileDialog {
    Q_OBJECT
public:
    PathDialog(QWidget *parent, const QString &caption, const QString &directory, const QString &filter = {});

    void accept() override;

signals:
    // The path chosen or typed, whatever stands there; the dialog then closes.
    void chosen(const QString &path);
};

} // namespace tarvik::assistant
