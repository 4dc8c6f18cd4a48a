#include "DataSet.h"

#include "ColumnKinds.h"
#include "platform/Errors.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace {

const QVariant& nullValue() {
    static const QVariant null;
    return null;
}

}  // namespace

DataSet::DataSet(QList<FieldDef> fields) : m_fields(std::move(fields)) { indexNames(); }

void DataSet::indexNames() {
    m_byName.clear();
    for (int i = int(m_fields.size()) - 1; i >= 0; --i)  // the first of equal names wins
        m_byName.insert(m_fields[i].name.toUpper(), i);
}

DataSet DataSet::read(QSqlQuery& query, const QString& qtDriver) {
    const QSqlRecord record = query.record();
    ColumnKinds kinds(query, qtDriver);
    QList<FieldDef> fields;
    for (int i = 0; i < record.count(); ++i)
        fields << kinds.describe(i);

    DataSet result(fields);
    const int columns = record.count();
    std::vector<QVariant>& values = result.m_values;
    while (query.next()) {
        for (int i = 0; i < columns; ++i)
            values.push_back(query.value(i));
        ++result.m_rowCount;
    }
    QList<int> all;
    for (int c = 0; c < columns; ++c)
        all << c;
    result.settleKinds(all);
    return result;
}

void DataSet::settleKinds(const QList<int>& columns) {
    const size_t width = m_fields.size();
    for (int c : columns) {
        FieldDef& def = m_fields[c];
        if (def.kind == FieldKind::Unknown) {
            QList<QVariant> column;
            column.reserve(m_rowCount);
            for (int r = 0; r < m_rowCount; ++r)
                column << value(r, c);
            def.kind = ColumnKinds::kindOfValues(column);
            def.applyDefaults();
        }
        for (int r = 0; r < m_rowCount; ++r) {
            QVariant& v = m_values[size_t(r) * width + c];
            v = ColumnKinds::normalise(v, def.kind);
        }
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

const QVariant& DataSet::currentValue(int column) const {
    if (m_row >= m_rowCount)
        return nullValue();
    return value(m_row, column);
}

void DataSet::appendRow(const QList<QVariant>& values) {
    for (int c = 0; c < fieldCount(); ++c)
        m_values.push_back(ColumnKinds::normalise(values.value(c), m_fields[c].kind));
    ++m_rowCount;
}

void DataSet::reorderFields(const QList<int>& order) {
    bool same = true;
    for (int i = 0; i < order.size(); ++i)
        same = same && order[i] == i;
    if (same)
        return;
    const int columns = fieldCount();
    QList<FieldDef> fields;
    for (int i : order)
        fields << m_fields[i];
    std::vector<QVariant> values(m_values.size());
    for (int r = 0; r < m_rowCount; ++r)
        for (int c = 0; c < columns; ++c)
            values[size_t(r) * columns + c] = std::move(m_values[size_t(r) * columns + order[c]]);
    m_fields = fields;
    m_values = std::move(values);
    indexNames();
}

QString DataSet::textAt(int row, const QString& name) const {
    const int index = indexOf(name);
    return index < 0 ? QString() : fieldAt(row, index).asString();
}
