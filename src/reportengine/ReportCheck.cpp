/*
 * Checks a report file without running the report and lists its problems with line and column.
 * CheckReportFile parses the file into a definition and hands it, with the same bytes, to Checker,
 * which reads the XML again to learn where each element starts. Checker fills a DefinitionScope
 * with the known fields, formulas and parameters, then compiles the expressions against it. Both
 * sides build the same text keys for places, so a change to a key in placesIn needs the same
 * change in Checker.
 */
#include "ReportCheck.h"

#include "Formula.h"
#include "FormulaError.h"
#include "ReportFile.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QXmlStreamReader>

namespace {

// Both numbers count from 1. The defaults also serve as the place of a key that was not found, so
// such a problem is shown at the start of the file.
struct Place {
    int line = 1, column = 1;
};

// Where the things a check names start in the file: "formula:NAME",
// "selection", "query", "table:ALIAS", "field:ALIAS.NAME", "group:N",
// "section:N", "object:SECTION:N", "linkField:N", each after "SUBREPORT/" inside a subreport.
QHash<QString, Place> placesIn(const QByteArray& xml) {
    QHash<QString, Place> places;
    const QList<QByteArray> lines = xml.split('\n');
    QXmlStreamReader reader(xml);
    // The names of the elements now open, outermost first. Reading past its ends with value()
    // gives an empty name, so the root element needs no special case.
    QStringList open;
    QString subreport, alias;
    QHash<QString, int> counts;
    // Hands out 0, 1, 2 and so on for each key, to agree with the list indexes Checker uses.
    const auto next = [&counts](const QString& key) { return counts[key]++; };
    while (!reader.atEnd() && !reader.hasError()) {
        reader.readNext();
        if (reader.isEndElement()) {
            // At an end tag the element itself is still last in the list, so its parent is the
            // second from the end. The parent test keeps a subreport element elsewhere, such as an
            // object in a section, from ending the prefix.
            if (reader.name() == QStringLiteral("subreport") &&
                open.value(open.size() - 2) == QStringLiteral("subreports"))
                subreport.clear();
            open.removeLast();
            continue;
        }
        if (!reader.isStartElement())
            continue;
        const QString name = reader.name().toString(), parent = open.value(open.size() - 1);
        const auto attribute = [&reader](const char* n) {
            return reader.attributes().value(QLatin1StringView(n)).toString();
        };
        const QString in = subreport.isEmpty() ? QString() : subreport + u'/';
        // The reader stands after the start tag: the place is its "<"
        const int line = int(reader.lineNumber());
        // The line is decoded first, so the column counts characters and not UTF-8 bytes. An
        // element indented by two spaces has its bracket at index 2 and gets column 3.
        const qsizetype tag =
            QString::fromUtf8(lines.value(line - 1)).lastIndexOf(u'<', qMax<qsizetype>(0, reader.columnNumber() - 1));
        const Place at{line, int(tag) + 1};
        if (name == QStringLiteral("subreport") && parent == QStringLiteral("subreports")) {
            subreport = attribute("name");
        } else if (name == QStringLiteral("formula") && parent == QStringLiteral("formulas")) {
            // Names are upper-cased here and in Checker's keys, so that case does not matter in
            // the lookup.
            places.insert(in + QStringLiteral("formula:") + attribute("name").toUpper(), at);
        } else if (name == QStringLiteral("selection") || name == QStringLiteral("query")) {
            places.insert(in + name, at);
        } else if (name == QStringLiteral("table")) {
            // The alias is kept after this element, because the field elements inside the table
            // need it for their own keys.
            alias = (attribute("alias").isEmpty() ? attribute("name") : attribute("alias")).toUpper();
            places.insert(in + QStringLiteral("table:") + alias, at);
        } else if (name == QStringLiteral("field") && parent == QStringLiteral("table")) {
            places.insert(in + QStringLiteral("field:") + alias + u'.' + attribute("name").toUpper(), at);
        } else if (name == QStringLiteral("group")) {
            places.insert(QStringLiteral("group:%1").arg(next(QStringLiteral("group"))), at);
        } else if (name == QStringLiteral("linkField")) {
            places.insert(in + QStringLiteral("linkField:%1").arg(next(in + QStringLiteral("linkField"))), at);
        } else if (name == QStringLiteral("section")) {
            places.insert(in + QStringLiteral("section:%1").arg(next(in + QStringLiteral("section"))), at);
        } else if (parent == QStringLiteral("section")) {
            // The section's counter went up at its start tag, so one less is the current section.
            // The second object of the third section gets "object:2:1". This numbering relies on
            // each direct child of a section being one entry of its objects list, in order.
            const int section = counts.value(in + QStringLiteral("section")) - 1;
            const QString key = in + QStringLiteral("object:%1").arg(section);
            places.insert(key + QStringLiteral(":%1").arg(next(key)), at);
        }
        // Added only now, so that the tests above saw the parent as the last entry.
        open << name;
    }
    return places;
}

// A parameter's value for compiling: any of its kind.
FormulaValue sampleOf(const QString& kind) {
    // Compiling needs the kind of a parameter, not a real value, so a fixed sample stands for each
    // kind. A kind not named here counts as text.
    if (kind == QStringLiteral("number"))
        return 0.0;
    if (kind == QStringLiteral("date"))
        return QDate(2000, 1, 1);
    if (kind == QStringLiteral("datetime"))
        return QDateTime(QDate(2000, 1, 1), QTime(0, 0));
    if (kind == QStringLiteral("boolean"))
        return false;
    return QString();
}

// Runs the checks for one report and collects the problems in the order found. A failed check does
// not stop the later ones.
class Checker {
public:
    Checker(const QByteArray& xml, const QString& connection) : m_places(placesIn(xml)), m_connection(connection) {}

    QList<ReportProblem> check(const ReportDefinition& report) {
        DefinitionScope main;
        for (const ParameterField& p : report.parameters)
            main.parameters.insert(p.name.toUpper(), sampleOf(p.kind));
        // This fills the scope with fields and formulas, so it has to come before the groups and
        // sections that are compiled against it.
        checkData(report.data, report.formulas, {}, main);
        // The message counts groups from 1 for the reader, the key from 0 as placesIn does.
        for (int g = 0; g < report.groups.size(); ++g)
            compile(report.groups[g].expression, QStringLiteral("group %1").arg(g + 1),
                    QStringLiteral("group:%1").arg(g), main);
        checkSections(report.sections, {}, main, report);
        for (const SubreportDefinition& sub : report.subreports) {
            const QString in = sub.name + u'/';
            DefinitionScope scope;
            scope.parameters = main.parameters;
            // A subreport gets a scope of its own for fields, but shares the main report's
            // parameters. The main formulas are added to its list so that its expressions can name
            // them.
            checkData(sub.data, sub.formulas + report.formulas, in, scope);
            for (int l = 0; l < sub.links.size(); ++l) {
                const QString at = in + QStringLiteral("linkField:%1").arg(l);
                // A link joins two scopes: its main side is compiled against the main report,
                // while its other side must be a field of the subreport. That second test is left
                // out when the subreport declares no tables.
                compile(sub.links[l].mainField, QStringLiteral("link of %1").arg(sub.name), at, main);
                if (!sub.data.tables.isEmpty() && scope.fields.value(sub.links[l].subField.toUpper(), -1) < 0)
                    add(at, QStringLiteral("the subreport %1 has no field %2").arg(sub.name, sub.links[l].subField));
            }
            checkSections(sub.sections, in, scope, report);
        }
        return m_problems;
    }

private:
    void add(const QString& where, const QString& message) {
        const Place at = m_places.value(where);
        m_problems << ReportProblem{at.line, at.column, message};
    }

    void compile(const QString& text, const QString& name, const QString& where, const DefinitionScope& scope) {
        try {
            // The compiled result is dropped; only the exception matters. Each text therefore
            // gives at most one problem.
            CompiledFormula::compile(text, name, scope);
        } catch (const EKymError& e) {
            add(where, e.message());
        }
    }

    // The fields the data reads (those the database has, with a connection)
    // and the formulas over them.
    void checkData(const ReportData& data, const QList<NamedFormula>& formulas, const QString& in,
                   DefinitionScope& scope) {
        // The false keeps Qt from opening the connection here. A closed connection is treated like
        // none: the declared fields are then accepted as they stand.
        QSqlDatabase db = m_connection.isEmpty() ? QSqlDatabase() : QSqlDatabase::database(m_connection, false);
        QSqlRecord queryColumns;
        if (db.isOpen() && !data.sqlQuery.isEmpty()) {
            QSqlQuery query(db);
            // The condition is never true, so the database reports the query's columns without
            // returning rows.
            if (!query.exec(QStringLiteral("SELECT * FROM (") + data.sqlQuery + QStringLiteral(") Q WHERE 1 = 0")))
                add(in + QStringLiteral("query"),
                    QStringLiteral("the report's query cannot be run: ") + query.lastError().text());
            queryColumns = query.record();
        }
        for (const ReportTable& table : data.tables) {
            const QString alias = table.aliasOrName();
            // When the report has a query of its own, the fields of all its tables are looked for
            // in that query's columns; otherwise each table is looked up by name.
            const QSqlRecord columns = !db.isOpen()               ? QSqlRecord()
                                       : !data.sqlQuery.isEmpty() ? queryColumns
                                                                  : db.record(table.name);
            if (db.isOpen() && data.sqlQuery.isEmpty() && columns.isEmpty())
                add(in + QStringLiteral("table:") + alias.toUpper(),
                    QStringLiteral("the table %1 is not in the database").arg(table.name));
            for (const TableField& field : table.fields) {
                // An empty column list means no connection, a failed query or an unknown table.
                // The fields then count as present, so that one cause does not bring a problem for
                // each column.
                bool there = !db.isOpen() || columns.isEmpty();
                for (int c = 0; c < columns.count() && !there; ++c)
                    there = columns.fieldName(c).compare(field.name, Qt::CaseInsensitive) == 0;
                if (!there) {
                    add(in + QStringLiteral("field:") + alias.toUpper() + u'.' + field.name.toUpper(),
                        QStringLiteral("the column %1 is not in %2")
                            .arg(field.name,
                                 data.sqlQuery.isEmpty() ? table.name : QStringLiteral("the report's query")));
                    // A missing column stays out of the scope, so expressions are compiled without
                    // it.
                    continue;
                }
                scope.addField(table.name, alias, field.name);
            }
        }
        // All formulas enter the scope before the first is compiled, so one may refer to another
        // further down the list.
        for (const NamedFormula& f : formulas)
            scope.formulas.insert(f.name.toUpper(), f.text);
        // For a subreport the list also holds the main report's formulas. Those without a place
        // under the subreport's prefix are skipped, having been compiled with the main report.
        for (const NamedFormula& f : formulas)
            if (m_places.contains(in + QStringLiteral("formula:") + f.name.toUpper()) || in.isEmpty())
                compile(f.text, f.name, in + QStringLiteral("formula:") + f.name.toUpper(), scope);
        if (!data.selection.trimmed().isEmpty())
            compile(data.selection, QStringLiteral("selection formula"), in + QStringLiteral("selection"), scope);
    }

    void checkSections(const QList<ReportSection>& sections, const QString& in, const DefinitionScope& scope,
                       const ReportDefinition& report) {
        using K = ReportObject::Kind;
        for (int s = 0; s < sections.size(); ++s) {
            // A blank condition means there is none, and is not compiled.
            if (!sections[s].suppressIf.trimmed().isEmpty())
                compile(sections[s].suppressIf, QStringLiteral("suppressIf"), in + QStringLiteral("section:%1").arg(s),
                        scope);
            for (int i = 0; i < sections[s].objects.size(); ++i) {
                const ReportObject& o = sections[s].objects[i];
                const QString where = in + QStringLiteral("object:%1:%2").arg(s).arg(i);
                if (!o.suppressIf.trimmed().isEmpty())
                    compile(o.suppressIf, QStringLiteral("suppressIf"), where, scope);
                // A field's content is compiled like an expression. Formulas and parameters are
                // only looked up by name, since the formula texts were compiled in checkData.
                // Subreport names must match exactly, including case.
                if (o.kind == K::Field)
                    compile(o.content, QStringLiteral("a field"), where, scope);
                else if (o.kind == K::Formula && !scope.formulaText(o.content))
                    add(where, QStringLiteral("the report has no formula %1").arg(o.content));
                else if (o.kind == K::Parameter && !scope.parameter(o.content))
                    add(where, QStringLiteral("the report has no parameter %1").arg(o.content));
                else if (o.kind == K::Subreport &&
                         std::none_of(report.subreports.begin(), report.subreports.end(),
                                      [&o](const SubreportDefinition& d) { return d.name == o.content; }))
                    add(where, QStringLiteral("the report has no subreport %1").arg(o.content));
            }
        }
    }

    QHash<QString, Place> m_places;
    QString m_connection;
    QList<ReportProblem> m_problems;
};

}  // namespace

// Builds the scope from the declarations alone, without the database test in checkData. The
// arguments hide the members of the same name, hence this-> below.
DefinitionScope::DefinitionScope(const ReportData& data, const QList<NamedFormula>& formulas,
                                 const QList<ParameterField>& parameters) {
    for (const ReportTable& t : data.tables)
        for (const TableField& f : t.fields)
            addField(t.name, t.aliasOrName(), f.name);
    for (const NamedFormula& f : formulas)
        this->formulas.insert(f.name.toUpper(), f.text);
    for (const ParameterField& p : parameters)
        this->parameters.insert(p.name.toUpper(), sampleOf(p.kind));
}

// Enters a field under its alias and its table name with one shared index. The index is the number
// of keys so far, so it can skip: C.NAME and CUSTOMER.NAME both get 0, and the next field gets 2.
// When a table is used under two aliases, the table-name key leads to the one added last.
void DefinitionScope::addField(const QString& table, const QString& alias, const QString& field) {
    const int index = int(fields.size());
    fields.insert((alias + u'.' + field).toUpper(), index);
    fields.insert((table + u'.' + field).toUpper(), index);
}

// Gives -1 for an unknown field. The key is upper-cased as in addField, so case does not matter.
int DefinitionScope::fieldIndex(const QString& table, const QString& field) const {
    return fields.value((table + u'.' + field).toUpper(), -1);
}

// An empty optional means the name is unknown; a formula with an empty text is still found.
std::optional<QString> DefinitionScope::formulaText(const QString& name) const {
    const auto it = formulas.constFind(name.toUpper());
    return it == formulas.cend() ? std::nullopt : std::optional<QString>(*it);
}

std::optional<FormulaValue> DefinitionScope::parameter(const QString& name) const {
    const auto it = parameters.constFind(name.toUpper());
    return it == parameters.cend() ? std::nullopt : std::optional<FormulaValue>(*it);
}

QString ReportProblem::text(const QString& file) const {
    return QStringLiteral("%1:%2:%3: %4").arg(file).arg(line).arg(column).arg(message);
}

QList<ReportProblem> CheckReportFile(const QString& path, const QString& connectionName) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {ReportProblem{1, 1, QStringLiteral("the report file cannot be read: ") + file.errorString()}};
    // The parser and Checker get the same bytes, so the places fit the definition that is checked.
    const QByteArray xml = file.readAll();
    ReportDefinition report;
    try {
        report = ParseReportXml(xml, path);
    } catch (const EReportFileError& e) {
        // "file, line N: problem"
        static const QRegularExpression form(QStringLiteral("^.*, line (\\d+): (.*)$"),
                                             QRegularExpression::DotMatchesEverythingOption);
        const QRegularExpressionMatch m = form.match(e.message());
        return {m.hasMatch() ? ReportProblem{m.captured(1).toInt(), 1, m.captured(2)}
                             : ReportProblem{1, 1, e.message()}};
    }
    return Checker(xml, connectionName).check(report);
}
