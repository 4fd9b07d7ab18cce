#pragma once
// The port drop-down: its list is refreshed each time it opens, so ports plugged in since the
// window appeared are offered.

#include <QComboBox>

class PortComboBox : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;

    // Replaces the list and keeps the text the user has in the box.
    void setPortNames(const QStringList &names);

    void showPopup() override;

signals:
    void aboutToShowPopup();
};
