/*
 * Turns a report file into a list of problems with their places, without fetching any rows.
 * CheckReportFile parses the bytes first, and a refusal by the parser is the one problem returned.
 * Otherwise Checker walks the definition, compiles its formulas against a DefinitionScope for each
 * part and looks up the names it uses. The definition holds no line numbers, so placesIn reads the
 * same bytes again and maps string keys to places. Both sides must build those keys alike. With an
 * open connection the scopes are narrowed to the columns the database has before a formula is
 * compiled.
 */
#include "ReportCheck.h"

#include "Formula.h"
#include "FormulaError.h"
#include "FormulaParser.h"
#include "FormulaPlaces.h"
#include "GroupTotals.h"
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

struct Place {
    int line = 1, column = 1;
};

// Where the things a check names start in the file: "formula:NAME",
// "selection", "query", "table:ALIAS", "field:ALIAS.NAME", "group:N",
// "section:N", "object:SECTION:N", "linkField:N", each after "SUBREPORT/" inside a subreport.
QHash<QString, Place> placesIn(const QByteArray& xml) {
    // Reads the XML on its own and keeps only what a key needs: the stack of open elements, the
    // current subreport and table, and counters. Subreport names go into the prefix as written,
    // but aliases, fields and formulas in upper case, as Checker asks for them.
    QHash<QString, Place> places;
    const QList<QByteArray> lines = xml.split('\n');
    QXmlStreamReader reader(xml);
    QStringList open;
    QString subreport, alias;
    QHash<QString, int> counts;
    // Gives the index before counting it, so the first of a key is 0, like the index in the
    // definition's lists.
    const auto next = [&counts](const QString& key) { return counts[key]++; };
    while (!reader.atEnd() && !reader.hasError()) {
        reader.readNext();
        if (reader.isEndElement()) {
            // The element being closed is still on the stack, so its parent is one below the top.
            // The parent matters because a section holds objects that are also named subreport,
            // and their end must not clear the prefix.
            if (reader.name() == QStringLiteral("subreport") &&
                open.value(open.size() - 2) == QStringLiteral("subreports"))
                subreport.clear();
            open.removeLast();
            continue;
        }
        if (!reader.isStartElement())
            continue;
        // The element is pushed only at the end of the loop, so the top of the stack is still its
        // parent. The root has none, and value() gives an empty name.
        const QString name = reader.name().toString(), parent = open.value(open.size() - 1);
        const auto attribute = [&reader](const char* n) {
            return reader.attributes().value(QLatin1StringView(n)).toString();
        };
        const QString in = subreport.isEmpty() ? QString() : subreport + u'/';
        // The reader stands after the start tag: the place is its "<"
        const int line = int(reader.lineNumber());
        // The line is decoded first so that the column counts characters and not UTF-8 bytes. The
        // start is held at 0 because lastIndexOf takes a negative one from the end of the line. A
        // "<" found at index 4 gives column 5.
        const qsizetype tag =
            QString::fromUtf8(lines.value(line - 1)).lastIndexOf(u'<', qMax<qsizetype>(0, reader.columnNumber() - 1));
        const Place at{line, int(tag) + 1};
        if (name == QStringLiteral("subreport") && parent == QStringLiteral("subreports")) {
            subreport = attribute("name");
        } else if (name == QStringLiteral("formula") && parent == QStringLiteral("formulas")) {
            places.insert(in + QStringLiteral("formula:") + attribute("name").toUpper(), at);
        } else if (name == QStringLiteral("selection") || name == QStringLiteral("query")) {
            places.insert(in + name, at);
        } else if (name == QStringLiteral("table")) {
            // Kept for the field elements inside this table. The choice between alias and name is
            // that of ReportTable::aliasOrName, from which Checker builds the same key.
            alias = (attribute("alias").isEmpty() ? attribute("name") : attribute("alias")).toUpper();
            places.insert(in + QStringLiteral("table:") + alias, at);
        } else if (name == QStringLiteral("field") && parent == QStringLiteral("table")) {
            places.insert(in + QStringLiteral("field:") + alias + u'.' + attribute("name").toUpper(), at);
        } else if (name == QStringLiteral("group")) {
            // No prefix here: only the main report has groups.
            places.insert(QStringLiteral("group:%1").arg(next(QStringLiteral("group"))), at);
        } else if (name == QStringLiteral("linkField")) {
            // The counter's key carries the prefix too, so the count starts again at 0 in each
            // subreport.
            places.insert(in + QStringLiteral("linkField:%1").arg(next(in + QStringLiteral("linkField"))), at);
        } else if (name == QStringLiteral("section")) {
            places.insert(in + QStringLiteral("section:%1").arg(next(in + QStringLiteral("section"))), at);
        } else if (parent == QStringLiteral("section")) {
            // The counter has already moved past the open section, hence the 1 taken off. For the
            // third object of the second section it holds 2, so the key is "object:1" and the
            // place goes under "object:1:2".
            const int section = counts.value(in + QStringLiteral("section")) - 1;
            const QString key = in + QStringLiteral("object:%1").arg(section);
            places.insert(key + QStringLiteral(":%1").arg(next(key)), at);
        }
        open << name;
    }
    return places;
}

// A parameter's value for compiling: any of its kind.
FormulaValue sampleOf(const QString& kind) {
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

// Holds the state of one check. Problems are gathered in m_problems and never cleared, so each
// check takes a new Checker.
class Checker {
public:
    Checker(const QByteArray& xml, const QString& connection) : m_places(placesIn(xml)), m_connection(connection) {}

    // The order matters. The scopes are built from the definition, checkData then drops the fields
    // the database lacks, and only after that are formulas compiled, so a formula that uses a
    // dropped field is reported too. scopes[0] belongs to the report and scopes[n + 1] to
    // subreport n.
    QList<ReportProblem> check(const ReportDefinition& report) {
        // The names each part's formulas may use: the fields its data reads, its formulas and parameters
        QList<DefinitionScope> scopes{PartScope(report, -1)};
        for (int n = 0; n < report.subreports.size(); ++n)
            scopes << PartScope(report, n);
        checkData(report.data, {}, scopes[0]);
        for (int n = 0; n < report.subreports.size(); ++n)
            checkData(report.subreports[n].data, report.subreports[n].name + u'/', scopes[n + 1]);
        EachFormulaPlace(report, [&](const FormulaPlace& place) {
            const QString in = place.subreport < 0 ? QString() : report.subreports[place.subreport].name + u'/';
            // Part -1, the report, becomes index 0. The part whose names a formula may use is
            // asked for apart from the subreport it stands in, which only gives the prefix of the
            // key.
            const DefinitionScope& scope = scopes[place.scopePart() + 1];
            using K = FormulaPlace::Kind;
            const QString object = in + QStringLiteral("object:%1:%2").arg(place.section).arg(place.object);
            switch (place.kind) {
                case K::Formula: {
                    const NamedFormula& f = place.subreport < 0
                                                ? report.formulas[place.index]
                                                : report.subreports[place.subreport].formulas[place.index];
                    return compile(f.text, QStringLiteral("formuli ") + f.name,
                                   in + QStringLiteral("formula:") + f.name.toUpper(), scope);
                }
                case K::Selection:
                    return compile(*place.text, QStringLiteral("izbirni formuli"), in + QStringLiteral("selection"),
                                   scope);
                case K::Group:
                    return compile(*place.text, QStringLiteral("skupini %1").arg(place.index + 1),
                                   QStringLiteral("group:%1").arg(place.index), scope);
                case K::SectionHiding:
                    return compile(*place.text, QStringLiteral("pogoju skrivanja"),
                                   in + QStringLiteral("section:%1").arg(place.section), scope);
                case K::Field:
                    return compile(*place.text, QStringLiteral("polju"), object, scope);
                // The content is the name of a formula and not its text, so it is only looked up,
                // whatever its letter case. The text is compiled where the formula itself stands.
                case K::FormulaField:
                    if (!scope.formulaText(*place.text))
                        add(object, QStringLiteral("poročilo nima formule %1").arg(*place.text));
                    return;
                case K::ObjectHiding:
                    return compile(*place.text, QStringLiteral("pogoju skrivanja"), object, scope);
                case K::ObjectLook:
                    // The index picks the words for the message: 0 the colour, 1 the background, 2
                    // the bold condition. The order must stay that of the places' indexes.
                    return compile(*place.text,
                                   QStringList{QStringLiteral("barvi po formuli"), QStringLiteral("ozadju po formuli"),
                                               QStringLiteral("pogoju krepkosti")}[place.index],
                                   object, scope);
                case K::Link: {
                    const SubreportDefinition& sub = report.subreports[place.subreport];
                    const QString at = in + QStringLiteral("linkField:%1").arg(place.index);
                    // A link has two sides. The main field is compiled as a formula in the scope
                    // of the place, and the sub field is looked up among the fields of the
                    // subreport's own scope.
                    compile(*place.text, QStringLiteral("povezavi podporočila %1").arg(sub.name), at, scope);
                    const QString subField = sub.links[place.index].subField;
                    // Without tables the subreport declares no fields to look in, so its side is
                    // left unchecked. The keys are upper case, hence toUpper().
                    if (!sub.data.tables.isEmpty() &&
                        scopes[place.subreport + 1].fields.value(subField.toUpper(), -1) < 0)
                        add(at, QStringLiteral("podporočilo %1 nima polja %2").arg(sub.name, subField));
                    return;
                }
            }
        });
        checkObjects(report.sections, {}, scopes[0], report);
        for (int n = 0; n < report.subreports.size(); ++n)
            checkObjects(report.subreports[n].sections, report.subreports[n].name + u'/', scopes[n + 1], report);
        return m_problems;
    }

private:
    void add(const QString& where, const QString& message) {
        // A key that is not in the map gives the default place, 1:1. A key spelled differently
        // here than in placesIn therefore still reports the problem, but at the top of the file.
        const Place at = m_places.value(where);
        m_problems << ReportProblem{at.line, at.column, message};
    }

    // A formula where it stands; an empty one is none.
    void compile(const QString& text, const QString& name, const QString& where, const DefinitionScope& scope) {
        if (text.trimmed().isEmpty())
            return;
        try {
            // The compiled formula is thrown away: only the exception tells anything. Catching it
            // here lets the check go on to the next formula, so one run reports them all.
            CompiledFormula::compile(text, name, scope);
        } catch (const EKymError& e) {
            add(where, e.message());
        }
    }

    // The tables and columns the data reads are in the database (with a
    // connection); the scope keeps only the fields that are.
    void checkData(const ReportData& data, const QString& in, DefinitionScope& scope) {
        // The false keeps Qt from opening the connection by itself. With no name or a closed
        // connection the method leaves at once, and the scope keeps all the fields the definition
        // declares.
        QSqlDatabase db = m_connection.isEmpty() ? QSqlDatabase() : QSqlDatabase::database(m_connection, false);
        if (!db.isOpen())
            return;
        QSqlRecord queryColumns;
        if (!data.sqlQuery.isEmpty()) {
            QSqlQuery query(db);
            // The condition is false for every row, so the database describes the columns without
            // returning data.
            if (!query.exec(QStringLiteral("SELECT * FROM (") + data.sqlQuery + QStringLiteral(") Q WHERE 1 = 0")))
                add(in + QStringLiteral("query"),
                    QStringLiteral("poizvedbe poročila ni mogoče izvesti: ") + query.lastError().text());
            // After a failed query this record is empty, which the loop below takes as "columns
            // unknown". The failure is then one problem and not one more for each field.
            queryColumns = query.record();
        }
        // Both are cleared together, because the numbers in fields are positions in types. The
        // loop below fills them again with the fields that are found.
        scope.fields.clear();
        scope.types.clear();
        for (const ReportTable& table : data.tables) {
            const QString alias = table.aliasOrName();
            // With a query every table is compared with the same columns, those of the query.
            // Otherwise each table is asked for by its database name, not its alias.
            const QSqlRecord columns = !data.sqlQuery.isEmpty() ? queryColumns : db.record(table.name);
            if (data.sqlQuery.isEmpty() && columns.isEmpty())
                add(in + QStringLiteral("table:") + alias.toUpper(),
                    QStringLiteral("tabele %1 ni v bazi").arg(table.name));
            for (const TableField& field : table.fields) {
                // With no columns known the field counts as present. A missing table is thus
                // reported once, and formulas that use its fields bring no further problems.
                bool there = columns.isEmpty();
                for (int c = 0; c < columns.count() && !there; ++c)
                    there = columns.fieldName(c).compare(field.name, Qt::CaseInsensitive) == 0;
                if (!there) {
                    add(in + QStringLiteral("field:") + alias.toUpper() + u'.' + field.name.toUpper(),
                        QStringLiteral("stolpca %1 ni v %2")
                            .arg(field.name,
                                 data.sqlQuery.isEmpty() ? table.name : QStringLiteral("poizvedbi poročila")));
                    // Left out of the scope, so formulas naming this column fail to compile and
                    // are reported at their own places as well.
                    continue;
                }
                scope.addField(table.name, alias, field);
            }
        }
    }

    // The parameters and subreports objects show are there.
    void checkObjects(const QList<ReportSection>& sections, const QString& in, const DefinitionScope& scope,
                      const ReportDefinition& report) {
        using K = ReportObject::Kind;
        // Formula objects are not looked at here, since check() handles them with the formula
        // places.
        for (int s = 0; s < sections.size(); ++s)
            for (int i = 0; i < sections[s].objects.size(); ++i) {
                const ReportObject& o = sections[s].objects[i];
                const QString where = in + QStringLiteral("object:%1:%2").arg(s).arg(i);
                // A parameter is found in any letter case, while a subreport's name below must
                // match exactly.
                if (o.kind == K::Parameter && !scope.parameter(o.content))
                    add(where, QStringLiteral("poročilo nima parametra %1").arg(o.content));
                else if (o.kind == K::Subreport &&
                         std::none_of(report.subreports.begin(), report.subreports.end(),
                                      [&o](const SubreportDefinition& d) { return d.name == o.content; }))
                    add(where, QStringLiteral("poročilo nima podporočila %1").arg(o.content));
            }
    }

    // Filled once in the constructor and only read afterwards.
    QHash<QString, Place> m_places;
    QString m_connection;
    QList<ReportProblem> m_problems;
};

}  // namespace

DefinitionScope::DefinitionScope(const ReportData& data, const QList<NamedFormula>& formulas,
                                 const QList<ParameterField>& parameters) {
    // Fields are taken as declared, whether or not a database has them.
    for (const ReportTable& t : data.tables)
        for (const TableField& f : t.fields)
            addField(t.name, t.aliasOrName(), f);
    for (const NamedFormula& f : formulas)  // the first of a name, as the engine finds it
        if (!this->formulas.contains(f.name.toUpper()))
            this->formulas.insert(f.name.toUpper(), f.text);
    for (const ParameterField& p : parameters)
        this->parameters.insert(p.name.toUpper(), sampleOf(p.kind));
}

// The part must be -1 or an index into report.subreports. Only the report's own scope gets groups,
// so in a subreport registerSummary has none to match.
DefinitionScope PartScope(const ReportDefinition& report, int part) {
    if (part < 0) {
        DefinitionScope scope(report.data, report.formulas, report.parameters);
        for (const ReportGroup& g : report.groups)
            scope.groups << g.expression;
        return scope;
    }
    const SubreportDefinition& sub = report.subreports[part];
    // The subreport's formulas go first because the constructor keeps the first of a name: one
    // named TOTAL in both parts means the subreport's.
    return DefinitionScope(sub.data, sub.formulas + report.formulas, report.parameters);
}

// Enters one field under two keys with one index. The first field ID of table ORDERS with alias O
// gives O.ID and ORDERS.ID, both 0. If a table is used under two aliases, TABLE.FIELD leads to the
// one added last, as insert replaces the value.
void DefinitionScope::addField(const QString& table, const QString& alias, const TableField& field) {
    const int index = int(types.size());
    fields.insert((alias + u'.' + field.name).toUpper(), index);
    fields.insert((table + u'.' + field.name).toUpper(), index);
    using T = FormulaValue::Type;
    static const QHash<QString, T> kinds{
        {QStringLiteral("integer"), T::Number}, {QStringLiteral("number"), T::Number},
        {QStringLiteral("text"), T::Text},      {QStringLiteral("memo"), T::Text},
        {QStringLiteral("date"), T::Date},      {QStringLiteral("datetime"), T::DateTime},
        {QStringLiteral("boolean"), T::Boolean}};
    // Appended for every field, also one of a kind not listed such as blob, which gets Null.
    // Skipping it would shift the indexes of all later fields.
    types << kinds.value(field.kind, T::Null);
}

// The table may be given by alias or by name, in any letter case. The result is -1 when there is
// no such field.
int DefinitionScope::fieldIndex(const QString& table, const QString& field) const {
    return fields.value((table + u'.' + field).toUpper(), -1);
}

std::optional<QString> DefinitionScope::formulaText(const QString& name) const {
    const auto it = formulas.constFind(name.toUpper());
    return it == formulas.cend() ? std::nullopt : std::optional<QString>(*it);
}

std::optional<FormulaValue> DefinitionScope::parameter(const QString& name) const {
    const auto it = parameters.constFind(name.toUpper());
    return it == parameters.cend() ? std::nullopt : std::optional<FormulaValue>(*it);
}

// Checks only the group a summary names. With fewer than two children the call names none, and
// there is nothing to do.
void DefinitionScope::registerSummary(const FormulaNode& call, const SummaryArgument& argument) const {
    Q_UNUSED(argument);
    if (call.children.size() < 2)
        return;
    std::vector<FormulaTree> trees;
    for (const QString& g : groups) {
        try {
            trees.push_back(ParseFormula(g, QStringLiteral("skupini")));
        } catch (const EKymError&) {
            // The empty tree holds the group's position, so the trees after it keep the index of
            // their group.
            trees.emplace_back();  // its own error where the group stands
        }
    }
    std::vector<const FormulaNode*> named;
    // These pointers are borrowed from trees, which has to live until NamedGroup returns.
    for (const FormulaTree& t : trees)
        named.push_back(t.get());
    // The result is not used. An exception thrown here is not caught in this method and goes on to
    // the caller.
    NamedGroup(call, named);
}

QString ReportProblem::text(const QString& file) const {
    return QStringLiteral("%1:%2:%3: %4").arg(file).arg(line).arg(column).arg(message);
}

// Problems with the file itself come back in the list like the others, not as exceptions: one that
// cannot be opened gives a single problem at 1:1.
QList<ReportProblem> CheckReportFile(const QString& path, const QString& connectionName) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {ReportProblem{1, 1, QStringLiteral("datoteke poročila ni mogoče prebrati: ") + file.errorString()}};
    const QByteArray xml = file.readAll();
    ReportDefinition report;
    try {
        report = ParseReportXml(xml, path);
    } catch (const EReportFileError& e) {
        // "file, vrstica N: problem"
        static const QRegularExpression form(QStringLiteral("^.*, vrstica (\\d+): (.*)$"),
                                             QRegularExpression::DotMatchesEverythingOption);
        const QRegularExpressionMatch m = form.match(e.message());
        return {m.hasMatch() ? ReportProblem{m.captured(1).toInt(), 1, m.captured(2)}
                             : ReportProblem{1, 1, e.message()}};
    }
    // Reached only after the parser has accepted the same bytes, so placesIn meets well-formed XML
    // and its stack of open elements stays balanced.
    return Checker(xml, connectionName).check(report);
}
