#pragma once
// A page of the assistant against tarvik-sim over a pseudo-terminal, through the real serial link
// and Connection, as the window holds them; and what a technician does in the page's file dialogs
// and questions, done on the real dialogs. The simulator's helpers and tarvik-cli's runs are the
// command line's tests' own (cli_run.h).

#include "../cli/cli_run.h"
#include "assistant/connection.h"
#include "assistant/workbench.h"
#include "link/native_serial_link.h"
#include "sim/pty_simulator.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvik::test {

// Long enough for a run of a few requests on a loaded machine; a wait ends as soon as it holds.
constexpr int kRunDeadlineMs = 15000;

struct PageBench {
    explicit PageBench(sim::SimulatorOptions options = Quiet()) : simulator(std::move(options))
    {
        // The dialogs the tests fill in are Qt's own, the same on every platform.
        QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
        simulator.start();
    }

    // Opens the simulator's port (or `port`, a link to it) at 9600 baud.
    void connect(const QString &port = {})
    {
        settings::LineSettings line;
        line.baudRate = 9600;
        const std::optional<QString> error =
            connection.open(port.isEmpty() ? QString::fromStdString(simulator.devicePath()) : port, line);
        ASSERT_FALSE(error) << error->toStdString();
    }

    QString path(const QString &name) const { return folder.filePath(name); }

    sim::PtySimulator simulator;
    link::NativeSerialLink serial;
    assistant::Connection connection{serial};
    QTemporaryDir folder;
    assistant::Workbench workbench{connection, folder.filePath(QStringLiteral("records"))};
};

template <typename T> T *Named(QWidget &page, const QString &accessibleName)
{
    for (T *widget : page.findChildren<T *>()) {
        if (widget->accessibleName() == accessibleName)
            return widget;
    }
    ADD_FAILURE() << "no widget named " << accessibleName.toStdString();
    return nullptr;
}

inline QString Text(QWidget &page, const QString &accessibleName)
{
    const QLabel *label = Named<QLabel>(page, accessibleName);
    return label ? label->text() : QString();
}

// The button whose text, without its mnemonic, starts with `text`.
inline QAbstractButton *Button(QWidget &page, const QString &text)
{
    for (QAbstractButton *button : page.findChildren<QAbstractButton *>()) {
        if (button->text().remove(QLatin1Char('&')).startsWith(text))
            return button;
    }
    ADD_FAILURE() << "no button " << text.toStdString();
    return nullptr;
}

inline void Click(QWidget &page, const QString &text)
{
    if (QAbstractButton *button = Button(page, text))
        QTest::mouseClick(button, Qt::LeftButton);
}

template <typename T> T *Shown(QWidget &page)
{
    T *found = nullptr;
    (void)QTest::qWaitFor(
        [&] {
            for (T *widget : page.findChildren<T *>()) {
                if (widget->isVisible())
                    found = widget;
            }
            return found != nullptr;
        },
        5000);
    return found;
}

// The page's file dialog, open, given `path` as the technician types it and accepted.
inline bool ChooseInDialog(QWidget &page, const QString &path)
{
    QFileDialog *dialog = Shown<QFileDialog>(page);
    if (!dialog)
        return false;
    dialog->selectFile(path);
    // As the dialog's own button does.
    static_cast<QDialog *>(dialog)->accept();
    return true;
}

// The page's question, answered with `button`.
inline bool Answer(QWidget &page, QMessageBox::StandardButton button)
{
    QMessageBox *box = Shown<QMessageBox>(page);
    if (!box || !box->button(button))
        return false;
    box->button(button)->click();
    return true;
}

} // namespace tarvik::test
