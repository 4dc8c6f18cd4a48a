#pragma once

#include "reportengine/ReportCheck.h"

#include <QDialog>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QPushButton;

// The formula language's editor: the text highlighted (fields, formulas,
// parameters, texts), the functions with their arguments and what the report
// offers (its fields, formulas, parameters) inserted by a double click, and
// the engine's own parser checking as the author types: an error shows its
// line, column and what is wrong, and "V redu" stays greyed until the
// formula parses.
class FormulaEditor : public QDialog {
    Q_OBJECT
public:
    FormulaEditor(const QString& name, const QString& text, DefinitionScope scope, QWidget* parent = nullptr);

    QString text() const;
    // A formula left empty is taken (the selection formula: no selection).
    void allowEmpty() {
        m_emptyAllowed = true;
        check();
    }
    // Empty when the formula parses.
    QString problem() const { return m_problem; }

private:
    void check();
    void insert(QListWidgetItem* item);

    QString m_name;
    DefinitionScope m_scope;
    QString m_problem;
    bool m_emptyAllowed = false;
    QPlainTextEdit* m_text;
    QListWidget* m_functions;
    QListWidget* m_fields;
    QLabel* m_verdict;
    QPushButton* m_ok;
};
