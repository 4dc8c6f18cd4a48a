// Reads the XML form of a report definition, refusing anything it does not know.

#include "ReportFile.h"

#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <cmath>
#include <limits>

namespace {

// Builds the definition in one forward pass over the XML stream. A method that reads an element is
// entered with the stream on its start tag and must leave it on the matching end tag. Attributes
// belong to the current tag, so they are read before moving on to children or text. The first
// problem throws and ends the reading.
class Reader {
public:
    Reader(const QByteArray& xml, const QString& fileName) : m_xml(xml), m_file(fileName) {}

    ReportDefinition read() {
        ReportDefinition report;
        // nextElement passes over the XML declaration and comments, so the first element it stops
        // at is the root.
        if (!nextElement() || m_xml.name() != QStringLiteral("report"))
            fail(m_xml.hasError() ? m_xml.errorString() : QStringLiteral("korenski element mora biti <report>"));
        allow({"version", "title", "printer", "pageSize", "landscape", "marginLeft", "marginTop", "marginRight",
               "marginBottom"});
        // A file without a version is read as version 1.
        if (text("version", QStringLiteral("1")) != QStringLiteral("1"))
            fail(QStringLiteral("različica %1 ni znana").arg(text("version", {})));
        report.title = text("title", {});
        report.printer = text("printer", {});
        report.page.size = text("pageSize", QStringLiteral("A4"));
        report.page.landscape = boolean("landscape", false);
        report.page.marginLeft = number("marginLeft", 10);
        report.page.marginTop = number("marginTop", 10);
        report.page.marginRight = number("marginRight", 10);
        report.page.marginBottom = number("marginBottom", 10);
        // The data elements a report shares with subreports are tried first, then the report's
        // own. They may come in any order. The lists are appended to, so a second <formulas> adds
        // to the first, while a second <savedData> replaces it.
        children([&](QStringView name) {
            if (readData(name, report.data))
                return;
            if (name == QStringLiteral("parameters"))
                list("parameter", [&] { report.parameters << parameter(); });
            else if (name == QStringLiteral("formulas"))
                list("formula", [&] { report.formulas << formula(); });
            else if (name == QStringLiteral("groups"))
                list("group", [&] { report.groups << group(); });
            else if (name == QStringLiteral("sections"))
                list("section", [&] { report.sections << section(); });
            else if (name == QStringLiteral("subreports"))
                list("subreport", [&] { report.subreports << subreport(); });
            else if (name == QStringLiteral("savedData"))
                report.savedData = savedData();
            else
                unknown();
        });
        // The stream finds errors only as far as it has read, so it is run to its end to catch
        // anything wrong behind the root element.
        while (!m_xml.atEnd()) {
            m_xml.readNext();
            if (m_xml.isStartElement())
                fail(QStringLiteral("za </report> ne sme biti ničesar"));
        }
        if (m_xml.hasError())
            fail(m_xml.errorString());
        // Done last, when the sections of the report and of its subreports are all there, because
        // ids are unique across both. The objects arrive with id 0 and are numbered from 1.
        NumberObjects(report);
        return report;
    }

private:
    [[noreturn]] void fail(const QString& problem) const {
        // CheckReportFile takes this text apart again to get the line and the problem, so a change
        // of its form has to be made there too. The line is where the stream stands now, which is
        // why checks are made before reading further.
        throw EReportFileError(QStringLiteral("%1, vrstica %2: %3").arg(m_file).arg(m_xml.lineNumber()).arg(problem));
    }

    // Names the element the stream is on, so it must be called before anything more is read.
    [[noreturn]] void unknown() const { fail(QStringLiteral("neznan element <%1>").arg(m_xml.name())); }

    // Moves to the next child and returns true, or returns false on the end tag of the enclosing
    // element. This works only if the child before was read up to its own end tag. Otherwise that
    // tag would be taken for the parent's, and the parent's loop would stop too early.
    bool nextElement() {
        while (!m_xml.atEnd()) {
            m_xml.readNext();
            if (m_xml.isStartElement())
                return true;
            if (m_xml.isEndElement())
                return false;
            // White space between elements and comments are passed over. Other text is refused, as
            // elements that hold text are read with readElementText and not through here.
            if (m_xml.isCharacters() && !m_xml.isWhitespace())
                fail(QStringLiteral("nepričakovano besedilo \"%1\"").arg(m_xml.text().toString().trimmed()));
        }
        // atEnd() is also true after a parse error, so the two have to be told apart here.
        if (m_xml.hasError())
            fail(m_xml.errorString());
        return false;
    }

    // Calls `each` for every child element of the current one.
    template <typename Each>
    void children(Each each) {
        // The name is a view into the stream's own data. A callback compares it first and only
        // then reads on.
        while (nextElement())
            each(m_xml.name());
    }

    // The children of a wrapper element (<tables>, <sections>, …), all named `element`.
    template <typename Read>
    void list(const char* element, Read read) {
        // A wrapper carries no attributes of its own. This has to come before each(), which leaves
        // the start tag.
        allow({});
        each(element, read);
    }

    // The children of the current element, all named `element`.
    template <typename Read>
    void each(const char* element, Read read) {
        // Used directly for elements that have attributes as well as children of one kind, such as
        // a table with its fields.
        children([&](QStringView name) {
            if (name != QLatin1StringView(element))
                unknown();
            read();
        });
    }

    // Refuses any attribute not in the list, so a misspelled one stops the reading and does not
    // quietly leave a default in place. An attribute added to the format must be listed where its
    // element is read.
    void allow(std::initializer_list<const char*> names) const {
        for (const QXmlStreamAttribute& a : m_xml.attributes()) {
            const bool known = std::any_of(names.begin(), names.end(),
                                           [&a](const char* n) { return a.name() == QLatin1StringView(n); });
            if (!known)
                fail(QStringLiteral("neznan atribut %1 elementa <%2>").arg(a.name(), m_xml.name()));
        }
    }

    // The fallback stands in only for an attribute that is absent. One written as empty gives an
    // empty text, which number, boolean and choice then treat as absent.
    QString text(const char* name, const QString& fallback) const {
        const QXmlStreamAttributes a = m_xml.attributes();
        return a.hasAttribute(QLatin1StringView(name)) ? a.value(QLatin1StringView(name)).toString() : fallback;
    }

    // Asks only that the attribute is there; an empty value passes.
    QString required(const char* name) const {
        if (!m_xml.attributes().hasAttribute(QLatin1StringView(name)))
            fail(QStringLiteral("<%1> potrebuje atribut %2").arg(m_xml.name(), QLatin1StringView(name)));
        return text(name, {});
    }

    double number(const char* name, double fallback) const {
        const QString t = text(name, {});
        if (t.isEmpty())
            return fallback;
        bool ok = false;
        const double v = t.toDouble(&ok);
        if (!ok || !std::isfinite(v))
            fail(QStringLiteral("%1=\"%2\" ni število").arg(QLatin1StringView(name), t));
        return v;
    }

    // A count or a level: a whole number an int holds.
    int whole(const char* name, int fallback) const {
        const double v = number(name, fallback);
        // The range is tested before the conversion, because converting a double that an int
        // cannot hold is undefined. "2" and "2.0" both give 2, while "2.5" and "3000000000" are
        // refused.
        if (v != std::floor(v) || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
            fail(QStringLiteral("%1=\"%2\" ni celo število").arg(QLatin1StringView(name)).arg(v));
        return int(v);
    }

    // "#rrggbb" or nothing
    QString colour(const char* name) const {
        const QString t = text(name, {});
        // Exactly six hexadecimal digits: "#1A2b3c" passes, "#fff" and "red" do not. It is static
        // so that the pattern is not built anew for each object.
        static const QRegularExpression rgb(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
        if (!t.isEmpty() && !rgb.match(t).hasMatch())
            fail(QStringLiteral("%1=\"%2\" ni barva #rrggbb").arg(QLatin1StringView(name), t));
        return t;
    }

    bool boolean(const char* name, bool fallback) const {
        const QString t = text(name, {});
        if (t.isEmpty())
            return fallback;
        // Only these two words in lower case are taken: "1", "yes" and "True" are refused.
        if (t != QStringLiteral("true") && t != QStringLiteral("false"))
            fail(QStringLiteral("%1=\"%2\" mora biti true ali false").arg(QLatin1StringView(name), t));
        return t == QStringLiteral("true");
    }

    // Maps a word of the file to an enum value. Absent or empty gives the fallback, but an unknown
    // word is an error. No return is needed at the end, since fail never comes back.
    template <typename E>
    E choice(const char* name, std::initializer_list<std::pair<const char*, E>> values, E fallback) const {
        const QString t = text(name, {});
        if (t.isEmpty())
            return fallback;
        for (const auto& [word, value] : values)
            if (t == QLatin1StringView(word))
                return value;
        fail(QStringLiteral("%1=\"%2\" ni znano").arg(QLatin1StringView(name), t));
    }

    // The text content of a leaf element.
    QString content() {
        allow({});
        // Reads up to and including the end tag, so the caller must not call end() after it. A
        // child element inside the text is made an error of the stream, which the next test turns
        // into an exception.
        const QString t = m_xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        if (m_xml.hasError())
            fail(m_xml.errorString());
        return t;
    }

    // Returns false without having moved the stream, so the caller can go on to compare the name
    // with its own elements. When it returns true, the element has been read to its end.
    bool readData(QStringView name, ReportData& data) {
        if (name == QStringLiteral("tables"))
            list("table", [&] { data.tables << table(); });
        else if (name == QStringLiteral("links"))
            list("link", [&] { data.links << link(); });
        else if (name == QStringLiteral("query"))
            data.sqlQuery = content();
        else if (name == QStringLiteral("selection"))
            data.selection = content();
        else
            return false;
        return true;
    }

    ReportTable table() {
        allow({"name", "alias"});
        ReportTable t;
        t.name = required("name");
        // Without an alias attribute the table's name is stored as the alias.
        t.alias = text("alias", t.name);
        each("field", [&] {
            allow({"name", "kind"});
            TableField f;
            f.name = required("name");
            f.kind = choiceText("kind", {"integer", "number", "text", "memo", "date", "datetime", "boolean", "blob"},
                                QStringLiteral("text"));
            t.fields << f;
            // Takes the field's end tag. Without it each() would see that tag as the end of the
            // table and lose the fields after this one.
            end();
        });
        return t;
    }

    // Like choice, but keeps the word itself. The fallback has to pass the list as well, so an
    // empty fallback makes the attribute required, and an attribute written as empty is refused.
    QString choiceText(const char* name, std::initializer_list<const char*> values, const QString& fallback) const {
        const QString t = text(name, fallback);
        for (const char* v : values)
            if (t == QLatin1StringView(v))
                return t;
        fail(QStringLiteral("%1=\"%2\" ni znano").arg(QLatin1StringView(name), t));
    }

    // A field written alias.field.
    QPair<QString, QString> dotted(const char* name) const {
        const QString t = required(name);
        // Splits at the last dot, so the alias may hold dots itself: "a.b.c" gives alias "a.b" and
        // field "c".
        const qsizetype dot = t.lastIndexOf(u'.');
        // No dot gives -1 and a leading dot 0, so the first test covers both a missing and an
        // empty alias. The second covers an empty field, as in "a.".
        if (dot <= 0 || dot == t.size() - 1)
            fail(QStringLiteral("%1=\"%2\" mora biti zapisano kot alias.polje").arg(QLatin1StringView(name), t));
        return {t.left(dot), t.mid(dot + 1)};
    }

    TableLink link() {
        allow({"from", "to", "join"});
        TableLink l;
        std::tie(l.fromAlias, l.fromField) = dotted("from");
        std::tie(l.toAlias, l.toField) = dotted("to");
        l.join = choice<TableLink::Join>("join",
                                         {{"inner", TableLink::Join::Inner}, {"leftOuter", TableLink::Join::LeftOuter}},
                                         TableLink::Join::Inner);
        end();
        return l;
    }

    // The default value is kept as text and is not compared with the kind here.
    ParameterField parameter() {
        allow({"name", "kind", "default", "prompt"});
        ParameterField p;
        p.name = required("name");
        p.kind = choiceText("kind", {"text", "number", "date", "datetime", "boolean"}, QStringLiteral("text"));
        p.defaultValue = text("default", {});
        p.prompt = text("prompt", {});
        end();
        return p;
    }

    NamedFormula formula() {
        NamedFormula f;
        f.name = required("name");
        // content() does not serve here, as it allows no attributes. The check stands before the
        // text is read, since reading it moves the stream off the start tag.
        allowOnly("name");
        f.text = m_xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        if (m_xml.hasError())
            fail(m_xml.errorString());
        return f;
    }

    void allowOnly(const char* name) const { allow({name}); }

    // The groups' order in the file is kept, and it is their order of nesting, outermost first.
    ReportGroup group() {
        allow({"expression", "descending", "newPageAfter", "resetPageNumber", "keepTogether"});
        ReportGroup g;
        g.expression = required("expression");
        g.descending = boolean("descending", false);
        g.newPageAfter = boolean("newPageAfter", false);
        g.resetPageNumber = boolean("resetPageNumber", false);
        g.keepTogether = boolean("keepTogether", false);
        end();
        return g;
    }

    ReportSection section() {
        allow({"kind", "group", "height", "keepTogether", "suppress", "suppressIf", "newPageBefore", "newPageAfter"});
        using K = ReportSection::Kind;
        ReportSection s;
        s.kind = choice<K>("kind",
                           {{"reportHeader", K::ReportHeader},
                            {"pageHeader", K::PageHeader},
                            {"groupHeader", K::GroupHeader},
                            {"details", K::Details},
                            {"groupFooter", K::GroupFooter},
                            {"pageFooter", K::PageFooter},
                            {"reportFooter", K::ReportFooter}},
                           K::Details);
        // Groups are numbered from 1 here, so the default 0 means none. That is refused just below
        // for group headers and footers, which cannot do without a group; for other kinds the
        // number is only stored.
        s.group = whole("group", 0);
        if ((s.kind == K::GroupHeader || s.kind == K::GroupFooter) && s.group < 1)
            fail(QStringLiteral("razdelek skupine potrebuje group=\"1\" ali več"));
        s.height = number("height", 5);
        s.keepTogether = boolean("keepTogether", false);
        s.suppress = boolean("suppress", false);
        s.suppressIf = text("suppressIf", {});
        s.newPageBefore = boolean("newPageBefore", false);
        s.newPageAfter = boolean("newPageAfter", false);
        // Every child is an object, and its element name says which kind, so there is no wrapper
        // around the objects.
        children([&](QStringView name) { s.objects << object(name); });
        return s;
    }

    ReportObject object(QStringView name) {
        using K = ReportObject::Kind;
        // The element names and the kinds they stand for. A new kind needs a line here and a case
        // in the switch below that fills its content.
        static const QList<QPair<QString, K>> kinds = {{QStringLiteral("text"), K::Text},
                                                       {QStringLiteral("field"), K::Field},
                                                       {QStringLiteral("formula"), K::Formula},
                                                       {QStringLiteral("parameter"), K::Parameter},
                                                       {QStringLiteral("special"), K::Special},
                                                       {QStringLiteral("line"), K::Line},
                                                       {QStringLiteral("box"), K::Box},
                                                       {QStringLiteral("picture"), K::Picture},
                                                       {QStringLiteral("subreport"), K::Subreport}};
        ReportObject o;
        const auto kind = std::find_if(kinds.begin(), kinds.end(), [&name](const auto& k) { return k.first == name; });
        // unknown() throws, so the iterator is valid from here on.
        if (kind == kinds.end())
            unknown();
        o.kind = kind->second;
        // One list serves all kinds. Of its names, source, name, what and file are read only in
        // the switch below, by the kinds that take their content from them.
        allow({"x",         "y",      "width",      "height", "font",         "size",
               "bold",      "italic", "underline",  "align",  "format",       "canGrow",
               "lineWidth", "color",  "background", "border", "suppress",     "suppressIf",
               "source",    "name",   "what",       "file",   "colorFormula", "backgroundFormula",
               "boldIf"});
        o.x = number("x", 0);
        o.y = number("y", 0);
        o.width = number("width", 0);
        o.height = number("height", 0);
        o.font.family = text("font", QStringLiteral("Arial"));
        o.font.size = number("size", 10);
        o.font.bold = boolean("bold", false);
        o.font.italic = boolean("italic", false);
        o.font.underline = boolean("underline", false);
        using A = ReportObject::Align;
        o.align = choice<A>(
            "align", {{"left", A::Left}, {"center", A::Center}, {"right", A::Right}, {"justify", A::Justify}}, A::Left);
        o.format = text("format", {});
        o.canGrow = boolean("canGrow", false);
        // For other kinds the member keeps its default 0.2 even if the file gives a width. The
        // width is part of the comparison of objects, so a value without effect would make
        // equal-looking objects differ.
        if (o.kind == K::Line || o.kind == K::Box)  // the only ones drawn with it
            o.lineWidth = number("lineWidth", 0.2);
        o.color = colour("color");
        o.background = colour("background");
        o.border = number("border", 0);
        o.suppress = boolean("suppress", false);
        o.suppressIf = text("suppressIf", {});
        o.colorFormula = text("colorFormula", {});
        o.backgroundFormula = text("backgroundFormula", {});
        o.boldIf = text("boldIf", {});
        switch (o.kind) {
            case K::Text:
                // Reading the text also takes the end tag, so this case returns at once. Going on
                // to end() would read the following sibling or the end of the section.
                o.content = m_xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
                if (m_xml.hasError())
                    fail(m_xml.errorString());
                return o;
            case K::Field:
                o.content = required("source");
                break;
            case K::Formula:
            case K::Parameter:
            case K::Subreport:
                o.content = required("name");
                break;
            case K::Special:
                // With an empty fallback an absent attribute fails too, as the empty word is not
                // in the list.
                o.content = choiceText("what",
                                       {"pageNumber", "pageCount", "pageNofM", "printDate", "printTime", "reportTitle",
                                        "recordNumber", "groupName"},
                                       {});
                break;
            case K::Picture:
                o.content = required("file");
                break;
            case K::Line:
            case K::Box:
                break;
        }
        // All kinds but Text come here: their element must be empty, and its end tag is taken.
        end();
        return o;
    }

    // Reads the same data, formulas and sections as the report itself, plus the links to it.
    // Parameters, groups and saved data are refused here as unknown elements.
    SubreportDefinition subreport() {
        allow({"name"});
        SubreportDefinition s;
        s.name = required("name");
        children([&](QStringView name) {
            if (readData(name, s.data))
                return;
            if (name == QStringLiteral("linkFields"))
                list("linkField", [&] {
                    allow({"main", "sub"});
                    s.links << SubreportLink{required("main"), required("sub")};
                    end();
                });
            else if (name == QStringLiteral("formulas"))
                list("formula", [&] { s.formulas << formula(); });
            else if (name == QStringLiteral("sections"))
                list("section", [&] { s.sections << section(); });
            else
                unknown();
        });
        return s;
    }

    SavedData savedData() {
        allow({});
        SavedData d;
        // Set even if no rows follow, so a saved but empty result differs from no saved data.
        d.present = true;
        // Columns have to stand before the rows, because each row is measured against the columns
        // read so far.
        children([&](QStringView name) {
            if (name == QStringLiteral("column")) {
                allow({"name", "kind"});
                // Names are put in upper case here, whatever the file has.
                d.columns << required("name").toUpper();
                d.kinds << choiceText("kind",
                                      {"integer", "number", "text", "memo", "date", "datetime", "boolean", "blob"},
                                      QStringLiteral("text"));
                end();
            } else if (name == QStringLiteral("row")) {
                allow({});
                QStringList values;
                QList<bool> nulls;
                each("v", [&] {
                    allow({"null"});
                    // Read before the text, while the stream is still on the start tag. A null
                    // adds an entry to both lists too, so the values and their null marks share
                    // the column's index.
                    const bool isNull = boolean("null", false);
                    const QString value = m_xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
                    if (m_xml.hasError())
                        fail(m_xml.errorString());
                    values << value;
                    nulls << isNull;
                });
                // With two columns, a row of one or three values is refused, so a value can be
                // found by its column's index.
                if (values.size() != d.columns.size())
                    fail(QStringLiteral("shranjena vrstica ima %1 vrednosti za %2 stolpcev")
                             .arg(values.size())
                             .arg(d.columns.size()));
                d.rows << values;
                d.nulls << nulls;
            } else {
                unknown();
            }
        });
        return d;
    }

    // An element that holds nothing.
    void end() {
        // Also moves the stream onto the end tag, which the loop in children() relies on. Call it
        // once for an element, and not after readElementText, which has taken the tag already.
        if (nextElement())
            unknown();
    }

    QXmlStreamReader m_xml;
    // Used only in messages; the XML itself is given to the constructor.
    QString m_file;
};

}  // namespace

// A Reader serves for one document, since its stream only goes forward. The file name need not
// exist, as nothing is opened here.
ReportDefinition ParseReportXml(const QByteArray& xml, const QString& fileName) { return Reader(xml, fileName).read(); }

ReportDefinition ReadReportFile(const QString& path) {
    QFile file(path);
    // Nothing has been read yet, so this message names the file and the reason but no line.
    if (!file.open(QIODevice::ReadOnly))
        throw EReportFileError(
            QStringLiteral("%1: datoteke poročila ni mogoče prebrati: %2").arg(path, file.errorString()));
    return ParseReportXml(file.readAll(), path);
}
