#pragma once

#include <QStyledItemDelegate>

#include <functional>

// Draws the rows of reports the user may not run in grey: silver text on
// grey when selected, grey text on silver otherwise. Allowed rows keep the
// default colours.
class ForbiddenReportDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    ForbiddenReportDelegate(std::function<bool(int row)> allowed, QObject* parent);

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    std::function<bool(int)> m_allowed;
};
