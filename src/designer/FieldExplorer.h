#pragma once

#include "DesignDocument.h"

#include <QTreeWidget>
#include <QWidget>

#include <optional>

class QComboBox;
class QMimeData;
class QPushButton;

// What a report can show, to be dragged onto the canvas: the report's tables
// with their columns, its formulas, its parameters and the special fields.
// A table of the connected database is added with its columns and kinds.
class FieldExplorer : public QWidget {
    Q_OBJECT
public:
    // The drag's data: "kind\ncontent" of the object a drop places.
    static constexpr const char* kMimeType = "application/x-crprint-report-object";

    explicit FieldExplorer(DesignDocument& document, QWidget* parent = nullptr);

    // The Qt connection whose tables can be added.
    void setConnection(const QString& connectionName);
    // Adds a table of the database with its columns; false when there is none such.
    bool AddTable(const QString& table);
    // The formula editor on a formula of the report; a new one when the name is not there.
    void EditFormula(const QString& name);
    // The formula editor on the record-selection formula.
    void EditSelection();
    // The dialog that links a column of one table to a column of another.
    void AddLink();
    // The dialog of a new parameter: name, kind, default value, prompt.
    void AddParameter();
    // A new, empty subreport under a name asked for, then chosen for editing.
    void NewSubreport();
    // The explorer of a subreport: no groups, parameters or subreports of its own.
    void setSubreportMode();

    QTreeWidget& tree() { return *m_tree; }
    QComboBox& databaseTables() { return *m_tables; }
    // The field of the current item ("{ALIAS.FIELD}"); empty when it is no field.
    QString currentField() const;
    // What a summary of the current item sums: its field, or a formula as "{@NAME}".
    QString summarised() const;
    // The object a dragged item places (its kind and content).
    static ReportObject objectOf(const QTreeWidgetItem& item);
    // The object a drag carries; nothing for another drag.
    static std::optional<ReportObject> droppedObject(const QMimeData& data);

Q_SIGNALS:
    // A subreport to edit (a double click, or one just made).
    void subreportChosen(const QString& name);

private:
    void rebuild();

    DesignDocument& m_document;
    QString m_connection;
    QTreeWidget* m_tree;
    QComboBox* m_tables;
    QPushButton* m_add;
    QPushButton* m_newFormula;
    QPushButton* m_link;
    QPushButton* m_parameter;
    QPushButton* m_newSubreport;
    bool m_subreportMode = false;
    QPushButton* m_group;
    QComboBox* m_summary;
    QPushButton* m_addSummary;
    QComboBox* m_summaryFooter;
    int m_groupsBefore = 0;
};
