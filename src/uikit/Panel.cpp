/*
 * Sets up a raised frame whose layout, with margins of 2 pixels, holds one centred label; the
 * caption is stored in that label alone.
 */
#include "Panel.h"

#include <QHBoxLayout>
#include <QLabel>

TPanel::TPanel(QWidget* parent) : QFrame(parent), m_caption(new QLabel(this)) {
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    m_caption->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_caption);
}

QString TPanel::Caption() const { return m_caption->text(); }

void TPanel::setCaption(const QString& caption) { m_caption->setText(caption); }
