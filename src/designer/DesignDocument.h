#pragma once

#include "reportengine/ReportCheck.h"
#include "reportengine/ReportDefinition.h"

#include <QList>
#include <QObject>
#include <QRectF>
#include <QString>
#include <QUndoStack>

#include <functional>

// Where an object of the main report stands: its section and its place there.
struct ObjectRef {
    int section = -1;
    int index = -1;
    bool operator==(const ObjectRef&) const = default;
    auto operator<=>(const ObjectRef&) const = default;
};

// A band's name as the author reads it ("Glava skupine 1", "Podrobnosti").
QString SectionName(const ReportSection& section);

// The columns of a report's tables as "ALIAS.FIELD", table by table.
QStringList ReportColumns(const ReportData& data);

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
    const ReportObject& object(ObjectRef ref) const { return m_report.sections[ref.section].objects[ref.index]; }
    // What the report's formulas may name: its fields, formulas and parameters.
    DefinitionScope scope() const { return DefinitionScope(m_report.data, m_report.formulas, m_report.parameters); }
    bool isModified() const { return !m_undo.isClean(); }
    QUndoStack& undoStack() { return m_undo; }

    // The one way to change the report: `edit` changes a copy, which then
    // becomes the report as one undoable step named `text`. Steps of the same
    // `mergeKey` (not empty) that follow each other are one step (the arrow
    // keys moving one selection).
    void change(const QString& text, const std::function<void(ReportDefinition&)>& edit, const QString& mergeKey = {});

    void moveObjects(const QList<ObjectRef>& objects, double dx, double dy, bool merge = false);
    // Objects taken into another section, shifted as given; their new places.
    QList<ObjectRef> moveToSection(QList<ObjectRef> objects, int section, double dx, double dy);
    void setGeometry(ObjectRef object, const QRectF& millimetres);
    ObjectRef addObject(int section, const ReportObject& object);
    void removeObjects(QList<ObjectRef> objects);
    void setSectionHeight(int section, double height);
    // A group on an expression (a field), innermost of all: its header, with
    // the expression's value, before the details and its footer after them.
    void addGroup(const QString& expression);
    // A summary ("Sum", "Count", "Average", "Min", "Max") of a field in the
    // footer of a group (from 1) or, with group 0, of the report (the footer
    // made when missing), under the field where the details show it.
    ObjectRef addSummary(const QString& function, const QString& field, int group);
    // Where a report's formula is used: its formula fields, and the fields,
    // formulas, groups and record selection that name it as {@name}.
    QStringList formulaUses(const QString& name) const;
    // A formula under a new name, every use of it named anew.
    void renameFormula(const QString& name, const QString& newName);
    void removeFormula(const QString& name);

Q_SIGNALS:
    void changed();
    void modifiedChanged(bool modified);

private:
    friend class ReportStep;
    void replace(const ReportDefinition& report);  // by a step done or undone

    ReportDefinition m_report;
    QString m_path;
    QUndoStack m_undo;
};
