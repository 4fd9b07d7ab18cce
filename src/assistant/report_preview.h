#pragma once
// The report's page as the window previews it: the image the report library paints with the PDF's
// own code, shown as wide as the view and scrolled down its length.

#include <QImage>
#include <QLabel>
#include <QScrollArea>

namespace tarvik::assistant {

class ReportPreview : public QScrollArea {
    Q_OBJECT
public:
    explicit ReportPreview(QWidget *parent = nullptr);

    // A null image shows `emptyText` instead.
    void setImage(const QImage &image, const QString &emptyText = {});
    const QImage &image() const { return m_image; }
    // What is on screen: the image scaled to the view's width.
    const QLabel &page() const { return *m_page; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void fit();

    QImage m_image;
    QLabel *m_page;
    int m_fittedWidth = -1;
};

} // namespace tarvik::assistant
