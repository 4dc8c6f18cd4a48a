/*
 * Holds the rows of a query column by column and walks them with a current row. Reading describes
 * the columns first, then appends each value in the form of its column's kind, and settles kinds
 * the server did not declare once all rows are in. Fields and columns share one index, and the
 * name index points to it, so a change in the order of fields has to reach all three.
 */
#include "DataSet.h"

#include "ColumnKinds.h"
#include "platform/Errors.h"

#include <QSqlQuery>
#include <QSqlRecord>

DataSet::DataSet(QList<FieldDef> fields) : m_fields(std::move(fields)) {
    indexNames();
    m_columns.reserve(m_fields.size());
    for (const FieldDef& def : m_fields)
        m_columns.emplace_back(def.kind);
}

void DataSet::indexNames() {
    m_byName.clear();
    // With ID at 0 and again at 2, index 2 goes in first and 0 then replaces it.
    for (int i = int(m_fields.size()) - 1; i >= 0; --i)  // the first of equal names wins
        m_byName.insert(m_fields[i].name.toUpper(), i);
}

DataSet DataSet::read(QSqlQuery& query, const QString& qtDriver, const RowsRead& progress) {
    const QSqlRecord record = query.record();
    ColumnKinds kinds(query, qtDriver);
    QList<FieldDef> fields;
    for (int i = 0; i < record.count(); ++i)
        fields << kinds.describe(i);

    DataSet result(fields);
    const int columns = record.count();
    // The first next() moves to the first row, so the query must come executed but not yet
    // stepped.
    while (query.next()) {
        for (int i = 0; i < columns; ++i) {
            // A value of unknown kind is kept as it came, since settleKinds judges the kind by
            // these values.
            const FieldKind kind = result.m_fields[i].kind;
            result.m_columns[i].append(kind == FieldKind::Unknown ? query.value(i)
                                                                  : ColumnKinds::normalise(query.value(i), kind));
        }
        result.rowRead(progress);
    }
    result.settleKinds();
    return result;
}

void DataSet::settleKinds() {
    for (int c = 0; c < fieldCount(); ++c) {
        FieldDef& def = m_fields[c];
        if (def.kind != FieldKind::Unknown)
            continue;
        QList<QVariant> values;
        values.reserve(m_rowCount);
        for (int r = 0; r < m_rowCount; ++r)
            values << value(r, c);
        // The kind has to be known before the new column is made, because it decides the form the
        // column holds.
        def.kind = ColumnKinds::kindOfValues(values);
        def.applyDefaults();
        DataColumn typed(def.kind);
        typed.reserve(size_t(m_rowCount));
        for (const QVariant& v : values)
            typed.append(ColumnKinds::normalise(v, def.kind));
        m_columns[c] = std::move(typed);
    }
}

int DataSet::indexOf(const QString& name) const { return m_byName.value(name.toUpper(), -1); }

void DataSet::next() {
    if (m_row < m_rowCount)
        ++m_row;
}

void DataSet::prior() {
    if (m_row > 0)
        --m_row;
}

// The row count itself is allowed and means past the end: with 3 rows, 9 becomes 3 (eof) and -1
// becomes 0.
void DataSet::moveTo(int row) { m_row = qBound(0, row, m_rowCount); }

Field DataSet::fieldByName(const QString& name) const {
    const int index = indexOf(name);
    if (index < 0)
        throw EDatabaseError(QStringLiteral("Polje '%1' ne obstaja.").arg(name));
    return Field(*this, index);
}

std::optional<Field> DataSet::findField(const QString& name) const {
    const int index = indexOf(name);
    if (index < 0)
        return std::nullopt;
    return Field(*this, index);
}

// Past the end, or with no rows, the value is an invalid QVariant.
QVariant DataSet::currentValue(int column) const {
    if (m_row >= m_rowCount)
        return {};
    return value(m_row, column);
}

// A list shorter than the fields gives invalid variants for the rest, so every column still grows
// by one row.
void DataSet::appendRow(const QList<QVariant>& values) {
    for (int c = 0; c < fieldCount(); ++c)
        m_columns[c].append(ColumnKinds::normalise(values.value(c), m_fields[c].kind));
    ++m_rowCount;
}

// Each entry is an old position: {2, 0, 1} puts the third field first.
void DataSet::reorderFields(const QList<int>& order) {
    bool same = true;
    for (int i = 0; i < order.size(); ++i)
        same = same && order[i] == i;
    if (same)
        return;
    QList<FieldDef> fields;
    std::vector<DataColumn> columns;
    for (int i : order) {
        fields << m_fields[i];
        columns.push_back(m_columns[size_t(i)]);
    }
    m_fields = fields;
    m_columns = std::move(columns);
    indexNames();
}

QString DataSet::textAt(int row, const QString& name) const {
    const int index = indexOf(name);
    return index < 0 ? QString() : fieldAt(row, index).asString();
}
