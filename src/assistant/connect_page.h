#pragma once
// The Connect page: the ports the system reports, with what it says of each adapter, refreshed as
// adapters come and go; the line settings, or "Find the controller" to try them all; the live
// reading large with its kind and steadiness, its trend of the last minutes with the stability
// band, and a CSV log of the readings on request.

#include "assistant/page.h"
#include "assistant/workbench.h"
#include "link/port_list.h"
#include "link/port_watcher.h"
#include "session/task.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <memory>
#include <optional>
#include <vector>

namespace tarvik::session {
class Conversation;
}

namespace tarvik::assistant {

class ReadingLog;
class TrendView;

class ConnectPage : public Page {
    Q_OBJECT
public:
    explicit ConnectPage(Workbench &workbench, QWidget *parent = nullptr);
    ~ConnectPage() override;

    bool busy() const override;
    void cancel() override;

    // For the tests and the guide's pictures: the port typed or chosen, and the search's state.
    void choosePort(const QString &name);
    TrendView &trend() const { return *m_trend; }
    bool logging() const;

protected:
    // The ports are watched only while the page is shown: nobody chooses one on another page.
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void connectOrDisconnect();
    void findController();
    void searchEnded();
    void showPorts(const std::vector<link::PortDescription> &ports);
    void showState();
    void showStatus();
    void showReading();
    void toggleLog(bool on);
    QString chosenPort() const;
    settings::LineSettings chosenLine() const;
    void showLine(const settings::LineSettings &line);

    Workbench &m_workbench;
    link::PortWatcher m_watcher;
    QComboBox *m_port;
    QLabel *m_portDetails;
    QComboBox *m_speed;
    QComboBox *m_parity;
    QPushButton *m_connect;
    QPushButton *m_find;
    QLabel *m_message;
    QLabel *m_reading;
    QLabel *m_steadiness;
    TrendView *m_trend;
    QCheckBox *m_log;
    std::vector<link::PortDescription> m_ports;
    std::unique_ptr<ReadingLog> m_readingLog;
    std::unique_ptr<session::Conversation> m_searchConversation;
    std::optional<session::Task<std::optional<settings::LineSettings>>> m_search;
    QString m_searchPort;
    QString m_searchEnd; // how the last search ended, while no port is open: "Cancelled", "Nothing found"
};

} // namespace tarvik::assistant
