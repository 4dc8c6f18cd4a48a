#pragma once

#include "core/DataSetModel.h"

#include <QStringList>

// The work list as the clerk reads it: its columns, and last what became of
// each row's report ("Dostava": stored, mailed, a failed mail and why).
class TWorkListModel : public DataSetModel {
    Q_OBJECT
public:
    using DataSetModel::DataSetModel;

    // One text a row, with its details for the tool tip.
    void setDeliveryStates(const QStringList& texts, const QStringList& details);

    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    bool isStateColumn(int column) const {
        return DataSetModel::columnCount() > 0 && column == DataSetModel::columnCount();
    }

    QStringList m_texts, m_details;
};
