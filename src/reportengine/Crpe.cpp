/*
 * Drives a report job from a loaded definition to its output. The settings callers may change are
 * kept beside the definition, and JobDefinition() merges the two whenever a layout, a print or a
 * save needs them. startLayout() turns the result into rows and a context, and Execute() runs the
 * layout into pages in memory, a preview window, or a sink that prints or exports. A preview lays
 * out its first pages at once and the rest while it is shown, so its signals then settle the job's
 * status.
 */
#include "Crpe.h"

#include "DocumentExport.h"
#include "PageStore.h"
#include "PdfExport.h"
#include "PreviewWindow.h"
#include "PrintDialog.h"
#include "ReportFile.h"
#include "ReportLayout.h"
#include "SavedRows.h"

#include "platform/FileDialog.h"
#include "platform/Printers.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QPrinter>
#include <QScreen>

namespace {

// Splits at the same line break that namedFormulas() joins with, so an unedited formula comes back
// unchanged. An empty text becomes one empty line, which joins to an empty text again.
QList<TCrpe::FormulaItem> formulaItems(const QList<NamedFormula>& formulas) {
    QList<TCrpe::FormulaItem> items;
    for (const NamedFormula& f : formulas)
        items << TCrpe::FormulaItem{f.name, f.text.split(u'\n')};
    return items;
}

// Alias and fields are copied out for the caller to read. Only the name finds its way back into
// the job, through renameTables().
QList<TCrpe::TableItem> tableItems(const QList<ReportTable>& tables) {
    QList<TCrpe::TableItem> items;
    for (const ReportTable& t : tables) {
        QStringList fields;
        for (const TableField& f : t.fields)
            fields << f.name;
        items << TCrpe::TableItem{t.name, t.alias, fields};
    }
    return items;
}

// Builds the whole list anew, so a formula that the caller added to or removed from Formulas() is
// also added to or removed from the job.
QList<NamedFormula> namedFormulas(const QList<TCrpe::FormulaItem>& items) {
    QList<NamedFormula> formulas;
    for (const TCrpe::FormulaItem& f : items)
        formulas << NamedFormula{f.Name, f.Formula.join(u'\n')};
    return formulas;
}

// Matches by position, not by name, so the items must stay in the order of the report's tables.
// Where the lists differ in length, the tables beyond the shorter one keep their names.
void renameTables(QList<ReportTable>& tables, const QList<TCrpe::TableItem>& items) {
    for (int i = 0; i < tables.size() && i < items.size(); ++i)
        tables[i].name = items[i].Name;
}

// "2024,03,01", "2024,3,1,14,30,0", a number or a text, by the parameter's kind.
FormulaValue parameterValue(const QString& kind, const QString& text) {
    // The exact form is tried first because a double holds only about 15 to 17 significant digits.
    // A text that neither reading accepts gives an empty value, not zero.
    if (kind == QStringLiteral("number")) {
        if (const std::optional<ExactNumber> exact = ExactNumber::parse(text))
            return *exact;  // every digit of 123456789012345678
        bool ok = false;
        const double v = text.trimmed().toDouble(&ok);
        return ok ? FormulaValue(v) : FormulaValue();
    }
    if (kind == QStringLiteral("date") || kind == QStringLiteral("datetime")) {
        // Missing parts stay 0 and parts after the sixth are ignored: "2024,3,1" as a datetime is
        // 1 March 2024 at 00:00:00. A part that is no number also counts as 0, so a bad month or
        // day makes the date invalid and the value empty.
        const QStringList parts = text.split(u',');
        int p[6] = {0, 0, 0, 0, 0, 0};
        for (int i = 0; i < parts.size() && i < 6; ++i)
            p[i] = parts[i].trimmed().toInt();
        const QDate date(p[0], p[1], p[2]);
        if (!date.isValid())
            return {};
        if (kind == QStringLiteral("date"))
            return date;
        return FormulaValue::wallClock(date, QTime(p[3], p[4], p[5]));
    }
    // Whatever is neither "true", in any letter case, nor exactly "1" is false. An empty text is
    // therefore false too, not an empty value.
    if (kind == QStringLiteral("boolean"))
        return text.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0 || text == QStringLiteral("1");
    // A kind not named above is taken as text and passed on unchanged.
    return text;
}

}  // namespace

TCrpe::TCrpe(QObject* parent) : QObject(parent) {}

TCrpe::~TCrpe() { delete m_preview.data(); }  // QPointer: nothing when its parent window took it already

QString TCrpe::FileExtension(ExportType type) {
    switch (type) {
        case ExportType::AdobeAcrobatPDF:
            return QStringLiteral("pdf");
        case ExportType::HTML40:
            return QStringLiteral("htm");
        case ExportType::RichText:
        case ExportType::MSWord:
            return QStringLiteral("rtf");
        case ExportType::MSExcel:
            return QStringLiteral("xlsx");
        case ExportType::CrystalReportRPT:
            return QStringLiteral("rpt");
    }
    return {};
}

PreviewWindow* TCrpe::Preview() const { return m_preview.data(); }

// Later, not at once: a job may close while its preview is still in its own
// close event (a handler of OnWindowClose that ends the job).
void TCrpe::closePreview() {
    // The window is deleted only when events are next processed, so its layout is cancelled first,
    // or it could go on reading rows for a job that is over. Clearing m_preview at once makes
    // Preview() return null and lets the status handlers of showPreview() ignore late signals from
    // the old window.
    if (!m_preview)
        return;
    m_preview->cancelLayout();
    m_preview->hide();
    m_preview->deleteLater();
    m_preview = nullptr;
}

// Resets before it loads, so when reading the file throws, the job is left empty with no report
// name and Execute() refuses to run. Output, ExportOptions, WindowParent and Cancelled are not
// reset and carry over to the next report.
void TCrpe::setReportName(const QString& path) {
    closePreview();
    m_status = JobStatus::NotStarted;
    m_reportName.clear();
    m_definition = ReportDefinition();
    m_selected = 0;
    // One empty list stands for the main report, so Formulas() and Tables(), which index with
    // m_selected, also work while no report is loaded.
    m_formulas = {{}};
    m_tables = {{}};
    m_parameters.clear();
    // The logon belongs to the old job and is dropped. The connection name stays, so a caller sets
    // it once for many reports.
    Connect = ConnectInfo{QString(), QString(), QString(), QString(), false, Connect.ConnectionName};
    ReportTitle.clear();
    SelectionFormula.clear();
    AllowDialog = true;
    Printer = PrinterInfo();
    PrintOptions = PrintOptionsInfo();
    if (path.isEmpty())
        return;
    // A run opens the same report for every row: it is read again only when its file changed.
    const QFileInfo file(path);
    // Path, time and size must all match for the kept definition to be used. The entry is replaced
    // only after the read succeeds, so a failed read leaves the previous one in place.
    if (m_lastRead.path != path || m_lastRead.modified != file.lastModified() || m_lastRead.size != file.size())
        m_lastRead = {path, file.lastModified(), file.size(), ReadReportFile(path)};
    take(m_lastRead.definition, path);
}

// The reset has to come first: take() appends the parameters and leaves the selection alone when
// the report has none. The definition kept for the last file read is not touched.
void TCrpe::setDefinition(const ReportDefinition& report, const QString& path) {
    setReportName(QString());
    take(report, path);
}

// Expects a job just cleared by setReportName(). Both callers see to that.
void TCrpe::take(const ReportDefinition& report, const QString& path) {
    m_definition = report;
    m_reportName = path;
    ReportTitle = m_definition.title;
    // Splitting an empty selection would give a list with one empty line, so the list is left
    // empty instead.
    if (!m_definition.data.selection.isEmpty())
        SelectionFormula = m_definition.data.selection.split(u'\n');
    m_formulas = {formulaItems(m_definition.formulas)};
    m_tables = {tableItems(m_definition.data.tables)};
    // Subreport i lands at index i + 1 of both lists, the numbering that SelectSubreport() and
    // JobDefinition() count on.
    for (const SubreportDefinition& s : m_definition.subreports) {
        m_formulas << formulaItems(s.formulas);
        m_tables << tableItems(s.data.tables);
    }
    // CurrentValue starts empty, which means that the report's default value applies.
    for (const ParameterField& p : m_definition.parameters)
        m_parameters << ParamItem{p.name, p.kind, p.prompt, QString()};
}

// Index 1 is the first subreport. An index out of range gives an empty name, as the main report
// does.
QString TCrpe::SubreportName(int index) const {
    return index == 0 ? QString() : m_definition.subreports.value(index - 1).name;
}

// Clamping keeps m_selected a valid index of the formula and table lists. With two subreports, -1
// selects the main report and 9 selects subreport 2.
void TCrpe::SelectSubreport(int index) { m_selected = qBound(0, index, SubreportCount() - 1); }

// Works on a copy, so the loaded definition stays as read and the settings can be changed and
// applied again for the next output.
ReportDefinition TCrpe::JobDefinition() const {
    ReportDefinition d = m_definition;
    d.title = ReportTitle;
    d.data.selection = SelectionFormula.join(u'\n');
    d.formulas = namedFormulas(m_formulas.value(0));
    renameTables(d.data.tables, m_tables.value(0));
    for (int i = 0; i < d.subreports.size(); ++i) {
        d.subreports[i].formulas = namedFormulas(m_formulas.value(i + 1));
        renameTables(d.subreports[i].data.tables, m_tables.value(i + 1));
    }
    // Parameters are matched by position. An empty CurrentValue leaves the report's default
    // standing, so a value cannot be blanked this way.
    for (int i = 0; i < d.parameters.size() && i < m_parameters.size(); ++i)
        if (!m_parameters[i].CurrentValue.isEmpty())
            d.parameters[i].defaultValue = m_parameters[i].CurrentValue;
    if (!Printer.Name.isEmpty())
        d.printer = Printer.Name;
    // Default leaves the page as the report has it. Portrait sets landscape to false, so it also
    // turns a landscape report upright.
    if (Printer.Orientation != PageOrientation::Default && !Printer.PreserveRptSettings)
        d.page.landscape = Printer.Orientation == PageOrientation::Landscape;
    return d;
}

void TCrpe::SaveReport(const QString& path) const { WriteReportFile(JobDefinition(), path); }

// Each value is converted by its parameter's kind: "2024,3,1" of kind "date" becomes a date, while
// under an unknown kind it stays text. When two parameters share a name, the later one wins.
QHash<QString, FormulaValue> TCrpe::ParameterValues() const {
    QHash<QString, FormulaValue> values;
    for (int i = 0; i < m_parameters.size(); ++i) {
        const ParamItem& p = m_parameters[i];
        const QString text = p.CurrentValue.isEmpty() ? m_definition.parameters.value(i).defaultValue : p.CurrentValue;
        values.insert(p.Name, parameterValue(p.Kind, text));
    }
    return values;
}

// Zero or less means the main report, and 1 is the first subreport. The index must not exceed the
// number of subreports, since at() does not accept one out of range. Grouping order and Cancelled
// are not set here; startLayout() adds them.
std::unique_ptr<ReportRetrieval> TCrpe::Retrieve(int subreport) const {
    const ReportDefinition job = JobDefinition();
    if (subreport <= 0)
        return std::make_unique<ReportRetrieval>(job.data, job.formulas, ParameterValues(), Connect.ConnectionName);
    const SubreportDefinition& s = job.subreports.at(subreport - 1);
    // The main report's formulas follow the subreport's own, so both are at hand for its rows.
    return std::make_unique<ReportRetrieval>(s.data, s.formulas + job.formulas, ParameterValues(),
                                             Connect.ConnectionName);
}

// What one layout of the job reads: the definition with the job's settings, its rows and context.
struct TCrpe::JobLayout {
    // The context's subreportRows holds a reference to this member. The struct must therefore stay
    // where it was allocated and live as long as the layout that uses it.
    ReportDefinition job;
    std::unique_ptr<ReportRows> rows;
    LayoutContext context;
};

// The local pointer keeps the definition, rows and context alive until the last page is made.
PageModel TCrpe::LayOut() const {
    const std::unique_ptr<JobLayout> layout = startLayout();
    return LayOutReport(layout->job, *layout->rows, layout->context);
}

std::unique_ptr<TCrpe::JobLayout> TCrpe::startLayout() const {
    auto layout = std::make_unique<JobLayout>();
    layout->job = JobDefinition();
    // Refers to the copy inside the layout, not to a local one, because the lambda below captures
    // it and is called after this function has returned.
    const ReportDefinition& job = layout->job;
    std::unique_ptr<ReportRows>& rows = layout->rows;
    // Formulas and parameters are passed along with saved rows too, so both can still be changed
    // for a report that carries its data.
    if (job.savedData.present) {
        rows = std::make_unique<SavedRows>(job.savedData, job.formulas, ParameterValues());  // no database needed
    } else {
        std::unique_ptr<ReportRetrieval> retrieval = Retrieve();
        retrieval->cancelled = Cancelled;
        // Orders are added in the sequence of the groups. A group on "{orders.day}" orders by
        // orders.day, while an expression containing "@" or "?" adds no order.
        for (const ReportGroup& group : job.groups) {
            const QString e = group.expression.trimmed();
            if (e.startsWith(u'{') && e.endsWith(u'}') && !e.contains(u'@') && !e.contains(u'?'))
                retrieval->orderBy(e.mid(1, e.size() - 2), group.descending);  // rows come sorted by their groups
        }
        rows = std::move(retrieval);
    }
    LayoutContext& context = layout->context;
    context.title = ReportTitle;
    context.pictureFolder = QFileInfo(m_reportName).absolutePath();
    // Runs during the layout, for a preview also while the window is shown. Parameter values and
    // the connection name are read from the component at that moment, not fixed when the layout
    // starts, so the component must still exist.
    context.subreportRows = [this, &job](const SubreportDefinition& sub,
                                         const QList<QPair<QString, FormulaValue>>& links) {
        if (job.savedData.present)  // subreport rows are not saved: the subreport stays empty
            return std::unique_ptr<ReportRows>();
        auto subRows = std::make_unique<ReportRetrieval>(sub.data, sub.formulas + job.formulas, ParameterValues(),
                                                         Connect.ConnectionName);
        for (const auto& [field, value] : links)
            subRows->addLink(field, value);
        subRows->cancelled = Cancelled;
        return std::unique_ptr<ReportRows>(std::move(subRows));
    };
    return layout;
}

// A definition that already has saved rows is written with them and no query is run. Otherwise the
// rows are read here by a retrieval of their own, apart from the one that a layout used.
void TCrpe::saveWithData(const QString& path) const {
    ReportDefinition job = JobDefinition();
    if (!job.savedData.present) {
        std::unique_ptr<ReportRetrieval> rows = Retrieve();
        rows->open();
        SavedData& data = job.savedData;
        data.present = true;
        data.columns = rows->columns();
        data.kinds = rows->kinds();
        while (rows->next()) {
            QStringList values;
            QList<bool> nulls;
            for (int i = 0; i < rows->columnCount(); ++i) {
                const FormulaValue& v = rows->field(i);
                // The first value that is not null decides the kind. A column without a kind that
                // holds null in row 1 and 12.5 in row 2 becomes "number" at row 2, and later rows
                // leave it so.
                if (data.kinds.value(i).isEmpty() && !v.isNull())  // a query's column: its kind from its values
                    data.kinds[i] = v.type() == FormulaValue::Type::Number     ? QStringLiteral("number")
                                    : v.type() == FormulaValue::Type::Date     ? QStringLiteral("date")
                                    : v.type() == FormulaValue::Type::DateTime ? QStringLiteral("datetime")
                                    : v.type() == FormulaValue::Type::Boolean  ? QStringLiteral("boolean")
                                                                               : QStringLiteral("text");
                values << SavedRows::text(v);
                // The null flags run parallel to the texts, so that a null can be told from a
                // value whose text is empty.
                nulls << v.isNull();
            }
            data.rows << values;
            data.nulls << nulls;
        }
        // Still empty here are columns that were null in every row, or all those without a kind
        // when the query returned no rows.
        for (QString& kind : data.kinds)
            if (kind.isEmpty())
                kind = QStringLiteral("text");
    }
    WriteReportFile(job, path);
}

// The number of copies is kept in two places. The larger is offered, so 1 and 3 open the dialog
// with 3, and on OK both get the chosen number. Cancelling changes neither printer nor copies.
bool TCrpe::PrinterSetup(QWidget* parent) {
    PrintDialog dialog(Printer.Name, qMax(Printer.Copies, PrintOptions.Copies), parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    Printer.Name = dialog.printer();
    Printer.Copies = PrintOptions.Copies = dialog.copies();
    return true;
}

// Takes name and orientation from the loaded definition and leaves Copies and PreserveRptSettings
// as they are.
void TCrpe::PrinterRetrieve() {
    Printer.Name = m_definition.printer;
    Printer.Orientation = m_definition.page.landscape ? PageOrientation::Landscape : PageOrientation::Portrait;
}

void TCrpe::PrinterClear() { Printer = PrinterInfo(); }

void TCrpe::CloseJob() { setReportName(QString()); }

void TCrpe::Execute() {
    if (m_reportName.isEmpty())
        throw EKymError(QStringLiteral("Nobeno poročilo ni naloženo."));
    m_status = JobStatus::Running;
    // Emitted before the settings are merged, so a handler can still change title, parameters or
    // output for this run.
    Q_EMIT wOnStartEvent();
    try {
        if (Output == OutputKind::toPages) {
            m_pages = LayOut();
        } else if (Output == OutputKind::toWindow) {
            // On this early return the status stays Running until the preview reports that its
            // layout finished or failed.
            if (showPreview())
                return;  // the rest is laid out while the preview is shown
        } else {
            // Declared before the sink, so the layout's definition and rows outlive it. If the
            // layout throws, the sink is destroyed without finish(), and a printer job is then
            // aborted.
            const std::unique_ptr<JobLayout> layout = startLayout();
            const std::unique_ptr<PageSink> sink = outputSink(Output, layout->job);
            LayOutReport(layout->job, *layout->rows, layout->context, *sink);
            // For this type exportSink() gave a sink that drops the pages, and the file is written
            // here.
            if (Output == OutputKind::toExport && ExportOptions.FileType == ExportType::CrystalReportRPT)
                saveWithData(ExportOptions.FileName);
        }
    } catch (...) {
        m_status = JobStatus::Failed;
        throw;
    }
    m_status = JobStatus::Finished;
}

namespace {

// Pages painted on a printer as they come.
class PrintedPages : public PageSink {
public:
    // Only stores its arguments, because the orientation is not known before begin() gets the page
    // size. The component is kept by reference for OnPrinterSend and must outlive the sink.
    PrintedPages(const QString& name, int copies, const QString& title, TCrpe& crpe)
        : m_name(name),
          m_copies(copies),
          m_title(title),
          m_crpe(crpe) {}
    ~PrintedPages() override {
        if (m_painter.isActive())  // not finished: nothing is printed
            m_printer.abort();
    }
    // Name, orientation and the handler's changes have to be set before the painter begins, since
    // a QPrinter does not take them up once printing is active. The signal comes after our own
    // settings, so the handler has the last word.
    void begin(const QSizeF& pageSize) override {
        m_printer.setPrinterName(m_name);
        m_printer.setCopyCount(m_copies);
        m_printer.setPageOrientation(pageSize.width() > pageSize.height() ? QPageLayout::Landscape
                                                                          : QPageLayout::Portrait);
        m_printer.setDocName(m_title);
        // Coordinates then start at the edge of the paper instead of at the printer's margins.
        m_printer.setFullPage(true);
        Q_EMIT m_crpe.OnPrinterSend(m_printer);
        if (!m_printer.isValid() || !m_painter.begin(&m_printer))
            throw EKymError(QStringLiteral("Tiskalnika %1 ni mogoče uporabiti.").arg(m_name));
    }
    void page(Page&& page) override {
        // The painter already starts on a first page, so a new one is needed only between pages:
        // three pages make two newPage() calls.
        if (m_pages++ > 0)
            m_printer.newPage();
        paintPage(page, m_painter);
    }
    void counted(int, int) override {}
    // Ends the print job. The painter is then inactive, which keeps the destructor from aborting
    // it.
    void finish() override { m_painter.end(); }

private:
    QString m_name;
    int m_copies;
    QString m_title;
    TCrpe& m_crpe;
    // Declared before the painter and thus destroyed after it, as a painter must not outlive its
    // device.
    QPrinter m_printer{QPrinter::HighResolution};
    QPainter m_painter;
    int m_pages = 0;
};

// Pages to nowhere: the layout alone.
class NoPages : public PageSink {
public:
    void begin(const QSizeF&) override {}
    void page(Page&&) override {}
    void counted(int, int) override {}
    void finish() override {}
};

}  // namespace

std::unique_ptr<PageSink> TCrpe::outputSink(OutputKind output, const ReportDefinition& job) {
    if (output == OutputKind::toExport)
        return exportSink(ExportOptions.FileType, ExportOptions.FileName, job);
    // The name is resolved first, so a default printer that writes to a file is recognised as well
    // as one chosen by name.
    const QString name = Printer.Name.isEmpty() ? Printers::defaultPrinter() : Printer.Name;
    if (const std::optional<QString> file = Printers::fileTarget(name)) {
        QDir().mkpath(QFileInfo(*file).absolutePath());  // the printer's folder, made on first use
        return std::make_unique<PdfSink>(*file, ReportTitle, job);
    }
    // At least one copy is printed, even if both counts are 0; otherwise the larger counts.
    return std::make_unique<CountedPages>(
        std::make_unique<PrintedPages>(name, qMax(1, qMax(Printer.Copies, PrintOptions.Copies)), ReportTitle, *this));
}

std::unique_ptr<PageSink> TCrpe::exportSink(ExportType type, const QString& file, const ReportDefinition& job) const {
    // Checked before a sink exists, so that a missing name fails before any page is laid out.
    if (file.isEmpty())
        throw EKymError(QStringLiteral("Izvoz nima imena datoteke."));
    switch (type) {
        case ExportType::AdobeAcrobatPDF:
            return std::make_unique<PdfSink>(file, ReportTitle, job);
        case ExportType::HTML40:
            return std::make_unique<CountedPages>(HtmlExport(file, ReportTitle));
        case ExportType::RichText:
        case ExportType::MSWord:  // Word opens the RTF content
            return std::make_unique<CountedPages>(RtfExport(file));
        case ExportType::MSExcel:
            return std::make_unique<CountedPages>(XlsxExport(file));
        case ExportType::CrystalReportRPT:
            break;
    }
    // Only the report format with data gets here. Its callers run the pages through this sink and
    // then write the file with saveWithData().
    return std::make_unique<NoPages>();
}

namespace {

// Pages laid out before the preview shows: a short report whole, what fails at once fails the job.
constexpr int kFirstPages = 16;

// The job's pages into a new store, the first of them at once; `more` lays out the rest.
std::shared_ptr<PageStore> firstPages(const std::shared_ptr<TCrpe::JobLayout>& layout, std::function<bool()>* more) {
    auto store = std::make_shared<PageStore>();
    auto run = std::make_shared<ReportLayoutRun>(layout->job, *layout->rows, layout->context, *store);
    // Stops at 16 pages or when the layout has no more to do. An error in these first steps
    // reaches the caller directly instead of arriving later as a signal.
    while (store->pageCount() < kFirstPages && run->advance(64))
        ;
    // When everything is laid out, `more` is left empty, and callers read that as finished. The
    // function holds the layout and the run but not the store the run writes to, so whoever keeps
    // it must keep the store too, as setPages() is given both.
    if (!run->finished())
        *more = [layout, run] { return run->advance(64); };
    return store;
}

}  // namespace

bool TCrpe::showPreview() {
    if (m_preview)
        m_preview->cancelLayout();  // one layout at a time on the connection
    m_status = JobStatus::Running;
    std::function<bool()> more;
    std::shared_ptr<PageStore> store = firstPages(startLayout(), &more);  // failing here, the last preview stays
    closePreview();
    QWidget* parent = WindowParent ? WindowParent.data() : QApplication::activeModalWidget();
    auto* preview =
        new PreviewWindow(PageModel(), ReportTitle, parent);  // owned by its parent, else deleted by closePreview
    // Set before setPages(), because the status handlers below accept signals only from the
    // current preview.
    m_preview = preview;
    // The rest of the pages is laid out first, since the replay can print only what the store
    // holds. Printer and copies are read at this moment, so a choice made in the printer setup
    // counts.
    preview->print = [this, preview] {
        preview->finishLayout();
        const std::unique_ptr<PageSink> sink = outputSink(OutputKind::toPrinter, JobDefinition());
        preview->pages().replay(*sink);
    };
    preview->printerSetup = [this, preview] { PrinterSetup(preview); };
    preview->exportReport = [this, preview] { exportFromPreview(*preview); };
    // Keeps the window and replaces its pages. If the new layout fails in its first pages,
    // setPages() is not reached.
    preview->refresh = [this, preview] {
        preview->cancelLayout();
        std::function<bool()> more;
        std::shared_ptr<PageStore> store = firstPages(startLayout(), &more);
        preview->setPages(store, more);
        m_status = more ? JobStatus::Running : JobStatus::Finished;
    };
    connect(preview, &PreviewWindow::WindowClosed, this, &TCrpe::OnWindowClose);
    // A replaced preview lives on until events delete it, and its signals must not change the
    // status of the newer job.
    connect(preview, &PreviewWindow::LayoutFinished, this, [this, preview] {
        if (preview == m_preview)
            m_status = JobStatus::Finished;
    });
    connect(preview, &PreviewWindow::LayoutFailed, this, [this, preview] {
        if (preview == m_preview)
            m_status = JobStatus::Failed;
    });
    // Comes after the connections, so a layout that ends early is still noticed.
    preview->setPages(store, more);
    // The whole screen also where no window manager maximizes windows.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        preview->setGeometry(screen->availableGeometry());
    preview->showMaximized();
    preview->raise();
    preview->activateWindow();
    // False for a report that fitted into the first pages, and Execute() then marks the job
    // finished itself.
    return bool(m_preview->layingOut());
}

void TCrpe::exportFromPreview(PreviewWindow& preview) {
    static const QList<QPair<QString, ExportType>> formats = {
        {QStringLiteral("PDF (*.pdf)"), ExportType::AdobeAcrobatPDF},
        {QStringLiteral("Excel (*.xlsx)"), ExportType::MSExcel},
        {QStringLiteral("Word / RTF (*.rtf)"), ExportType::RichText},
        {QStringLiteral("HTML (*.htm)"), ExportType::HTML40},
        {QStringLiteral("Poročilo s podatki (*.rpt)"), ExportType::CrystalReportRPT}};
    QStringList filters;
    for (const auto& format : formats)
        filters << format.first;
    TFileDialog dialog(m_preview, QStringLiteral("Izvoz"), QString(), filters.join(QStringLiteral(";;")));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString chosen = dialog.selectedNameFilter();
    QString file = dialog.selectedFiles().first();
    // The dialog returns the filter's text, which is looked up among the same texts. One that is
    // not found falls back to PDF.
    const auto format =
        std::find_if(formats.begin(), formats.end(), [&chosen](const auto& f) { return f.first == chosen; });
    const ExportType type = format == formats.end() ? ExportType::AdobeAcrobatPDF : format->second;
    const QString extension = FileExtension(type);
    // Compares only the last suffix: "march" saved as Excel becomes "march.xlsx", "march.2024"
    // becomes "march.2024.xlsx", and "march.XLSX" stays.
    if (QFileInfo(file).suffix().compare(extension, Qt::CaseInsensitive) != 0)
        file += u'.' + extension;
    // Done only after the dialog is accepted, so cancelling does not wait for the remaining pages.
    preview.finishLayout();
    const std::unique_ptr<PageSink> sink = exportSink(type, file, JobDefinition());
    preview.pages().replay(*sink);
    if (type == ExportType::CrystalReportRPT)
        saveWithData(file);
}
