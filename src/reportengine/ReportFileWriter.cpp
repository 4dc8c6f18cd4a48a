// Writes a report definition in its XML form; reading it back gives an equal definition.

#include "ReportFile.h"

#include <QLocale>
#include <QSaveFile>
#include <QXmlStreamWriter>

namespace {

// The shortest text that reads back as the same number.
QString numberText(double v) { return QString::number(v, 'g', QLocale::FloatingPointShortest); }
QString boolText(bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); }

// Drives one forward-only XML stream through a whole definition. An attribute can be added only
// while its element's start tag is still open, so each method writes attributes first, then child
// elements or text. Optional values equal to their default are left out, so a missing attribute
// stands for the default.
class Writer {
public:
    // The bytes go into the caller's array, which must outlive the writer. Auto formatting puts
    // elements on indented lines of their own.
    explicit Writer(QByteArray* out) : m_xml(out) { m_xml.setAutoFormatting(true); }

    void write(const ReportDefinition& r) {
        m_xml.writeStartDocument();
        m_xml.writeStartElement(QStringLiteral("report"));
        m_xml.writeAttribute(QStringLiteral("version"), QStringLiteral("1"));
        optional("title", r.title);
        optional("printer", r.printer);
        // A default-constructed PageSetup supplies the values to leave out, so changing a default
        // there also changes what a file without the attribute means.
        const PageSetup defaults;
        // Compared with case: a size that differs from the default only in its letters' case is
        // still written.
        if (r.page.size != defaults.size)
            m_xml.writeAttribute(QStringLiteral("pageSize"), r.page.size);
        if (r.page.landscape)
            m_xml.writeAttribute(QStringLiteral("landscape"), boolText(true));
        number("marginLeft", r.page.marginLeft, defaults.marginLeft);
        number("marginTop", r.page.marginTop, defaults.marginTop);
        number("marginRight", r.page.marginRight, defaults.marginRight);
        number("marginBottom", r.page.marginBottom, defaults.marginBottom);
        // The first child elements of the report start here, so every report attribute has to be
        // written above this call.
        data(r.data);
        if (!r.parameters.isEmpty()) {
            m_xml.writeStartElement(QStringLiteral("parameters"));
            for (const ParameterField& p : r.parameters) {
                // An empty element closes itself at the next element written. A writeEndElement
                // for it would close the surrounding list instead.
                m_xml.writeEmptyElement(QStringLiteral("parameter"));
                m_xml.writeAttribute(QStringLiteral("name"), p.name);
                m_xml.writeAttribute(QStringLiteral("kind"), p.kind);
                optional("default", p.defaultValue);
                optional("prompt", p.prompt);
            }
            m_xml.writeEndElement();
        }
        formulas(r.formulas);
        if (!r.groups.isEmpty()) {
            m_xml.writeStartElement(QStringLiteral("groups"));
            // The order carries meaning: sections refer to a group by its place in this list,
            // counted from 1 with the outermost first.
            for (const ReportGroup& g : r.groups) {
                m_xml.writeEmptyElement(QStringLiteral("group"));
                m_xml.writeAttribute(QStringLiteral("expression"), g.expression);
                flag("descending", g.descending);
                flag("newPageAfter", g.newPageAfter);
                flag("resetPageNumber", g.resetPageNumber);
                flag("keepTogether", g.keepTogether);
            }
            m_xml.writeEndElement();
        }
        sections(r.sections);
        if (!r.subreports.isEmpty()) {
            m_xml.writeStartElement(QStringLiteral("subreports"));
            for (const SubreportDefinition& s : r.subreports) {
                m_xml.writeStartElement(QStringLiteral("subreport"));
                m_xml.writeAttribute(QStringLiteral("name"), s.name);
                data(s.data);
                if (!s.links.isEmpty()) {
                    // Named apart from the "links" that data() may have just written in the same
                    // subreport: those join tables, these tie the subreport to the main report's
                    // row.
                    m_xml.writeStartElement(QStringLiteral("linkFields"));
                    for (const SubreportLink& l : s.links) {
                        m_xml.writeEmptyElement(QStringLiteral("linkField"));
                        // The layout compiles this as a formula over the main report's row and
                        // hands its value to the subreport under the "sub" name.
                        m_xml.writeAttribute(QStringLiteral("main"), l.mainField);
                        m_xml.writeAttribute(QStringLiteral("sub"), l.subField);
                    }
                    m_xml.writeEndElement();
                }
                formulas(s.formulas);
                sections(s.sections);
                m_xml.writeEndElement();
            }
            m_xml.writeEndElement();
        }
        // The flag decides, not the row count: saved data with two columns and no rows still gives
        // an element with two columns, distinct from a report without saved data.
        if (r.savedData.present) {
            m_xml.writeStartElement(QStringLiteral("savedData"));
            for (int i = 0; i < r.savedData.columns.size(); ++i) {
                m_xml.writeEmptyElement(QStringLiteral("column"));
                m_xml.writeAttribute(QStringLiteral("name"), r.savedData.columns[i]);
                // value() gives an empty kind when the list of kinds is shorter than that of
                // columns, where indexing would run past its end.
                m_xml.writeAttribute(QStringLiteral("kind"), r.savedData.kinds.value(i));
            }
            for (int row = 0; row < r.savedData.rows.size(); ++row) {
                m_xml.writeStartElement(QStringLiteral("row"));
                // Cells carry no column name; the n-th cell belongs to the n-th column, so null
                // cells are written too to keep the later ones in place.
                for (int i = 0; i < r.savedData.rows[row].size(); ++i) {
                    m_xml.writeStartElement(QStringLiteral("v"));
                    // Tells a null from an empty text, which would otherwise look alike. A row or
                    // cell without an entry in nulls counts as not null.
                    if (r.savedData.nulls.value(row).value(i))
                        m_xml.writeAttribute(QStringLiteral("null"), QStringLiteral("true"));
                    m_xml.writeCharacters(r.savedData.rows[row][i]);
                    m_xml.writeEndElement();
                }
                m_xml.writeEndElement();
            }
            m_xml.writeEndElement();
        }
        m_xml.writeEndElement();
        m_xml.writeEndDocument();
    }

private:
    // Null and empty strings are both left out, so the file does not tell them apart.
    void optional(const char* name, const QString& value) {
        if (!value.isEmpty())
            m_xml.writeAttribute(QLatin1StringView(name), value);
    }
    // The comparison is exact on purpose of the round trip: with a fallback of 0.2, a value of 0.2
    // is left out but 0.20001 is written, not rounded away.
    void number(const char* name, double value, double fallback) {
        if (value != fallback)
            m_xml.writeAttribute(QLatin1StringView(name), numberText(value));
    }
    void flag(const char* name, bool value) {
        if (value)
            m_xml.writeAttribute(QLatin1StringView(name), boolText(true));
    }

    // Shared by the report and its subreports. It writes child elements only, so the caller's
    // attributes must be complete before the call.
    void data(const ReportData& d) {
        if (!d.tables.isEmpty()) {
            m_xml.writeStartElement(QStringLiteral("tables"));
            for (const ReportTable& t : d.tables) {
                m_xml.writeStartElement(QStringLiteral("table"));
                m_xml.writeAttribute(QStringLiteral("name"), t.name);
                m_xml.writeAttribute(QStringLiteral("alias"), t.alias);
                for (const TableField& f : t.fields) {
                    m_xml.writeEmptyElement(QStringLiteral("field"));
                    m_xml.writeAttribute(QStringLiteral("name"), f.name);
                    m_xml.writeAttribute(QStringLiteral("kind"), f.kind);
                }
                m_xml.writeEndElement();
            }
            m_xml.writeEndElement();
        }
        if (!d.links.isEmpty()) {
            m_xml.writeStartElement(QStringLiteral("links"));
            for (const TableLink& l : d.links) {
                m_xml.writeEmptyElement(QStringLiteral("link"));
                // Alias and field share one attribute: alias "ord" and field "id" become "ord.id".
                m_xml.writeAttribute(QStringLiteral("from"), l.fromAlias + u'.' + l.fromField);
                m_xml.writeAttribute(QStringLiteral("to"), l.toAlias + u'.' + l.toField);
                // A link without this attribute is not a left outer join.
                if (l.join == TableLink::Join::LeftOuter)
                    m_xml.writeAttribute(QStringLiteral("join"), QStringLiteral("leftOuter"));
            }
            m_xml.writeEndElement();
        }
        if (!d.sqlQuery.isEmpty())
            m_xml.writeTextElement(QStringLiteral("query"), d.sqlQuery);
        if (!d.selection.isEmpty())
            m_xml.writeTextElement(QStringLiteral("selection"), d.selection);
    }

    void formulas(const QList<NamedFormula>& list) {
        if (list.isEmpty())
            return;
        m_xml.writeStartElement(QStringLiteral("formulas"));
        for (const NamedFormula& f : list) {
            m_xml.writeStartElement(QStringLiteral("formula"));
            m_xml.writeAttribute(QStringLiteral("name"), f.name);
            m_xml.writeCharacters(f.text);
            m_xml.writeEndElement();
        }
        m_xml.writeEndElement();
    }

    void sections(const QList<ReportSection>& list) {
        if (list.isEmpty())
            return;
        // Indexed by the section kind's number, so the names must stand in the enum's order
        // without gaps. A new kind needs its name at the same position, or the lookup picks a
        // wrong name or reads past the end.
        static const char* const kinds[] = {"reportHeader", "pageHeader", "groupHeader", "details",
                                            "groupFooter",  "pageFooter", "reportFooter"};
        m_xml.writeStartElement(QStringLiteral("sections"));
        for (const ReportSection& s : list) {
            m_xml.writeStartElement(QStringLiteral("section"));
            m_xml.writeAttribute(QStringLiteral("kind"), QLatin1StringView(kinds[int(s.kind)]));
            // 0 means the section belongs to no group; the header of the second group gets "2".
            if (s.group > 0)
                m_xml.writeAttribute(QStringLiteral("group"), QString::number(s.group));
            m_xml.writeAttribute(QStringLiteral("height"), numberText(s.height));
            flag("keepTogether", s.keepTogether);
            flag("suppress", s.suppress);
            optional("suppressIf", s.suppressIf);
            flag("newPageBefore", s.newPageBefore);
            flag("newPageAfter", s.newPageAfter);
            // The list order is kept because the layout emits page items in it.
            for (const ReportObject& o : s.objects)
                object(o);
            m_xml.writeEndElement();
        }
        m_xml.writeEndElement();
    }

    void object(const ReportObject& o) {
        using K = ReportObject::Kind;
        // Gives the element its name, indexed by the object kind's number; it has to follow that
        // enum's order just as the section names follow theirs.
        static const char* const names[] = {"text", "field", "formula", "parameter", "special",
                                            "line", "box",   "picture", "subreport"};
        m_xml.writeStartElement(QLatin1StringView(names[int(o.kind)]));
        m_xml.writeAttribute(QStringLiteral("x"), numberText(o.x));
        m_xml.writeAttribute(QStringLiteral("y"), numberText(o.y));
        m_xml.writeAttribute(QStringLiteral("width"), numberText(o.width));
        m_xml.writeAttribute(QStringLiteral("height"), numberText(o.height));
        const ReportFont font;
        if (o.font.family != font.family)
            m_xml.writeAttribute(QStringLiteral("font"), o.font.family);
        number("size", o.font.size, font.size);
        flag("bold", o.font.bold);
        flag("italic", o.font.italic);
        flag("underline", o.font.underline);
        // "left" is never looked up, as left alignment is left out below, but it holds position 0
        // so that the other names match their numbers.
        static const char* const aligns[] = {"left", "center", "right", "justify"};
        if (o.align != ReportObject::Align::Left)
            m_xml.writeAttribute(QStringLiteral("align"), QLatin1StringView(aligns[int(o.align)]));
        // What the object shows, then how (the order a report's author writes them in)
        switch (o.kind) {
            case K::Field:
                m_xml.writeAttribute(QStringLiteral("source"), o.content);
                break;
            // The bare name is stored; for a formula "Total" the layout itself builds {@Total},
            // and for a parameter {?Total}.
            case K::Formula:
            case K::Parameter:
            case K::Subreport:
                m_xml.writeAttribute(QStringLiteral("name"), o.content);
                break;
            case K::Special:
                m_xml.writeAttribute(QStringLiteral("what"), o.content);
                break;
            // The layout resolves a relative name against its picture folder, so the path is
            // written just as it was given.
            case K::Picture:
                m_xml.writeAttribute(QStringLiteral("file"), o.content);
                break;
            // A text's content follows as characters after the last attribute. Lines and boxes
            // have no content to show, so whatever they hold there is not written.
            case K::Text:
            case K::Line:
            case K::Box:
                break;
        }
        optional("format", o.format);
        flag("canGrow", o.canGrow);
        // Other kinds do not get their line width written, even when it differs from 0.2.
        if (o.kind == K::Line || o.kind == K::Box)
            number("lineWidth", o.lineWidth, 0.2);
        optional("color", o.color);
        optional("background", o.background);
        number("border", o.border, 0);
        flag("suppress", o.suppress);
        optional("suppressIf", o.suppressIf);
        optional("colorFormula", o.colorFormula);
        optional("backgroundFormula", o.backgroundFormula);
        optional("boldIf", o.boldIf);
        // Has to come last: characters end the start tag, and no attribute could follow them.
        if (o.kind == K::Text)
            m_xml.writeCharacters(o.content);
        m_xml.writeEndElement();
    }

    QXmlStreamWriter m_xml;
};

}  // namespace

// The whole document is built in memory, so it can be had without touching a file.
QByteArray ReportXml(const ReportDefinition& report) {
    QByteArray xml;
    Writer(&xml).write(report);
    return xml;
}

// QSaveFile writes to a temporary file and replaces the target only on commit, so a failure leaves
// an earlier report at that path as it was.
void WriteReportFile(const ReportDefinition& report, const QString& path) {
    QSaveFile file(path);
    const QByteArray xml = ReportXml(report);
    // The steps run in this order and stop at the first failure. A short write counts as one,
    // since fewer bytes than xml.size() would be a cut-off document; without the commit the
    // temporary file is discarded when the exception leaves the function.
    if (!file.open(QIODevice::WriteOnly) || file.write(xml) != xml.size() || !file.commit())
        throw EReportFileError(
            QStringLiteral("%1: datoteke poročila ni mogoče zapisati: %2").arg(path, file.errorString()));
}
