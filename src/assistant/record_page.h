#pragma once
// The Record page: the last run's report page previewed as the PDF draws it, the JSON and PDF the
// run left in the record folder, a copy of them elsewhere, the record folder itself (shown,
// opened, changed for this session), and any record saved before, opened and previewed once its
// digest shows it unchanged.

#include "assistant/page.h"
#include "assistant/workbench.h"
#include "records/calibration_record.h"

#include <QLabel>
#include <QPushButton>

#include <optional>

namespace tarvik::assistant {
class PathDialog;
}

namespace tarvik::assistant {

class ReportPreview;

class RecordPage : public Page {
    Q_OBJECT
public:
    // The preview's resolution: sharp when scaled down to a page as wide as the window allows.
    static constexpr double kPreviewResolution = 144;

    explicit RecordPage(Workbench &workbench, QWidget *parent = nullptr);

    // The record previewed: the last run's or one opened.
    const std::optional<records::CalibrationRecord> &shownRecord() const { return m_record; }
    const ReportPreview &preview() const { return *m_preview; }

private:
    void showLastRecord();
    // `file` names the record in the window's title: its JSON file's, or empty when it was not saved.
    void showRecord(const records::CalibrationRecord &record, const QString &what, const QString &files,
                    const QString &file);
    void showFolder();
    void chooseFolder();
    void folderChosen(const QString &folder);
    void openFolder();
    void chooseCopyFolder();
    void saveCopy(const QString &folder);
    void chooseRecordFile();
    void openRecord(const QString &file);
    void showButtons();
    PathDialog *folderDialog(const QString &title, const QString &start);

    Workbench &m_workbench;
    QLabel *m_folder;
    QPushButton *m_changeFolder;
    QPushButton *m_openFolder;
    QLabel *m_shown;
    QLabel *m_files;
    QPushButton *m_saveCopy;
    QPushButton *m_openRecord;
    QLabel *m_message;
    ReportPreview *m_preview;
    std::optional<records::CalibrationRecord> m_record;
};

} // namespace tarvik::assistant
