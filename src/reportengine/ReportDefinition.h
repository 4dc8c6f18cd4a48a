#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The definition of a report as its file holds it: plain values, compared
// whole (a file read and written back gives an equal definition).

struct TableField {
    QString name;
    QString kind = QStringLiteral("text");  // integer, number, text, memo, date, datetime, boolean, blob
    bool operator==(const TableField&) const = default;
};

struct ReportTable {
    QString name;   // the table in the database; may be changed before a run
    QString alias;  // the name formulas use: {alias.field}
    QList<TableField> fields;
    const QString& aliasOrName() const { return alias.isEmpty() ? name : alias; }
    bool operator==(const ReportTable&) const = default;
};

struct TableLink {
    enum class Join { Inner, LeftOuter };
    QString fromAlias, fromField, toAlias, toField;
    Join join = Join::Inner;
    bool operator==(const TableLink&) const = default;
};

// Where rows come from: tables with their links, or one SQL query, and the
// record-selection formula applied to every row.
struct ReportData {
    QList<ReportTable> tables;
    QList<TableLink> links;
    QString sqlQuery;  // when set, the tables only describe its columns
    QString selection;
    bool operator==(const ReportData&) const = default;
};

struct ParameterField {
    QString name;
    QString kind = QStringLiteral("text");  // text, number, date, datetime, boolean
    QString defaultValue;
    QString prompt;
    bool operator==(const ParameterField&) const = default;
};

struct NamedFormula {
    QString name;
    QString text;
    bool operator==(const NamedFormula&) const = default;
};

struct ReportGroup {
    QString expression;  // a field {alias.field} or any formula
    bool descending = false;
    bool newPageAfter = false;
    bool resetPageNumber = false;  // with newPageAfter: the next page is page 1 again
    bool keepTogether = false;     // a group that does not fit the rest of a page starts on the next

    bool operator==(const ReportGroup&) const = default;
};

struct ReportFont {
    QString family = QStringLiteral("Arial");
    double size = 10;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool operator==(const ReportFont&) const = default;
};

// One object of a section; positions and sizes in millimetres from the
// section's top left corner.
struct ReportObject {
    enum class Kind { Text, Field, Formula, Parameter, Special, Line, Box, Picture, Subreport };
    enum class Align { Left, Center, Right, Justify };
    // Names the object for as long as it exists (moves, other objects added
    // or removed, undo): unique in its definition, from 1; 0 until numbered.
    // Files do not hold it: the reader numbers the objects in their order.
    // Not a part of what the object is: objects equal but for it are equal.
    int id = 0;
    Kind kind = Kind::Text;
    double x = 0, y = 0, width = 0, height = 0;
    // Text: the text; Field: a field or any expression (summaries too);
    // Formula: the named formula; Parameter: its name; Special: pageNumber,
    // pageCount, pageNofM, printDate, printTime, reportTitle, recordNumber,
    // groupName (the value of its band's group, else of the innermost one);
    // Picture: a file in the report folder; Subreport: its name.
    QString content;
    QString format;  // display format of numbers and dates
    ReportFont font;
    Align align = Align::Left;
    bool canGrow = false;
    double lineWidth = 0.2;  // Line and Box
    QString color;           // of the text or the line, "#rrggbb"; empty: black
    QString background;      // the object's area filled, "#rrggbb"; empty: none
    double border = 0;       // a frame around the object, its line width; 0: none
    bool suppress = false;   // never printed
    QString suppressIf;      // a formula: not printed for a row where it is true
    // Looks by formula for each row: the colour of the text and the
    // background (a text "#rrggbb"; empty or null: as designed) and bold
    // (true: bold).
    QString colorFormula, backgroundFormula, boldIf;
    bool operator==(const ReportObject& other) const;
};

struct ReportSection {
    enum class Kind { ReportHeader, PageHeader, GroupHeader, Details, GroupFooter, PageFooter, ReportFooter };
    Kind kind = Kind::Details;
    int group = 0;  // group headers and footers: the group, from 1
    double height = 5;
    bool keepTogether = false;
    bool suppress = false;
    QString suppressIf;          // a formula: not printed for a row where it is true
    bool newPageBefore = false;  // unless at the top of a page
    bool newPageAfter = false;   // the next section starts a new page
    QList<ReportObject> objects;
    bool operator==(const ReportSection&) const = default;
};

struct SubreportLink {
    QString mainField;  // {alias.field} of the main report
    QString subField;   // alias.field of the subreport that must equal it
    bool operator==(const SubreportLink&) const = default;
};

struct SubreportDefinition {
    QString name;
    ReportData data;
    QList<SubreportLink> links;
    QList<NamedFormula> formulas;
    QList<ReportSection> sections;
    bool operator==(const SubreportDefinition&) const = default;
};

struct PageSetup {
    QString size = QStringLiteral("A4");
    bool landscape = false;
    double marginLeft = 10, marginTop = 10, marginRight = 10, marginBottom = 10;
    bool operator==(const PageSetup&) const = default;
};

// Rows saved with the report (the "report file" export): the report then
// opens and previews without a database.
struct SavedData {
    bool present = false;
    QStringList columns;      // ALIAS.FIELD
    QStringList kinds;        // as TableField::kind
    QList<QStringList> rows;  // values as text: numbers with a full stop, dates yyyy-mm-dd; a null is absent below
    QList<QList<bool>> nulls;
    bool operator==(const SavedData&) const = default;
};

struct ReportDefinition {
    QString title;
    QString printer;
    PageSetup page;
    ReportData data;
    QList<ParameterField> parameters;
    QList<NamedFormula> formulas;
    QList<ReportGroup> groups;
    QList<ReportSection> sections;
    QList<SubreportDefinition> subreports;
    SavedData savedData;
    bool operator==(const ReportDefinition&) const = default;
};

// Gives each object without an id, or with one an earlier object of the
// definition has (a copy), the next free id; the others keep theirs.
void NumberObjects(ReportDefinition& report);
