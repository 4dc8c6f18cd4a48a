// Running the report from the parameter window: preview, print, or export
// and hand the file to the mail program.
#include "PrintReport.h"

#include "ScriptPlaceholders.h"

#include "core/Data.h"
#include "core/LogRoutines.h"
#include "core/Lookups.h"
#include "core/SqlText.h"
#include "mail/MapiMail.h"
#include "platform/LogFile.h"
#include "uikit/ACComboBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPrinter>

// A data report goes to ExecuteSql and never reaches the report engine; for the others the output
// kind is set first, because ExecuteReport carries it over into the new job.
void TFPrintReport::BPregledClick() {
    if (IsSqlReport()) {
        ExecuteSql();
        return;
    }
    CR.Output = TCrpe::OutputKind::toWindow;
    ExecuteReport();
}

void TFPrintReport::BTiskajClick() {
    CR.Output = TCrpe::OutputKind::toPrinter;
    ExecuteReport();
}

// Exports to a file in the log directory and mails that file. The text of cbExport must match one
// of the listed names exactly, or the click ends in an error before anything is run.
void TFPrintReport::bEmailClick() {
    static const QList<QPair<QString, TCrpe::ExportType>> formats = {
        {QStringLiteral("PDF"), TCrpe::ExportType::AdobeAcrobatPDF},
        {QStringLiteral("HTM"), TCrpe::ExportType::HTML40},
        {QStringLiteral("RTF"), TCrpe::ExportType::RichText},
        {QStringLiteral("DOC"), TCrpe::ExportType::MSWord},
        {QStringLiteral("XLS"), TCrpe::ExportType::MSExcel},
        {QStringLiteral("RPT"), TCrpe::ExportType::CrystalReportRPT}};
    const QString ext = cbExport->currentText();
    const auto format = std::find_if(formats.begin(), formats.end(), [&ext](const auto& f) { return f.first == ext; });
    if (format == formats.end())
        throw EKymError(QStringLiteral("Unknown export format!"));
    // The file's extension is that of what it holds ("XLS" writes a workbook, "DOC" RTF).
    const QString file = SqlLogDir() + QStringLiteral("Report.") + TCrpe::FileExtension(format->second).toUpper();
    QDir().mkpath(SqlLogDir());
    // A file left by an earlier export has to go first, because its existence after the run is the
    // only sign that this export produced something.
    QFile::remove(file);
    const auto setExport = [&] {
        CR.Output = TCrpe::OutputKind::toExport;
        CR.ExportOptions.FileType = format->second;
        CR.ExportOptions.FileName = file;
    };
    setExport();
    ExecuteReport();
    // This is also the way out when Prepared takes the job over, since ExecuteReport then returns
    // without executing it.
    if (!QFile::exists(file))
        return;  // nothing was exported: nothing to mail
    SendMapiMail(Title, QString(), file, QString(), QString(), GetNazivEmail(), GetEmail());
    QFile::remove(file);
}

// Builds the job afresh from the window's fields and either executes it or hands it to Prepared.
// The order matters: the selection is complete before it is logged, and the report's script runs
// before the engine is asked for its query and executed.
void TFPrintReport::ExecuteReport() {
    CheckEnteredNumbers();
    if (!QFileInfo(ReportFile).isFile())
        throw EKymError(QStringLiteral("Datoteka poročila %1 ne obstaja.").arg(QDir::toNativeSeparators(ReportFile)));
    const QString unitKey = SfOrg->SelectedKey();
    // Emptied so that reportDate() works the date out again from what is entered for this run.
    ReportDate.clear();
    FilterLines.clear();
    // A new job: nothing of the previous run's settings remains, but the output chosen.
    const TCrpe::OutputKind output = CR.Output;
    const TCrpe::ExportInfo exportOptions = CR.ExportOptions;
    CR.CloseJob();
    D->PrepareSignatoryImages(unitKey);
    CR.setReportName(ReportFile);
    CR.Output = output;
    CR.ExportOptions = exportOptions;
    CR.Connect = TCrpe::ConnectInfo();
    LogOnToDatabase(CR);
    CR.ReportTitle = Title;
    const QStringList ownSelection = CR.SelectionFormula;  // the report file's own
    // Set aside so that FillFields starts from an empty selection; CombineSelection puts the
    // report's own part back afterwards.
    CR.SelectionFormula.clear();
    FillFields();
    if (!StoredFilter.isEmpty()) {
        StoredFilter = ZamenjajSpremenljivkeVSelectionu(StoredFilter);
        // In brackets of its own: nothing in it or before it widens the other.
        const QString bracketed = u'(' + StoredFilter + u')';
        CR.SelectionFormula << (CR.SelectionFormula.isEmpty() ? bracketed : QStringLiteral(" and ") + bracketed);
    }
    CombineSelection(ownSelection);
    RetrieveFormulas();
    RewriteLog(SqlLogDir() + QStringLiteral("Formula.log"), CR.SelectionFormula.join(QStringLiteral("\r\n")));
    if (!ScriptFile.isEmpty() && QFileInfo(ScriptFile).isFile())
        RunSqlScript(ScriptFile);
    HandleReportTables(CR);
    if (CR.SqlRetrieve())
        RewriteLog(SqlLogDir() + QStringLiteral("Sql.log"), CR.SqlQuery());
    // The printer chosen in this window, with the report's orientation.
    CR.PrinterRetrieve();
    // Set after PrinterRetrieve so that the choice in the window has the last word; with no
    // choice, the retrieved name stays.
    if (!ChosenPrinter.isEmpty())
        CR.Printer.Name = ChosenPrinter;
    if (Prepared) {
        Prepared(CR);
        accept();
        return;
    }
    CR.Execute();
}

// Both selections must hold, so each gets its own brackets. With "A" in the report and the
// window's lines "B" and " and (C)", the result reads (A) and (B and (C)). When only one side has
// a selection, it stands alone without added brackets.
void TFPrintReport::CombineSelection(const QStringList& ownSelection) {
    const QString own = ownSelection.join(u'\n').trimmed();
    if (own.isEmpty())
        return;
    if (CR.SelectionFormula.isEmpty()) {
        CR.SelectionFormula = ownSelection;
        return;
    }
    // The opening bracket goes before the window's first line and the closing one after its last,
    // so an "or" among those lines cannot escape the report's own condition.
    CR.SelectionFormula.prepend(u'(' + own + QStringLiteral(") and ("));
    CR.SelectionFormula << QStringLiteral(")");
}

void TFPrintReport::HandleReportTables(TCrpe& engine) { ShortenTableNames(engine); }

void TFPrintReport::cbPrinterClick() { ChosenPrinter = cbPrinter->currentText(); }

// Looks in EMAIL first and falls back to EML when that is empty. Without a PersonCode there is no
// address, and the mail is made without one.
QString TFPrintReport::GetEmail() {
    if (PersonCode.isEmpty())
        return {};
    const QString condition = QStringLiteral("SFOSB=") + SqlString(PersonCode);
    const QString email = LookupValue(QStringLiteral("OSB"), QStringLiteral("EMAIL"), condition);
    return email.isEmpty() ? LookupValue(QStringLiteral("OSB"), QStringLiteral("EML"), condition) : email;
}

// Joins NZV and IME with a blank; the trimming removes that blank when either of them is empty.
QString TFPrintReport::GetNazivEmail() {
    if (PersonCode.isEmpty())
        return {};
    const QString condition = QStringLiteral("SFOSB=") + SqlString(PersonCode);
    return QString(LookupValue(QStringLiteral("OSB"), QStringLiteral("NZV"), condition) + u' ' +
                   LookupValue(QStringLiteral("OSB"), QStringLiteral("IME"), condition))
        .trimmed();
}
