#pragma once

#include "DeliveryJournal.h"

#include "core/DataSetModel.h"

#include <QHash>

#include <functional>

// The work list as the clerk reads it: its columns, and last what became of
// each row's report ("Dostava": stored, mailed, a failed mail and why), told
// for a row when the grid shows it.
class TWorkListModel : public DataSetModel {
    Q_OBJECT
public:
    using DataSetModel::DataSetModel;

    // The run's stored rows by their state key, and how a row of the list
    // finds its key; `unknown`, when the states could not be read, is each
    // row's tool tip.
    void setDeliveryStates(QHash<QString, TDeliveryJournal::RowState> states, std::function<QString(int row)> keyOf,
                           QString unknown = {});

    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    bool isStateColumn(int column) const {
        return DataSetModel::columnCount() > 0 && column == DataSetModel::columnCount();
    }

    QHash<QString, TDeliveryJournal::RowState> m_states;
    std::function<QString(int row)> m_keyOf;
    QString m_unknown;
};
