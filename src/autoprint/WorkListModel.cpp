#include "WorkListModel.h"

void TWorkListModel::setDeliveryStates(const QStringList& texts, const QStringList& details) {
    m_texts = texts;
    m_details = details;
    if (const int column = DataSetModel::columnCount(); column > 0 && rowCount() > 0)
        Q_EMIT dataChanged(index(0, column), index(rowCount() - 1, column));
}

int TWorkListModel::columnCount(const QModelIndex& parent) const {
    const int columns = DataSetModel::columnCount(parent);
    return columns == 0 ? 0 : columns + 1;
}

QVariant TWorkListModel::data(const QModelIndex& index, int role) const {
    if (!isStateColumn(index.column()))
        return DataSetModel::data(index, role);
    if (role == Qt::DisplayRole)
        return m_texts.value(index.row());
    if (role == Qt::ToolTipRole)
        return m_details.value(index.row());
    return {};
}

QVariant TWorkListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && isStateColumn(section) && role == Qt::DisplayRole)
        return QStringLiteral("Dostava");
    return DataSetModel::headerData(section, orientation, role);
}
