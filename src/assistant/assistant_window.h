#pragma once
// The assistant's window: the pages in the order a scale is set up (connect, as found, parameters,
// calibrate, verify, record, restore), listed on the left, the page on the right, the live reading
// in the status bar whatever the page, F1 for the guide at the page shown. Closing it while a run
// is in progress asks first, and then ends the run with the care of a cancel before it closes.

#include "assistant/connection.h"
#include "assistant/page.h"
#include "assistant/workbench.h"

#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QStackedWidget>
#include <QTimer>

#include <vector>

namespace tarvik::assistant {

class ConnectPage;

class AssistantWindow : public QMainWindow {
    Q_OBJECT
public:
    AssistantWindow(link::SerialLink &serial, const QString &recordFolder, QWidget *parent = nullptr);
    ~AssistantWindow() override;

    Workbench &workbench() { return m_workbench; }
    // The pages by their titles' order, for the tests and the guide's screenshots.
    const std::vector<Page *> &pages() const { return m_pages; }
    void showPage(int index);
    // The port the Connect page offers first.
    void choosePort(const QString &name);
    int currentPage() const;

signals:
    // The guide, at a page's section.
    void helpRequested(const QString &anchor);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void addPage(Page *page);
    void showLiveReading();
    void showTitle();
    Page *busyPage() const;

    Connection m_connection;
    Workbench m_workbench;
    QListWidget *m_list;
    QStackedWidget *m_stack;
    QLabel *m_port;
    QLabel *m_live;
    QTimer m_liveTimer;
    std::vector<Page *> m_pages;
    ConnectPage *m_connectPage = nullptr;
    bool m_closeWhenIdle = false;
};

} // namespace tarvik::assistant
