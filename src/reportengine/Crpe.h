#pragma once

#include "PageModel.h"
#include "ReportDefinition.h"
#include "ReportRetrieval.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>

// The report-engine component the program drives: load a report file, log
// on, set title, selection, formulas, parameters and table names, and read
// the rows. (Output, printer, preview and events come with the layout.)
class QPrinter;
class PageSink;
class PreviewWindow;

class TCrpe : public QObject {
    Q_OBJECT
public:
    // toPages keeps the laid-out pages for TakePages (their PDF is written elsewhere).
    enum class OutputKind { toWindow, toPrinter, toExport, toPages };
    enum class ExportType { AdobeAcrobatPDF, HTML40, RichText, MSWord, MSExcel, CrystalReportRPT };
    struct ExportInfo {
        ExportType FileType = ExportType::AdobeAcrobatPDF;
        QString FileName;
    };
    // The extension of the file a format writes ("xlsx" for Excel, "rtf"
    // for Word, which gets RTF content), so the receiver opens it unwarned.
    static QString FileExtension(ExportType type);
    enum class PageOrientation { Default, Portrait, Landscape };
    // The printer of a job. Retrieve reads the report's own; Clear forgets
    // the choice. An Orientation other than Default turns the pages unless
    // the report's settings are preserved.
    struct PrinterInfo {
        QString Name;    // empty: the default printer
        int Copies = 1;  // the same as PrintOptions.Copies, which the print dialog sets
        PageOrientation Orientation = PageOrientation::Default;
        bool PreserveRptSettings = false;
    };
    struct PrintOptionsInfo {
        int Copies = 1;
    };
    enum class JobStatus { NotStarted, Running, Finished, Failed };

    struct ConnectInfo {
        QString UserID, Password, ServerName, DatabaseName;
        bool Propagate = false;
        QString ConnectionName = QStringLiteral("LB");  // the Qt connection the rows are read on
    };
    struct FormulaItem {
        QString Name;
        QStringList Formula;
    };
    struct ParamItem {
        QString Name;
        QString Kind;
        QString Prompt;
        QString CurrentValue;  // as text; dates "yyyy,mm,dd"
    };
    struct TableItem {
        QString Name;
        QString AliasName;
        QStringList Fields;
    };

    explicit TCrpe(QObject* parent = nullptr);
    ~TCrpe() override;

    // "" closes the job; a path loads the file and discards every setting of
    // the previous job. Throws EReportFileError.
    QString ReportName() const { return m_reportName; }
    void setReportName(const QString& path);
    // A definition held in memory (the designer's), as if read from `path`
    // (its pictures are found beside it); the same fresh job as a new name.
    void setDefinition(const ReportDefinition& report, const QString& path);

    ConnectInfo Connect;
    QString ReportTitle;
    QStringList SelectionFormula;  // lines; the report's own selection at first
    bool AllowDialog = true;

    // Formulas and tables are those of the selected (sub)report, 0 the main report.
    int SubreportCount() const { return 1 + int(m_definition.subreports.size()); }
    QString SubreportName(int index) const;
    void SelectSubreport(int index);
    int SelectedSubreport() const { return m_selected; }
    QList<FormulaItem>& Formulas() { return m_formulas[m_selected]; }
    QList<TableItem>& Tables() { return m_tables[m_selected]; }
    QList<ParamItem>& ParamFields() { return m_parameters; }

    // The report has its own SQL query, which is then in SqlQuery.
    bool SqlRetrieve() const { return !m_definition.data.sqlQuery.isEmpty(); }
    QString SqlQuery() const { return m_definition.data.sqlQuery; }

    // The definition with this job's settings applied.
    ReportDefinition JobDefinition() const;
    void SaveReport(const QString& path) const;
    OutputKind Output = OutputKind::toExport;
    ExportInfo ExportOptions;
    PrinterInfo Printer;
    PrintOptionsInfo PrintOptions;
    void PrinterRetrieve();
    void PrinterClear();

    // Where the last job stands: a job runs while Execute works; a preview
    // counts as finished once its pages are made.
    JobStatus Status() const { return m_status; }
    bool JobFinished() const { return m_status == JobStatus::Finished || m_status == JobStatus::Failed; }
    // Closes the preview window, if open, and forgets the job's report.
    void CloseJob();

    // Lays the report out with the job's settings (from its saved rows when
    // the file has them) and sends it to the
    // output: the preview window, a PDF file, a file printer's file, or a printer.
    void Execute();
    // The print dialog: chooses Printer.Name and Printer.Copies; true on OK.
    bool PrinterSetup(QWidget* parent = nullptr);
    // The preview window of the last toWindow job, while it is open.
    PreviewWindow* Preview() const;
    // The window the preview belongs to; without one, the modal window
    // active when the preview opens. The preview takes input beside it.
    QPointer<QWidget> WindowParent;
    PageModel LayOut() const;
    // Asked before each row a layout reads: true gives the layout up with ELayoutCancelled.
    std::function<bool()> Cancelled;
    // The pages of the last toPages job, handed over once.
    PageModel TakePages() { return std::exchange(m_pages, PageModel()); }

    // The rows of the main report (0) or a subreport, with the job's settings.
    std::unique_ptr<ReportRetrieval> Retrieve(int subreport = 0) const;
    // Parameter values by name, from CurrentValue or the default.
    QHash<QString, FormulaValue> ParameterValues() const;

Q_SIGNALS:
    // A job starts.
    void wOnStartEvent();
    // Before printing: the handler may set what the printer does (duplex).
    void OnPrinterSend(QPrinter& printer);
    // The preview window was closed.
    void OnWindowClose();

private:
    QString m_reportName;
    ReportDefinition m_definition;
    int m_selected = 0;
    QList<QList<FormulaItem>> m_formulas;
    QList<QList<TableItem>> m_tables;
    QList<ParamItem> m_parameters;
    QPointer<PreviewWindow> m_preview;  // owned by its parent window, or by this
    JobStatus m_status = JobStatus::NotStarted;
    PageModel m_pages;  // of a toPages job
    struct ReadFile {
        QString path;
        QDateTime modified;
        qint64 size = -1;
        ReportDefinition definition;
    } m_lastRead;  // the report file read last, as it was then

public:
    struct JobLayout;

private:
    std::unique_ptr<JobLayout> startLayout() const;
    void take(const ReportDefinition& report, const QString& path);  // the job of a definition
    // The pages of a print or an export as they come.
    std::unique_ptr<PageSink> outputSink(OutputKind output, const ReportDefinition& job);
    std::unique_ptr<PageSink> exportSink(ExportType type, const QString& file, const ReportDefinition& job) const;
    // True while the rest is still laid out.
    bool showPreview();
    void closePreview();
    void exportFromPreview(PreviewWindow& preview);
    void saveWithData(const QString& path) const;
};
