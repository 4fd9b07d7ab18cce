#include "assistant/report_preview.h"

#include "assistant/accessible_name.h"

#include <QPixmap>
#include <QResizeEvent>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace tarvik::assistant {

ReportPreview::ReportPreview(QWidget *parent) : QScrollArea(parent), m_page(new QLabel)
{
    SetAccessibleName(this, tr("Report preview"));
    SetAccessibleName(m_page, tr("Report page"));
    m_page->setAlignment(Qt::AlignCenter);
    m_page->setBackgroundRole(QPalette::Base);
    // The scroll bar is always there, so that its coming and going never changes the width fitted.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidget(m_page);
    setWidgetResizable(false);
    setAlignment(Qt::AlignHCenter | Qt::AlignTop);
}

void ReportPreview::setImage(const QImage &image, const QString &emptyText)
{
    m_image = image;
    m_fittedWidth = -1;
    if (m_image.isNull()) {
        m_page->setPixmap(QPixmap());
        m_page->setText(emptyText);
        m_page->resize(viewport()->width(), m_page->sizeHint().height());
        return;
    }
    fit();
}

void ReportPreview::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    if (m_image.isNull())
        m_page->resize(viewport()->width(), m_page->sizeHint().height());
    else
        fit();
}

void ReportPreview::fit()
{
    const int width = std::max(1, viewport()->width());
    if (width == m_fittedWidth)
        return;
    m_fittedWidth = width;
    // Scaled in device pixels, so that a screen at 125 % gets a sharp page, not one blown up.
    const qreal ratio = devicePixelRatioF();
    const int devicePixels = static_cast<int>(std::lround(width * ratio));
    QPixmap pixmap = QPixmap::fromImage(m_image.scaledToWidth(devicePixels, Qt::SmoothTransformation));
    pixmap.setDevicePixelRatio(ratio);
    m_page->setPixmap(pixmap);
    m_page->resize(pixmap.deviceIndependentSize().toSize());
}

} // namespace tarvik::assistant
