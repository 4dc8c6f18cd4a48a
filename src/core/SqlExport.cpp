/*
 * Turns rows into INSERT statements and adds them to a script file. InsertScript walks the rows
 * and has InsertValue write each value by its field's kind, with texts passing through TextLiteral
 * so that a line end in a value cannot break the script's one-line statements. AppendToScript then
 * rewrites the whole file with the new text at its end.
 */
#include "SqlExport.h"
#include "platform/ExactNumber.h"

#include "DataSet.h"
#include "Dialect.h"
#include "SqlText.h"

#include "platform/Errors.h"
#include "platform/TextCodec.h"

#include <QFile>
#include <QSaveFile>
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
        case FieldKind::Float:
            // Tested before the Float branch, because a trip through double and four decimals
            // would lose digits.
            if (value.metaType() == QMetaType::fromType<ExactNumber>())
                return value.value<ExactNumber>().toText();  // every digit
            if (rows.fields()[column].kind == FieldKind::Float)
                return FloatToSql(value.toDouble());
            return value.toString().trimmed();
        case FieldKind::Date:  // read alike by every server the file may go to
            return Dialect::standardDateLiteral(value.toDate());
        case FieldKind::DateTime:
            return Dialect::standardDateTimeLiteral(value.toDateTime());
        default:
            return TextLiteral(value.toString().trimmed());
    }
}

QString TextLiteral(const QString& text) {
    if (!text.contains(u'\r') && !text.contains(u'\n'))
        return SqlString(text);
    // Line ends as CHR() between quoted pieces: the statement stays on one
    // line of the script, and every server's SQL puts the text back whole.
    QStringList parts;
    QString piece;
    for (const QChar c : text) {
        if (c == u'\r' || c == u'\n') {
            // No empty literals are written between neighbouring line ends: "a", CR, LF, "b" gives
            // 'a' || CHR(13) || CHR(10) || 'b', and a text of a single LF gives just CHR(10).
            if (!piece.isEmpty())
                parts << SqlString(piece);
            piece.clear();
            parts << (c == u'\r' ? QStringLiteral("CHR(13)") : QStringLiteral("CHR(10)"));
        } else {
            piece += c;
        }
    }
    if (!piece.isEmpty())
        parts << SqlString(piece);
    return parts.join(QStringLiteral(" || "));
}

QString InsertScript(const QString& table, const DataSet& rows) {
    QStringList columns;
    for (const FieldDef& f : rows.fields())
        columns << f.name;
    QString text;
    for (int r = 0; r < rows.recordCount(); ++r) {
        QStringList values;
        // Values follow the field order used for the column list above, so the two lists match by
        // position.
        for (int c = 0; c < rows.fieldCount(); ++c)
            values << InsertValue(rows, r, c);
        text += QStringLiteral("Insert into ") + table + QStringLiteral(" (") + columns.join(u',') +
                QStringLiteral(") values (") + values.join(u',') + QStringLiteral(");\r\n");
    }
    return text + QStringLiteral("\r\n\r\n");
}

void AppendToScript(const QString& file, const QString& text) {
    QString existing;
    // For a file that does not exist yet the existing text stays empty, and the export starts it.
    // The reader is closed at the end of this statement, before the file is replaced.
    if (QFile in(file); in.open(QIODevice::ReadOnly))
        existing = TextCodec::decode(in.readAll());
    // Written beside and put in place whole: a write that fails leaves the earlier exports as they were.
    QSaveFile out(file);
    // Old and new text are encoded together, since one new character may change the encoding of
    // the whole file.
    const QByteArray bytes = TextCodec::encode(existing + text, false);
    // Only commit puts the new file in place; a failed open or short write stops before it.
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        throw EInOutError(QStringLiteral("Datoteke %1 ni mogoče pisati: %2").arg(file, out.errorString()));
}

}  // namespace SqlExport
