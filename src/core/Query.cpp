/*
 * Runs SQL through a Database and keeps the outcome: the rows of a SELECT, or the number of rows a
 * change touched. Open and ExecSQL join the SQL lines and pass them with the parameters to
 * openStatement or executeStatement. Opening goes through the virtual fieldsOpened, where TDMQuery
 * lays its designed fields over the columns that came back.
 */
#include "Query.h"

TQuery::TQuery(Database& database, QObject* parent) : QObject(parent), m_database(&database) {}

void TQuery::Close() {
    m_data = DataSet();
    m_active = false;
}

// The active flag is set last, after the old rows are dropped, so an exception on the way leaves
// the query closed. fieldsOpened runs before the cursor is placed on the first row.
void TQuery::openStatement(const QString& sql, const SqlParams& params) {
    Close();
    m_data = m_database->select(sql, params);
    fieldsOpened(m_data);
    m_data.first();
    m_active = true;
}

void TQuery::executeStatement(const QString& sql, const SqlParams& params) {
    m_rowsAffected = m_database->execute(sql, params);
}

// Names match in any letter case and the first spelling stays: "Id" set to 1 and then "ID" set to
// 2 leaves one entry, "Id" with 2.
void TUniQuery::setParam(const QString& name, const QVariant& value) {
    for (auto& [existing, v] : m_params)
        if (existing.compare(name, Qt::CaseInsensitive) == 0) {
            v = value;
            return;
        }
    m_params.append({name, value});
}

// Joined with line feeds, so that a "--" comment in the text ends with its own line.
void TUniQuery::Open() { openStatement(SQL.join(u'\n'), m_params); }

void TUniQuery::ExecSQL() { executeStatement(SQL.join(u'\n'), m_params); }

void TDMQuery::fieldsOpened(DataSet& data) {
    QList<int> order;
    for (const FieldDef& design : PersistentFields) {
        const int index = data.indexOf(design.name);
        // A designed field the result lacks is passed over.
        if (index < 0)
            continue;
        FieldDef& field = data.fieldDef(index);
        // Saved first, because assigning the design overwrites the whole definition.
        const FieldKind serverKind = field.kind;
        const int serverSize = field.size;
        const QString serverName = field.name;
        field = design;  // the design wins; the name and kind stay the server's
        field.name = serverName;
        field.kind = serverKind;
        field.size = serverSize;
        order << index;
    }
    // Designed fields first, in their designed order, then the others.
    for (int i = 0; i < data.fieldCount(); ++i)
        if (!order.contains(i))
            order << i;
    // Holds old column indexes in their new order: columns A, B, C with C and A designed give 2,
    // 0, 1.
    data.reorderFields(order);
}
