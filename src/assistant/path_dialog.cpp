#include "assistant/path_dialog.h"

#include <QFileInfo>
#include <QStringList>

namespace tarvik::assistant {

PathDialog::PathDialog(QWidget *parent, const QString &caption, const QString &directory, const QString &filter)
    : QFileDialog(parent, caption, directory, filter)
{
    setOption(QFileDialog::DontConfirmOverwrite);
    setAttribute(Qt::WA_DeleteOnClose);
}

void PathDialog::accept()
{
    const QStringList files = selectedFiles();
    if (files.isEmpty() || files.front().isEmpty())
        return;
    // A folder picked where a file is asked for is opened, as the dialog itself does.
    if (fileMode() != QFileDialog::Directory && QFileInfo(files.front()).isDir()) {
        setDirectory(files.front());
        return;
    }
    // QFileDialog::accept would look at what stands at the path first, in a box of its own.
    QDialog::accept();
    emit chosen(files.front());
}

} // namespace tarvik::assistant
