/*
 * Builds the frame an assistant page stands in: a bold heading with its help button, an
 * instruction line, and an empty column that the derived page fills through content().
 */
#include "assistant/page.h"

#include "assistant/accessible_name.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace tarvik::assistant {

Page::Page(const QString &title, const QString &helpAnchor, QWidget *parent)
    : QWidget(parent), m_title(title), m_helpAnchor(helpAnchor), m_instruction(new QLabel(this)),
      m_content(new QVBoxLayout)
{
    auto *outer = new QVBoxLayout(this);
    auto *header = new QHBoxLayout;
    auto *heading = new QLabel(title, this);
    QFont big = heading->font();
    big.setPointSizeF(big.pointSizeF() * 1.4);
    big.setBold(true);
    heading->setFont(big);
    header->addWidget(heading, 1);
    auto *help = new QPushButton(tr("Help"), this);
    help->setToolTip(tr("The guide's section on this page (F1)"));
    connect(help, &QPushButton::clicked, this, [this] { emit helpRequested(m_helpAnchor); });
    header->addWidget(help);
    outer->addLayout(header);
    m_instruction->setWordWrap(true);
    m_instruction->setTextInteractionFlags(Qt::TextSelectableByMouse);
    SetAccessibleName(m_instruction, tr("Instruction"));
    outer->addWidget(m_instruction);
    // The stretch of 1 gives the content the height left over by the lines above. Adding m_content
    // here also gives it its owner, as it was made without a parent.
    outer->addLayout(m_content, 1);
}

void Page::setInstruction(const QString &text)
{
    m_instruction->setText(text);
}

void Page::setStatus(const QString &status)
{
    // Setting the same text again emits nothing. A new text is stored first, so a slot that calls
    // status() already reads it.
    if (status == m_status)
        return;
    m_status = status;
    emit statusChanged(status);
}

QString Page::instruction() const
{
    return m_instruction->text();
}

} // namespace tarvik::assistant
