#pragma once
// The one box in which every error that ends a handler is shown.

#include <QString>

class QWidget;

namespace tarvik::app {

// The application title, used as the caption of every box.
QString ApplicationTitle();

// The message with a full stop added when its last character sorts after "." (a letter or a
// digit gets one; ")", "'", "!" or "." do not).
QString ErrorBoxText(const QString &message);

// Modal, critical icon, one OK button; the text is shown as plain text whatever it contains.
void ShowErrorBox(QWidget *parent, const QString &message);

// Modal, no icon, one OK button.
void ShowMessageBox(QWidget *parent, const QString &message);

} // namespace tarvik::app
