#pragma once

#include "reportengine/ReportCheck.h"
#include "reportengine/ReportDefinition.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QRectF>
#include <QString>
#include <QUndoStack>

#include <functional>
#include <optional>

// An object of the report by its id (ReportObject::id), which stays the
// object's through moves, other objects added or removed, and undo.
using ObjectId = int;

// Where an object stands now: its section and its place there; -1 when the
// report has no such object.
struct ObjectPlace {
    int section = -1;
    int index = -1;
    bool operator==(const ObjectPlace&) const = default;
};

// A band's name as the author reads it ("Glava skupine 1", "Podrobnosti").
QString SectionName(const ReportSection& section);

// The special fields (ReportObject::content of a Special) with the names
// the author reads ("Stran N od M" for pageNofM), in the explorer's order.
const QList<QPair<QString, QString>>& SpecialFields();
// A special field's name as the author reads it; what it is where unknown.
QString SpecialFieldName(const QString& what);
// A column kind (TableField::kind) as the author reads it ("celo število").
QString FieldKindName(const QString& kind);

// The columns of a report's tables as "ALIAS.FIELD", table by table.
QStringList ReportColumns(const ReportData& data);
// A link from a table of the report to `added` on a column both have (a
// key's, ID… or SF…, first); none when they share no column name.
std::optional<TableLink> SharedColumnLink(const ReportData& data, const ReportTable& added);
// The tables no link joins to the report's first one: each of their rows
// goes with every row of the others.
QStringList UnlinkedTables(const ReportData& data);

// The report being designed: the engine's own definition, the file it came
// from, and every change as a step that can be undone. The canvas, the
// explorer, the properties and the preview are views: they read report()
// and follow changed(). Nothing is kept anywhere else.
class DesignDocument : public QObject {
    Q_OBJECT
public:
    explicit DesignDocument(QObject* parent = nullptr);

    // Throws EReportFileError naming the file, the line and what is wrong.
    void open(const QString& path);
    // An untitled report on the page: page header, details and page footer.
    void newReport(const PageSetup& page);
    // A definition from elsewhere (a subreport), with no file and nothing to undo.
    void openDefinition(const ReportDefinition& report);
    // Writes through the engine's writer, only what the engine reads back
    // as the same definition; throws EKymError and leaves the file as it was.
    void save();
    void saveAs(const QString& path);

    const QString& path() const { return m_path; }
    const ReportDefinition& report() const { return m_report; }
    ObjectPlace place(ObjectId id) const;
    bool contains(ObjectId id) const { return place(id).section >= 0; }
    // An object of the report (an empty one for an id it has not).
    const ReportObject& object(ObjectId id) const;
    // What the report's formulas may name: its fields, formulas and
    // parameters, and those of the report it is a subreport of.
    DefinitionScope scope() const;
    // The report this one is a subreport of: its formulas and parameters are
    // seen from this one's formulas, as the engine runs a subreport.
    void setEnclosing(const ReportDefinition& report) { m_enclosing = report; }
    // The report as the engine runs it on its own: a subreport with the
    // formulas of its report after its own, and its report's parameters.
    ReportDefinition alone() const;
    bool isModified() const { return !m_undo.isClean(); }
    QUndoStack& undoStack() { return m_undo; }

    // The one way to change the report: `edit` changes a copy, which then
    // becomes the report as one undoable step named `text`; objects the edit
    // added (id 0, or a copy's id) get ids of their own. Steps of the same
    // `mergeKey` (not empty) that follow each other are one step (the arrow
    // keys moving one selection).
    void change(const QString& text, const std::function<void(ReportDefinition&)>& edit, const QString& mergeKey = {});

    void moveObjects(const QList<ObjectId>& objects, double dx, double dy, bool merge = false);
    // Objects taken into another section, shifted as given, after its own.
    void moveToSection(const QList<ObjectId>& objects, int section, double dx, double dy);
    void setGeometry(ObjectId object, const QRectF& millimetres);
    ObjectId addObject(int section, const ReportObject& object);
    void removeObjects(const QList<ObjectId>& objects);
    void setSectionHeight(int section, double height);
    // The bands a report may still get: headers and footers of the report,
    // the page and each group it lacks, and another details band.
    QList<ReportSection> missingBands() const;
    // A band in its place among the others; its index.
    int addSection(const ReportSection& section);
    // A band taken away with its objects.
    void removeSection(int section);
    // A group on an expression (a field), innermost of all: its header, with
    // the expression's value, before the details and its footer after them.
    void addGroup(const QString& expression);
    // A summary ("Sum", "Count", "Average", "Min", "Max") of a field in the
    // footer of a group (from 1) or, with group 0, of the report (the footer
    // made when missing), under the field where the details show it; the
    // field may be a formula ("{@NAME}"). "Running" is the report's sum so
    // far, beside the field in the details; "Percent" the field's percent of
    // the total of that group (of the report with 0), right of the field in
    // the details, else after the band's last object.
    ObjectId addSummary(const QString& function, const QString& field, int group);
    // Where a report's formula is used, as the author reads it: every place a
    // formula can stand that names it (subreports' too).
    QStringList formulaUses(const QString& name) const;
    // A formula under a new name, every use of it named anew; EKymError when
    // another formula has the name where this one is used.
    void renameFormula(const QString& name, const QString& newName);
    void removeFormula(const QString& name);

Q_SIGNALS:
    void changed();
    void modifiedChanged(bool modified);

private:
    friend class ReportStep;
    void replace(const ReportDefinition& report);  // by a step done or undone

    ReportDefinition m_report;
    std::optional<ReportDefinition> m_enclosing;
    QString m_path;
    QUndoStack m_undo;
};
