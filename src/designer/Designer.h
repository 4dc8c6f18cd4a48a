#pragma once

#include "DesignDocument.h"
#include "RunValues.h"

#include <QMainWindow>
#include <QPointer>

class DesignCanvas;
class DesignPreview;
class FieldExplorer;
class PropertiesPanel;
class QAction;

// The report designer's window: the field explorer, the canvas of the
// report's bands and the live preview of the report over the database, the
// file and edit commands. Its title names the report and marks unsaved changes;
// closing it with changes asks first.
class TFDesigner : public QMainWindow {
    Q_OBJECT
public:
    explicit TFDesigner(QWidget* parent = nullptr);

    // Throws EReportFileError when the file cannot be read.
    void OpenReport(const QString& path);
    void NewReport();
    // False when the author cancelled or the file could not be written (said).
    bool Save();
    bool SaveAs();

    // The Qt connection the preview reads the report's rows on.
    void setConnection(const QString& connectionName);
    // What a run from the catalogue gives the report, for the preview (asked once by the catalogue).
    void setRunValues(const RunValues& values);

    // A subreport of the report in a window of its own over this one: its
    // tables, formulas and bands designed as a report's and previewed alone,
    // its links to the report set in a dialog; "Shrani" puts it back into
    // the report as one step.
    TFDesigner* EditSubreport(const QString& name);
    // The dialog of a subreport's links: a field of the report equal to one of the subreport.
    void EditSubreportLinks();

    DesignDocument& document() { return m_document; }
    DesignCanvas& canvas() { return *m_canvas; }
    DesignPreview& preview() { return *m_preview; }
    FieldExplorer& explorer() { return *m_explorer; }
    PropertiesPanel& properties() { return *m_properties; }

Q_SIGNALS:
    // The report was written to its file.
    void saved();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QAction* command(const char* name, const QString& text, const QKeySequence& keys);
    void updateTitle();
    void becomeSubreportOf(TFDesigner& main, const QString& name);
    void applySubreport();

    DesignDocument m_document;
    DesignCanvas* m_canvas;
    DesignPreview* m_preview;
    FieldExplorer* m_explorer;
    PropertiesPanel* m_properties;
    QString m_connection;
    QPointer<TFDesigner> m_main;  // the report's window when this one edits a subreport of it
    QString m_subreport;
};
