#pragma once
// The names screen readers (and the tests) know the controls by. The static Qt of the Windows build
// has no accessibility (Debian's source leaves out its Windows parts), so there they are left out.

#include <QString>
#include <QWidget>

namespace tarvik::assistant {

inline void SetAccessibleName(QWidget *widget, const QString &name)
{
#if QT_CONFIG(accessibility)
    widget->setAccessibleName(name);
#else
    widget->setProperty("accessibleName", name);
#endif
}

inline void SetAccessibleDescription(QWidget *widget, const QString &description)
{
#if QT_CONFIG(accessibility)
    widget->setAccessibleDescription(description);
#else
    widget->setProperty("accessibleDescription", description);
#endif
}

} // namespace tarvik::assistant
