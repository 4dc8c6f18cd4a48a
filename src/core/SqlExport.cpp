#include "SqlExport.h"

#include "DataSet.h"
#include "Dialect.h"
#include "SqlText.h"

#include "platform/Errors.h"
#include "platform/TextCodec.h"

#include <QFile>
#include <QStringList>

namespace SqlExport {

QString InsertValue(const DataSet& rows, int row, int column) {
    const QVariant& value = rows.value(row, column);
    if (value.isNull())
        return QStringLiteral("NULL");
    switch (rows.fields()[column].kind) {
    case FieldKind::SmallInt:
    case FieldKind::Integer:
    case FieldKind::Boolean:
        return value.toString().trimmed();
    case FieldKind::Float:
        return FloatToSql(value.toDouble());
    case FieldKind::Date:  // read alike by every server the file may go to
        return Dialect::standardDateLiteral(value.toDate());
    case FieldKind::DateTime:
        return Dialect::standardDateTimeLiteral(value.toDateTime());
    default:
        return SqlString(value.toString().trimmed());
    }
}

QString InsertScript(const QString& table, const DataSet& rows) {
    QStringList columns;
    for (const FieldDef& f : rows.fields())
        columns << f.name;
    QString text;
    for (int r = 0; r < rows.recordCount(); ++r) {
        QStringList values;
        for (int c = 0; c < rows.fieldCount(); ++c)
            values << InsertValue(rows, r, c);
        text += QStringLiteral("Insert into ") + table + QStringLiteral(" (") + columns.join(u',') + QStringLiteral(") values (") + values.join(u',') +
                QStringLiteral(");\r\n");
    }
    return text + QStringLiteral("\r\n\r\n");
}

void AppendToScript(const QString& file, const QString& text) {
    QFile out(file);
    QString existing;
    if (out.open(QIODevice::ReadOnly)) {
        existing = TextCodec::decode(out.readAll());
        out.close();
    }
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(TextCodec::forExchange(existing + text)) < 0)
        throw EInOutError(QStringLiteral("Datoteke %1 ni mogoče pisati: %2").arg(file, out.errorString()));
}

}  // namespace SqlExport
