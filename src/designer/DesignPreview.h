#pragma once

#include "DesignDocument.h"
#include "RunValues.h"

#include "reportengine/PageModel.h"

#include <QThreadPool>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <memory>
#include <optional>

class PreviewWindow;
class QLabel;

// The report as the engine lays it out over the database, beside the canvas:
// laid out again a moment after every change without being asked, the page
// shown kept where it can be. Where a connection like the program's can be
// made (a database file; a server connection that keeps its password) the
// layout runs on a thread of its own with it, the window never waiting and
// the newest change winning; else on the window's thread. What keeps
// the report from being laid out (a formula, a missing column) shows above
// the pages; a click on it selects the object it belongs to.
class DesignPreview : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDelayMs = 250;  // after the last change

    // What a layout made: the pages, or the problem that kept them from being
    // made and the object whose formula it is (0: none).
    struct Outcome {
        PageModel pages;
        QString problem;
        ObjectId object = 0;
    };

    explicit DesignPreview(DesignDocument& document, QWidget* parent = nullptr);
    ~DesignPreview() override;

    // The Qt connection the rows are read on; empty: none (only a report
    // with its rows saved in it can be shown).
    void setConnection(const QString& connectionName);
    // The values a run from the catalogue gives (title, selection, the formulas
    // the program fills, parameters): laid out with them from now on.
    void setRunValues(const RunValues& values);
    // Lays the report out now; refreshed() tells when its pages are shown.
    void refresh();

    PreviewWindow& pages() { return *m_pages; }
    const QString& error() const { return m_problem; }    // empty when the pages are the report's
    const QString& warning() const { return m_warning; }  // over pages that may not be what was meant

Q_SIGNALS:
    void refreshed();
    // The author clicked an error that belongs to an object.
    void objectChosen(ObjectId object);
    // The pages' own "Zapri" or Escape: the pane is to close.
    void closeAsked();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void show(const Outcome& outcome);

    DesignDocument& m_document;
    QString m_connection;
    std::optional<RunValues> m_run;
    QString m_problem;
    QString m_warning;
    QTimer m_delay;
    quint64 m_generation = 0;                    // of the newest layout asked for
    QThreadPool m_pool;                          // one layout at a time; given up when the pane goes
    std::shared_ptr<std::atomic_bool> m_cancel;  // of the running layout
    QLabel* m_error;
    PreviewWindow* m_pages;
};
