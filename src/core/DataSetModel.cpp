/*
 * Presents a data set it does not own as a read-only table. A list of field indexes, rebuilt by
 * reload, translates view columns to fields, and the data, header and width calls go through it.
 * Row counts and values are read live from the data set, so rows added to it must be announced to
 * the view through the append pair. Given titles are kept by upper-cased field name and therefore
 * survive a rebuild.
 */
#include "DataSetModel.h"

#include "DataSet.h"

#include <QHeaderView>
#include <QTableView>

DataSetModel::DataSetModel(QObject* parent) : QAbstractTableModel(parent) {}

void DataSetModel::setDataSet(const DataSet* dataSet) {
    m_dataSet = dataSet;
    reload();
}

void DataSetModel::reload() {
    beginResetModel();
    m_columns.clear();
    if (m_dataSet && !m_shownFields.isEmpty()) {
        // A listed name the data set lacks is skipped, so there can be fewer columns than were
        // asked for.
        for (const QString& name : m_shownFields)
            if (const int index = m_dataSet->indexOf(name); index >= 0)
                m_columns << index;
    } else if (m_dataSet) {
        for (int i = 0; i < m_dataSet->fieldCount(); ++i)
            if (m_dataSet->fields()[i].visible)
                m_columns << i;
    }
    endResetModel();
}

void DataSetModel::setPaging(std::function<bool()> hasMore, std::function<void()> fetch) {
    m_hasMore = std::move(hasMore);
    m_fetch = std::move(fetch);
}

// Call it before the rows are added, since the first new row is taken from the current count: with
// 50 rows and a count of 20 it announces rows 50 to 69. The count must be at least 1, as Qt
// expects a range that is not empty.
void DataSetModel::beginAppend(int count) {
    const int rows = rowCount();
    beginInsertRows({}, rows, rows + count - 1);
}

void DataSetModel::endAppend() { endInsertRows(); }

bool DataSetModel::canFetchMore(const QModelIndex& parent) const {
    // Both callbacks are tested before the call because an empty std::function throws when called;
    // a valid parent has no rows of its own in a table.
    return !parent.isValid() && m_hasMore && m_fetch && m_hasMore();
}

void DataSetModel::fetchMore(const QModelIndex& parent) {
    if (canFetchMore(parent))
        m_fetch();
}

void DataSetModel::setColumns(const QList<QPair<QString, QString>>& columns) {
    // Titles given earlier are not cleared, and an empty list brings back every visible field.
    m_shownFields.clear();
    for (const auto& [name, title] : columns) {
        m_shownFields << name;
        m_titles.insert(name.toUpper(), title);
    }
    reload();
}

int DataSetModel::displayWidth(int column) const {
    const int field = fieldIndex(column);
    return field < 0 ? 0 : m_dataSet->fields()[field].displayWidth;
}

int DataSetModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() || !m_dataSet ? 0 : m_dataSet->recordCount();
}

int DataSetModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_columns.size()); }

QVariant DataSetModel::data(const QModelIndex& index, int role) const {
    // The row is checked against the live count, as an index may outlast the rows it was made for.
    if (!m_dataSet || !index.isValid() || index.row() >= m_dataSet->recordCount())
        return {};
    const int fieldIndex = m_columns.value(index.column(), -1);
    if (fieldIndex < 0)
        return {};
    switch (role) {
        case Qt::DisplayRole:
            return m_dataSet->fieldAt(index.row(), fieldIndex).displayText();
        // Editors and other callers get the typed value here, while the display role gives
        // formatted text.
        case Qt::EditRole:
            return m_dataSet->value(index.row(), fieldIndex);
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(m_dataSet->fields()[fieldIndex].alignment | Qt::AlignVCenter);
        default:
            return {};
    }
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || !m_dataSet)
        return QAbstractTableModel::headerData(section, orientation, role);
    const int fieldIndex = m_columns.value(section, -1);
    if (fieldIndex < 0)
        return {};
    if (role == Qt::DisplayRole)
        return columnTitle(section);
    return {};
}

QString DataSetModel::columnFieldName(int column) const {
    const int index = fieldIndex(column);
    return m_dataSet && index >= 0 ? m_dataSet->fields()[index].name : QString();
}

QString DataSetModel::columnTitle(int column) const {
    const int index = fieldIndex(column);
    if (!m_dataSet || index < 0)
        return {};
    const FieldDef& field = m_dataSet->fields()[index];
    return m_titles.value(field.name.toUpper(), field.displayLabel);
}

void DataSetModel::setColumnTitle(int column, const QString& title) {
    const QString name = columnFieldName(column);
    if (name.isEmpty())
        return;
    m_titles.insert(name.toUpper(), title);
    Q_EMIT headerDataChanged(Qt::Horizontal, column, column);
}

void SizeColumnsToDisplayWidths(QTableView& grid, const DataSetModel& model) {
    const QFontMetrics text = grid.fontMetrics();
    const QFontMetrics header = grid.horizontalHeader()->fontMetrics();
    for (int c = 0; c < model.columnCount(); ++c) {
        // A field of 60 characters is sized as 40 and one of 2 as 4. The digit 0 stands for an
        // average character, and the added pixels leave room for margins.
        const int characters = qBound(4, model.displayWidth(c), 40);
        const int title = header.horizontalAdvance(model.headerData(c, Qt::Horizontal).toString()) + 16;
        grid.setColumnWidth(c, qMax(title, text.horizontalAdvance(QString(characters, u'0')) + 12));
    }
}
