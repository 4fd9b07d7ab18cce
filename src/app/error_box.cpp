/*
 * Shows the program's messages in modal boxes: both public functions end in ShowBox, and only
 * error texts pass through ErrorBoxText first.
 */
#include "app/error_box.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace tarvik::app {

QString ApplicationTitle()
{
    return QCoreApplication::applicationName();
}

QString ErrorBoxText(const QString &message)
{
    // The empty test comes first because back() needs at least one character. "Port busy" becomes
    // "Port busy.", while "Failed!" stays, as "!" sorts before ".".
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

namespace {

void ShowBox(QWidget *parent, QMessageBox::Icon icon, const QString &text)
{
    QMessageBox box(icon, ApplicationTitle(), text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace

void ShowErrorBox(QWidget *parent, const QString &message)
{
    ShowBox(parent, QMessageBox::Critical, ErrorBoxText(message));
}

void ShowMessageBox(QWidget *parent, const QString &message)
{
    ShowBox(parent, QMessageBox::NoIcon, message);
}

} // namespace tarvik::app
