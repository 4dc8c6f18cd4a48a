/*
 * Moves report definitions in and out of the database held by the shared D, in two text formats.
 * Whole tables become INSERT scripts that ImportSqlScript runs again one statement at a time.
 * Single reports become an "M" line followed by "D" lines, joined by EncodePorPairs and taken
 * apart by ParsePorPairs. Line order carries meaning there: a "D" line belongs to the last "M"
 * line before it. Reading and writing the files is kept apart from building the lines, so a caller
 * combines the two.
 */
#include "DefinitionTransfer.h"

#include "core/CatalogueCodes.h"
#include "core/Data.h"
#include "core/LangQuery.h"
#include "core/LogRoutines.h"
#include "core/Lookups.h"
#include "core/SqlExport.h"
#include "core/SqlScriptReader.h"
#include "core/SqlText.h"
#include "platform/LogFile.h"
#include "platform/TextCodec.h"
#include "uikit/SloDial3.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>

namespace DefinitionTransfer {

// ImportPorLines compares the first line with this text exactly. ExportReportLines does not put it
// in front of its lines, so whoever assembles a file has to.
const QString kPorHeader = QStringLiteral("NEDRAKTOMEL CRYSTAL REPORT EXPORT");

namespace {

// The first name is selected from, the second is the table name written into the INSERT.
// Categories come before reports and reports before their input fields, so a row stands in the
// script after the row its id points to.
const QList<std::pair<QString, QString>> kTables = {{QStringLiteral("kategorije"), QStringLiteral("Kategorije")},
                                                    {QStringLiteral("Porocila"), QStringLiteral("Porocila")},
                                                    {QStringLiteral("Porocila_par"), QStringLiteral("Porocila_par")}};

// Booleans count as integers here, so they are written as bare numbers without going through the
// text rule.
bool isInteger(FieldKind kind) {
    return kind == FieldKind::SmallInt || kind == FieldKind::Integer || kind == FieldKind::Boolean;
}
bool isDate(FieldKind kind) { return kind == FieldKind::Date || kind == FieldKind::DateTime; }

// A value of a ".por" line: numbers as the SQL script writes them; dates and
// texts by `text`.
template <typename TextRule>
QString written(const Field& field, TextRule text) {
    // Has to come first: the bare word NULL is what text() and number() look for on import, and
    // the branches below would write some other value.
    if (field.isNull())
        return QStringLiteral("NULL");
    if (isInteger(field.kind()))
        return field.asString().trimmed();
    if (field.kind() == FieldKind::Float)
        return FloatToSql(field.asFloat());
    // The flag tells the rule that it has a date. The rule in ExportReportLines then leaves the
    // value as it is and doubles quotes in texts only.
    if (isDate(field.kind()))
        return text(field.asString().trimmed(), true);
    return text(field.asString().trimmed(), false);
}

// A value of a ".por" file as it was before the export doubled its quotes.
QString unescaped(QString value) {
    // The two replacements touch different characters, so their order does not matter: "it''s"
    // becomes "it's".
    return value.replace(QStringLiteral("''"), QStringLiteral("'"))
        .replace(QStringLiteral("\"\""), QStringLiteral("\""));
}

}  // namespace

QStringList ReadAnsiLines(const QString& file) {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Datoteke %1 ni mogoče brati: %2").arg(file, in.errorString()));
    // The pair must stand first among the alternatives. Otherwise "a\r\nb" would split into three
    // lines with an empty one in the middle.
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = TextCodec::decode(in.readAll()).split(lineEnd);
    // A file that ends with a line end leaves one empty piece after the split. Dropping just that
    // one gives back the line count WriteAnsiLines was given, and an empty file gives an empty
    // list.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

void WriteAnsiLines(const QString& file, const QStringList& lines) {
    // QSaveFile writes beside the target and replaces it on commit, so a failure on the way leaves
    // an existing file as it was.
    QSaveFile out(file);
    QString text;
    for (const QString& line : lines)
        text += line + QStringLiteral("\r\n");
    const QByteArray bytes = TextCodec::encode(text, false);
    // The conditions run in order and stop at the first failure. Comparing the byte count catches
    // a short write before commit can put it in place.
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        throw EInOutError(QStringLiteral("Datoteke %1 ni mogoče zapisati: %2").arg(file, out.errorString()));
}

void ExportAllAsSql(const QString& file) {
    // Nothing here empties the file first: exporting twice to the same name leaves the tables in
    // it twice.
    for (const auto& [table, writtenAs] : kTables)
        SqlExport::AppendToScript(
            file, SqlExport::InsertScript(writtenAs, D->DB.select(QStringLiteral("select * from ") + table)));
}

QStringList ImportSqlScript(const QString& file) {
    // The script runs without a transaction of its own, so a failing statement does not undo the
    // ones before it.
    SqlScriptReader script(SqlScriptReader::readLines(file));
    QStringList statement, messages;
    while (script.next(&statement)) {
        if (statement.isEmpty())
            continue;
        const QString text = SqlScriptReader::statementText(statement);
        try {
            // Logged before it runs, so the log holds the statement even when the database refuses
            // it.
            RewriteLog(SqlLogDir() + QStringLiteral("Knjiga.sql"), text);
            D->DB.execute(text);
        } catch (const EKymError& e) {
            try {
                // The companion log gets the statement's own lines and then the error text. The
                // inner try keeps an unwritable log from ending the import.
                AppendLines(file + QStringLiteral(".log"), statement + QStringList{e.message()});
            } catch (const EKymError&) {
                // the message is shown all the same
            }
            messages << e.message() + QStringLiteral("\n\n");
        }
    }
    if (!messages.isEmpty())
        ErrorDlg(messages.join(QString()));
    return messages;
}

void ArchiveScript(const QString& file) {
    const QString archive = QFileInfo(file).absolutePath() + QStringLiteral("/Sql_arhiv/");
    QDir().mkpath(archive);
    const QString copy = archive + QFileInfo(file).fileName();
    // QFile::copy does not overwrite, so an archived script of the same name has to go first. A
    // folder that could not be made shows up as a failed copy below.
    QFile::remove(copy);
    if (!QFile::copy(file, copy))
        throw EInOutError(QStringLiteral("Datoteke %1 ni mogoče shraniti v arhiv %2.").arg(file, archive));
}

std::optional<QString> EncodePorPairs(const QList<std::pair<QString, QString>>& pairs) {
    QStringList written;
    for (const auto& [name, value] : pairs) {
        // A trailing comma would merge with the separator: "A=x," and "B=1" join to "A=x,,,B=1",
        // which splits into "A=x" and ",B=1". The last value is held to the same rule, and names
        // are not checked.
        if (value.contains(QStringLiteral(",,")) || value.contains(u'\r') || value.contains(u'\n') ||
            value.endsWith(u','))
            return std::nullopt;
        written << name + u'=' + value;
    }
    return written.join(QStringLiteral(",,"));
}

QList<std::pair<QString, QString>> ParsePorPairs(const QString& rest) {
    QList<std::pair<QString, QString>> pairs;
    for (const QString& part : rest.split(QStringLiteral(",,"))) {
        // An empty rest, or a separator at its end, gives an empty part that is no pair.
        if (part.isEmpty())
            continue;
        // Only the first "=" divides, so a value may contain more of them: "FILTER=a=b" gives
        // FILTER and "a=b". A part without one becomes a name with an empty value.
        const qsizetype equals = part.indexOf(u'=');
        pairs.append({equals < 0 ? part : part.left(equals), equals < 0 ? QString() : part.mid(equals + 1)});
    }
    return pairs;
}

QStringList ExportReportLines(qint64 reportId) {
    const auto line = [reportId](const QString& kind, const DataSet& rows, int row) -> QString {
        QList<std::pair<QString, QString>> pairs;
        for (int c = 0; c < rows.fields().size(); ++c)
            pairs.append({rows.fields()[c].name, written(rows.fieldAt(row, c), [](const QString& text, bool date) {
                              return date ? text : QuoteEscape(text);
                          })});
        // The file is windows-1250: a letter it has no code for would come back as "?".
        for (const auto& [column, value] : pairs)
            if (!TextCodec::fitsAnsi(value))
                throw EKymError(QStringLiteral("Poročila %1 ni mogoče izvoziti: vrednost stolpca %2 vsebuje znak, ki "
                                               "ga kodna stran windows-1250 nima.")
                                    .arg(reportId)
                                    .arg(column));
        const std::optional<QString> encoded = EncodePorPairs(pairs);
        if (!encoded) {
            // The joined line does not tell which value was refused, so each pair is tried alone.
            // One of them must fail too, because the refusal depends on single values, and bad is
            // therefore a real element.
            const auto bad =
                std::find_if(pairs.begin(), pairs.end(), [](const auto& p) { return !EncodePorPairs({p}); });
            throw EKymError(QStringLiteral("Poročila %1 ni mogoče izvoziti: vrednost stolpca %2 vsebuje \",,\", končno "
                                           "vejico ali prelom vrstice.")
                                .arg(reportId)
                                .arg(bad->first));
        }
        return kind + *encoded;
    };
    const SqlParams id{{QStringLiteral("ID"), reportId}};
    const DataSet report = D->DB.select(QStringLiteral("Select * from Porocila where id_porocila = :ID"), id);
    QStringList lines;
    // An unknown id gives an empty list, not an error.
    if (report.isEmpty())
        return lines;
    lines << line(QStringLiteral("M"), report, 0);
    const DataSet fields =
        D->DB.select(QStringLiteral("Select * from porocila_par where id_porocila = :ID order by id_parametra"), id);
    for (int r = 0; r < fields.recordCount(); ++r)
        lines << line(QStringLiteral("D"), fields, r);
    return lines;
}

namespace {

using Items = QMap<QString, QString>;  // upper-cased name: value as in the file

Items itemsOf(const QString& rest, QStringList* logged) {
    Items items;
    for (const auto& [name, value] : ParsePorPairs(rest)) {
        *logged << name + u'=' + value;
        // The trimmed, upper-cased key makes lookups independent of how the file spells a name. A
        // name that occurs twice keeps its last value, while the log gets both.
        items.insert(name.trimmed().toUpper(), value);
    }
    return items;
}

// A text value: NULL is empty, which the statement builder writes as NULL.
QString text(const Items& items, const char* name) {
    // A column the file lacks reads as empty, just like NULL.
    const QString value = items.value(QString::fromLatin1(name).toUpper());
    return value == QStringLiteral("NULL") ? QString() : unescaped(value);
}

// A number value: a whole number or nothing; anything else never reaches SQL.
QString number(const Items& items, const char* name) {
    const QString value = items.value(QString::fromLatin1(name).toUpper()).trimmed();
    if (value.isEmpty() || value == QStringLiteral("NULL"))
        return {};
    // "-5" and "+12" pass, "1,5" is refused. The check matters because the callers add the result
    // to the statement without quotes.
    static const QRegularExpression whole(QStringLiteral("^[-+]?\\d+$"));
    if (!whole.match(value).hasMatch())
        throw EKymError(QStringLiteral("Neveljavna številka v stolpcu %1: %2").arg(QString::fromLatin1(name), value));
    return value;
}

}  // namespace

bool ImportPorLines(const QStringList& lines, qint64 categoryId) {
    // No lines at all is refused silently; only a wrong header brings up the error box.
    if (lines.isEmpty())
        return false;
    if (lines.first() != kPorHeader) {
        ErrorDlg(QStringLiteral("Neprepoznavna import datoteka."));
        return false;
    }
    // Stays empty until the first "M" line has been inserted, and then links the "D" lines that
    // follow to that report.
    QString reportId;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString& line = lines[i];
        if (line.isEmpty())
            continue;
        const QChar kind = line.at(0);
        // Lines of another kind are passed over without a message.
        if (kind != u'M' && kind != u'D')
            continue;
        QStringList logged;
        const Items items = itemsOf(line.mid(1), &logged);
        if (kind == u'M') {
            RewriteLog(SqlLogDir() + QStringLiteral("Porocilo.log"), logged.join(QStringLiteral("\r\n")));
            // A site's own range: a later delivery of standard definitions never clashes.
            const QString id = QString::number(NextCustomReportId());
            auto report = NewTableQuery(QStringLiteral("Porocila"));
            // The report's id in the file is ignored. The new one goes through number() by way of
            // a one-entry map and so meets the same check as the file's own numbers.
            report->AddField(QStringLiteral("id_porocila"), number(Items{{QStringLiteral("ID"), id}}, "ID"), false);
            report->AddField(QStringLiteral("id_Kategorija"), QString::number(categoryId), false);
            report->AddField(QStringLiteral("Stevilka_por"), number(items, "STEVILKA_POR"), false);
            report->AddField(QStringLiteral("Naslov_por"), text(items, "NASLOV_POR"), true);
            report->AddField(QStringLiteral("datoteka_por"), text(items, "DATOTEKA_POR"), true);
            report->AddField(QStringLiteral("opis_porocila"), text(items, "OPIS_POROCILA"), true);
            report->AddField(QStringLiteral("filter_porocila"), text(items, "FILTER_POROCILA"), true);
            report->Insert();
            // Set after Insert, so input fields are linked only to a report whose row went in.
            reportId = id;
        } else {
            RewriteLog(SqlLogDir() + QStringLiteral("Porocilo_par.log"), logged.join(QStringLiteral("\r\n")));
            if (reportId.isEmpty())
                continue;  // an input field before any report belongs to none
            const QString id = QString::number(NextCustomParamId());
            auto field = NewTableQuery(QStringLiteral("Porocila_par"));
            field->AddField(QStringLiteral("id_parametra"), number(Items{{QStringLiteral("ID"), id}}, "ID"), false);
            // The file's own id_porocila is replaced by the new report's id.
            field->AddField(QStringLiteral("id_porocila"), reportId, false);
            for (const char* name : {"Polje", "naslov_par"})
                field->AddField(QString::fromLatin1(name), text(items, name), true);
            field->AddField(QStringLiteral("preveri"), number(items, "preveri"), false);
            field->AddField(QStringLiteral("privzeto"), text(items, "privzeto"), true);
            field->AddField(QStringLiteral("Vidno"), number(items, "Vidno"), false);
            for (const char* name : {"Tip_par", "Tip_podatka"})
                field->AddField(QString::fromLatin1(name), text(items, name), true);
            field->AddField(QStringLiteral("sortiranje"), number(items, "sortiranje"), false);
            for (const char* name : {"kljuc", "tabela", "poljekljuc", "tipkljuc", "poljeopis", "tipopis", "source",
                                     "filter", "tipiskanja"})
                field->AddField(QString::fromLatin1(name), text(items, name), true);
            field->Insert();
        }
    }
    // Means that the header was recognised, even when no report line followed it.
    return true;
}

}  // namespace DefinitionTransfer
