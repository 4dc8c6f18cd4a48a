/*
 * Changes the colours of rows that the given test turns down, working on the style option just
 * before a cell is drawn.
 */
#include "ForbiddenReportDelegate.h"

ForbiddenReportDelegate::ForbiddenReportDelegate(std::function<bool(int row)> allowed, QObject* parent)
    : QStyledItemDelegate(parent),
      m_allowed(std::move(allowed)) {}

void ForbiddenReportDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    // The base class runs first, because it fills the option from the model and could otherwise
    // replace the colours set below.
    QStyledItemDelegate::initStyleOption(option, index);
    if (m_allowed(index.row()))
        return;
    const QColor grey(Qt::gray), silver(192, 192, 192);
    if (option->state & QStyle::State_Selected) {
        option->palette.setColor(QPalette::Highlight, grey);
        option->palette.setColor(QPalette::HighlightedText, silver);
    } else {
        option->backgroundBrush = silver;
        option->palette.setColor(QPalette::Text, grey);
    }
}
