/*
 * Signals before the popup opens, so a directly connected slot can refill the list in time through
 * setPortNames.
 */
#include "app/port_combo_box.h"

void PortComboBox::setPortNames(const QStringList &names)
{
    const QString text = currentText();
    const QSignalBlocker blocker(this);
    clear();
    addItems(names);
    setEditText(text);
}

void PortComboBox::showPopup()
{
    emit aboutToShowPopup();
    QComboBox::showPopup();
}
