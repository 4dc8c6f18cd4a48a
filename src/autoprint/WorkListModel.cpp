/*
 * Adds one computed column behind those of the data set and leaves the others to DataSetModel. The
 * states are handed over as a whole, and data() finds a row's state through the key function when
 * a view asks for it.
 */
#include "WorkListModel.h"

void TWorkListModel::setDeliveryStates(QHash<QString, TDeliveryJournal::RowState> states,
                                       std::function<QString(int row)> keyOf, QString unknown) {
    m_states = std::move(states);
    m_keyOf = std::move(keyOf);
    m_unknown = std::move(unknown);
    // The base class's column count is also the index of the added column, so only that column is
    // repainted; the guard avoids invalid indexes for an empty list.
    if (const int column = DataSetModel::columnCount(); column > 0 && rowCount() > 0)
        Q_EMIT dataChanged(index(0, column), index(rowCount() - 1, column));
}

int TWorkListModel::columnCount(const QModelIndex& parent) const {
    const int columns = DataSetModel::columnCount(parent);
    // A list without columns stays at 0 instead of showing the added column alone.
    return columns == 0 ? 0 : columns + 1;
}

QVariant TWorkListModel::data(const QModelIndex& index, int role) const {
    if (!isStateColumn(index.column()))
        return DataSetModel::data(index, role);
    if ((role != Qt::DisplayRole && role != Qt::ToolTipRole) || !m_keyOf)
        return {};
    const auto found = m_states.constFind(m_keyOf(index.row()));
    // A row without a state and one not marked stored look alike: blank, with `m_unknown` as tool
    // tip if there is one.
    if (found == m_states.constEnd() || !found->stored)
        return role == Qt::ToolTipRole && !m_unknown.isEmpty() ? QVariant(m_unknown) : QVariant();
    const std::optional<TDeliveryJournal::Delivery>& mail = found->mail;
    if (role == Qt::DisplayRole)
        return mail ? QStringLiteral("e-pošta: ") + TDeliveryJournal::StateText(mail->state)
                    : QStringLiteral("shranjeno");
    if (!mail)
        return {};
    QString detail = mail->recipients;
    if (!mail->lastError.isEmpty())
        detail += QStringLiteral("\n") + mail->lastError;
    if (!mail->reply.isEmpty())
        detail += QStringLiteral("\n") + mail->reply;
    return detail;
}

QVariant TWorkListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && isStateColumn(section) && role == Qt::DisplayRole)
        return QStringLiteral("Dostava");
    return DataSetModel::headerData(section, orientation, role);
}
