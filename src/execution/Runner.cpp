/*
 * Runs reports and their SQL scripts for callers that supply the parameters in code. The preview,
 * print, export and layout calls set the unit and the output kind, then meet in run(), which opens
 * the job, joins the selections, fills the named formulas and executes. Scripts take a separate
 * path: each line has its placeholders replaced from SqlParameters, and each statement is logged
 * and executed inside a transaction. One engine object, OrgUnit and ReportDate are shared by these
 * calls, so parameters and the report date must be set before the script or report that uses them.
 * Key rows in report_sql belong to this computer and are cleared by its name.
 */
#include "Runner.h"

#include "FormulaText.h"
#include "ScriptPlaceholders.h"
#include "SharedFormulas.h"

#include "core/Data.h"
#include "core/LangQuery.h"
#include "core/LogRoutines.h"
#include "core/SqlScriptReader.h"
#include "core/SqlText.h"
#include "platform/LogFile.h"
#include "platform/Printers.h"
#include "platform/Regional.h"
#include "platform/SystemInfo.h"
#include "uikit/SloDial3.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPrinter>
#include <QRegularExpression>

namespace {

constexpr int kPdbPiece = 255;  // the runner's pieces of PDB texts

QString today() { return Regional::system().formatDateTime(QStringLiteral("DD.MM.YYYY"), QDate::currentDate()); }

// Reads the text by the regional settings and raises an error for anything that is no date, an
// empty text included, so callers test for empty first where that is allowed.
QDate dateOf(const QString& text) {
    QDate date;
    if (!Regional::system().tryStrToDate(text.trimmed(), &date))
        throw EConvertError(QStringLiteral("'%1' is not a valid date").arg(text));
    return date;
}

}  // namespace

// A preview is cleaned up when its window closes, because DMRPT_Preview itself neither closes the
// job nor clears the key rows; printing and exporting do their own cleaning in printOrExport.
TDMrpt::TDMrpt(QObject* parent) : QObject(parent), RunnerComputer(SystemInfo::computerName()) {
    connect(&Cr, &TCrpe::OnWindowClose, this, [this] {
        Cr.CloseJob();
        DMRPT_ClearReportSql();
    });
    // Duplex is read when the printer is sent the job, so a value set after construction still
    // counts.
    connect(&Cr, &TCrpe::OnPrinterSend, this, [this](QPrinter& printer) {
        if (Duplex)
            printer.setDuplex(QPrinter::DuplexLongSide);
    });
}

TDMrpt::~TDMrpt() { Cr.CloseJob(); }

QString TDMrpt::reportPath(const QString& file) const { return D->ReportDir + file; }

// One engine serves all runs and run() begins by closing its job, so a new start is refused while
// another is still running.
void TDMrpt::checkReady(const QString& path) const {
    if (!QFileInfo(path).isFile())
        throw EKymError(QStringLiteral("Ne najdem poročila na želenem mestu. Datoteka: %1").arg(path));
    if (Cr.Status() == TCrpe::JobStatus::Running)
        throw EKymError(QStringLiteral("Trenutno tiskam report."));
}

// The name is compared whole with the script's token, in the form {?COMPUTER} has. Duplicates are
// refused regardless of case because placeholder() ignores case too and would only ever find the
// first.
void TDMrpt::DMRPT_AddSqlParameter(const QString& name, const QString& value, const QString& kind) {
    for (const TSqlParam& p : SqlParameters)
        if (p.name.compare(name, Qt::CaseInsensitive) == 0)
            throw EKymError(QStringLiteral("Internal error. DMRPT_AddSqlPArameter: Parameter already exists."));
    SqlParameters << TSqlParam{kind, name, value};
}

// In a transaction of its own, so a batch's writes fence (a run that lost its lock clears nothing).
void TDMrpt::DMRPT_ClearReportSql() {
    D->StartTransaction();
    try {
        clearKeys();
        D->Commit();
    } catch (...) {
        rollbackQuietly();
        throw;
    }
}

// Opens no transaction itself: the caller has one open, either that of DMRPT_ClearReportSql or the
// one around a batch row.
void TDMrpt::clearKeys() {
    D->DB.execute(QStringLiteral("delete from report_sql where computer = :COMPUTER"),
                  {{QStringLiteral("COMPUTER"), RunnerComputer}});
}

// Expects a path that checkReady accepted and the output kind, with any export options, already
// set in the engine.
void TDMrpt::run(const QString& path, const QString& title, const QString& selection) {
    FilterLines.clear();
    Cr.CloseJob();
    // The signatures of this job's unit, or none: never those another report left.
    D->PrepareSignatoryImages(OrgUnit);
    // Held across setReportName and put back, so that opening the report cannot change what the
    // caller asked for.
    const TCrpe::OutputKind output = Cr.Output;
    const TCrpe::ExportInfo exportOptions = Cr.ExportOptions;
    Cr.setReportName(path);
    Cr.Output = output;
    Cr.ExportOptions = exportOptions;
    LogOnToDatabase(Cr);  // without clearing the log-on first
    Cr.ReportTitle = title;
    if (!selection.isEmpty()) {
        // Each date variable becomes today's date in quotes. The leading bar keeps |DATUM| from
        // matching inside |KDATUM|. With "A" in the report and "B" from the caller the selection
        // reads (A) and (B), so an "or" in one cannot loosen the other; an empty selection leaves
        // the report's own as it is.
        QString text = selection;
        for (const char* variable : {"|DATUM|", "|KDATUM|"})
            text.replace(QLatin1StringView(variable), u'\'' + today() + u'\'', Qt::CaseInsensitive);
        // The report's own selection and the run's both apply.
        if (Cr.SelectionFormula.isEmpty())
            Cr.SelectionFormula << text;
        else
            Cr.SelectionFormula =
                QStringList{u'(' + Cr.SelectionFormula.join(u'\n') + u')', QStringLiteral(" and (") + text + u')'};
    }
    retrieveFormulas();
    Cr.AllowDialog = false;
    Cr.PrintOptions.Copies = 1;
    ShortenTableNames(Cr);
    Cr.PrinterClear();
    // A printer named by the caller comes first, then the system's default if UseDefaultPrinter is
    // set, and otherwise the name is left empty.
    Cr.Printer.Name = !PrinterName.isEmpty() ? PrinterName : UseDefaultPrinter ? Printers::defaultPrinter() : QString();
    Cr.Execute();
}

void TDMrpt::DMRPT_Preview(const QString& reportFile, const QString& title, const QString& selection,
                           const QString& unit) {
    OrgUnit = unit;
    const QString path = reportPath(reportFile);
    checkReady(path);
    Cr.Output = TCrpe::OutputKind::toWindow;
    run(path, title, selection);
}

// The flag clearKeys hides the method of the same name here, so the rows are cleared through
// DMRPT_ClearReportSql, which also brings the transaction the delete needs.
void TDMrpt::printOrExport(TCrpe::OutputKind output, const QString& reportFile, const QString& title,
                           const QString& selection, bool clearKeys) {
    const QString path = reportPath(reportFile);
    checkReady(path);
    Cr.Output = output;
    try {
        run(path, title, selection);
    } catch (const EKymError& e) {
        // The job is closed before the error goes on, and what goes on is a plain EKymError with
        // the message alone.
        Cr.CloseJob();
        throw EKymError(e.message());
    }
    Cr.CloseJob();
    if (clearKeys)
        DMRPT_ClearReportSql();
    // A printer name serves one finished job; the next one must set it again or fall back to the
    // choice made in run().
    PrinterName.clear();
}

void TDMrpt::DMRPT_Print(const QString& reportFile, const QString& title, const QString& selection, const QString& unit,
                         bool clearKeys) {
    OrgUnit = unit;
    printOrExport(TCrpe::OutputKind::toPrinter, reportFile, title, selection, clearKeys);
}

void TDMrpt::DMRPT_Export(const QString& reportFile, const QString& title, const QString& selection,
                          const QString& format, const QString& targetFile, const QString& unit, bool clearKeys) {
    OrgUnit = unit;
    // The comparison is exact, so "PDF" and "RTF" are recognised while any other text, "pdf" among
    // them, gives the RPT format.
    Cr.ExportOptions.FileType = format == QStringLiteral("PDF")   ? TCrpe::ExportType::AdobeAcrobatPDF
                                : format == QStringLiteral("RTF") ? TCrpe::ExportType::RichText
                                                                  : TCrpe::ExportType::CrystalReportRPT;
    Cr.ExportOptions.FileName = targetFile;
    printOrExport(TCrpe::OutputKind::toExport, reportFile, title, selection, clearKeys);
}

PageModel TDMrpt::DMRPT_LayOut(const QString& reportFile, const QString& title, const QString& selection,
                               const QString& unit) {
    OrgUnit = unit;
    printOrExport(TCrpe::OutputKind::toPages, reportFile, title, selection, false);
    // The job is already closed at this point, so the engine has to keep the laid-out pages beyond
    // CloseJob.
    return Cr.TakePages();
}

// An empty ReportDate is set to today and stays set, so later tests go by the same date.
bool TDMrpt::euroTest() {
    if (ReportDate.isEmpty())
        ReportDate = today();
    return SharedFormulas::EuroDateReached(dateOf(ReportDate));
}

// Gives the column's value, as formula text, from the EUROOBD row whose period holds ReportDate,
// both end dates included. Without a report date, a matching row or a value the formula is empty.
QString TDMrpt::euroobdColumn(const QString& column) {
    if (ReportDate.isEmpty())
        return {};
    try {
        // The column comes from a formula's name and is joined into the SELECT as it stands, where
        // no bound parameter can be used; the pattern therefore admits only a plain identifier.
        static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
        if (!identifier.match(column).hasMatch())
            throw EKymError(QStringLiteral("'%1' is no column name").arg(column));
        const QString date = D->dialect().dateLiteral(dateOf(ReportDate));
        const DataSet rows =
            D->DB.select(QStringLiteral("SELECT ") + column + QStringLiteral(" FROM EUROOBD D WHERE DANOD <= ") + date +
                         QStringLiteral(" AND DANDO >= ") + date);
        if (rows.isEmpty() || rows.field(0).isNull())
            return {};
        const Field value = rows.field(0);
        switch (rows.fields().first().kind) {
            case FieldKind::SmallInt:
            case FieldKind::Integer:
            case FieldKind::Float:
                return QString::number(value.asFloat(), 'g', 15);  // shortest, with a decimal point
            case FieldKind::Date:
            case FieldKind::DateTime:
                return FormulaText::date(value.asDate());
            default:
                return FormulaText::quoted(value.asString());
        }
    } catch (const EKymError& e) {
        // The report is not made with a value missing: the job fails.
        throw EKymError(QStringLiteral("Internal error DMRPT: ") + e.message());
    }
}

// The rows are read again unless KeepUnitTexts is set and the unit is the same as last time. With
// an empty OrgUnit no condition is added and the first of all rows is used. The returned reference
// holds only until the next reading replaces the rows.
const DataSet& TDMrpt::unitTexts() {
    if (!KeepUnitTexts || !m_unitTexts || m_unitTexts->first != OrgUnit) {
        TLangQuery pdb(D->DB);
        pdb.FromClause = QStringLiteral("PDB");
        if (!OrgUnit.isEmpty())
            pdb.AddCondition(QString(), QStringLiteral("sforg"), u'I', OrgUnit);
        pdb.Open();
        m_unitTexts.emplace(OrgUnit, pdb.data());
        m_unitTexts->second.first();
    }
    return m_unitTexts->second;
}

QString TDMrpt::unitField(const QString& column) {
    if (!KeepUnitTexts)
        return SharedFormulas::OrgField(column, OrgUnit);
    // The line break keeps unit and column apart: unit "1" with column "2A" and unit "12" with
    // column "A" would otherwise share the key "12A".
    const QString key = OrgUnit + u'\n' + column;
    auto known = m_unitFields.constFind(key);
    if (known == m_unitFields.cend())
        known = m_unitFields.insert(key, SharedFormulas::OrgField(column, OrgUnit));
    return *known;
}

// Replaces the text of the formulas whose names are known here; any other formula keeps what the
// report file gave it. Names are matched in upper case, but the column is cut from the name as
// written: F_ORG_ has six characters, so F_ORG_Abc asks for "Abc".
void TDMrpt::retrieveFormulas() {
    const DataSet& pdb = unitTexts();
    Cr.SelectSubreport(0);
    for (TCrpe::FormulaItem& formula : Cr.Formulas()) {
        const QString name = formula.Name.toUpper();
        const auto set = [&formula](const QString& text) { formula.Formula = QStringList{text}; };
        if (name == QStringLiteral("FILTER"))
            set(FilterLines.isEmpty() ? QString()
                                      : FormulaText::quoted(FilterLines.join(QStringLiteral("'+Chr(13)+'"))));
        else if (name == QStringLiteral("F_EUROOBD"))
            set(euroTest() ? QStringLiteral("True") : QStringLiteral("False"));
        else if (name == QStringLiteral("F_VLT"))
            set(euroTest() ? QStringLiteral("'EUR'") : QStringLiteral("'SIT'"));
        else if (name.startsWith(QStringLiteral("F_TECAJ_"))) {
            // Before the euro date the report's own rate formula stays untouched; from then on it
            // is replaced by its inverted form.
            if (euroTest())
                set(SharedFormulas::InvertedRate(formula.Formula.join(u'\n')));
        } else if (name == QStringLiteral("FUPORABNIK") || name == QStringLiteral("UPORABNIK"))
            set(SharedFormulas::UserFormula(name));
        else if (name.startsWith(QStringLiteral("F_PDB_")))
            set(SharedFormulas::PdbPiece(formula.Name, kPdbPiece, [&pdb](const QString& column) {
                return pdb.isEmpty() ? QString() : pdb.fieldByName(column).asString();
            }));
        else if (name.startsWith(QStringLiteral("F_EUROOBD_")))
            set(euroobdColumn(formula.Name.mid(10)));
        else if (name.startsWith(QStringLiteral("F_ORG_")))
            set(unitField(formula.Name.mid(6)));
    }
}

// Turns a token into SQL text by the parameter's kind: S a quoted text, D a date, T a date with
// time. An empty result is a known parameter left blank, whereas nullopt means that no such
// parameter exists.
std::optional<QString> TDMrpt::placeholder(const QString& token) const {
    for (const TSqlParam& p : SqlParameters) {
        if (p.name.compare(token, Qt::CaseInsensitive) != 0)
            continue;
        if (p.kind == QStringLiteral("S"))
            return SqlString(p.value);
        if (p.kind == QStringLiteral("D"))
            return D->dialect().dateLiteral(dateOf(p.value));
        if (p.kind == QStringLiteral("T")) {
            QDateTime moment;
            if (!Regional::system().tryStrToDateTime(p.value.trimmed(), &moment))
                throw EConvertError(QStringLiteral("'%1' is not a valid date and time").arg(p.value));
            return D->dialect().dateTimeLiteral(moment);
        }
        // Any other kind is a number; a value that is none goes in as a text, never as SQL.
        return p.value.trimmed().isEmpty() ? QString() : FormulaText::plainNumber(p.value).value_or(SqlString(p.value));
    }
    // Tested after the registered parameters, so one registered under this name takes precedence
    // over the runner's own computer name.
    if (token.compare(QStringLiteral("{?COMPUTER}"), Qt::CaseInsensitive) == 0)
        return SqlString(RunnerComputer);
    return std::nullopt;
}

QString TDMrpt::prepareLine(const QString& line) {
    return ScriptPlaceholders::prepareLine(
        line, [this](const QString& token, bool) { return placeholder(token); },
        [](const QString& token) -> QString {
            throw EKymError(
                QStringLiteral("Internal error. DMRPT_GetSqlPArameter: Parameter %1 don't exists.").arg(token));
        },
        [this](const QString& name) {
            // An expression written as amount, TCJ, rate multiplies before the euro date and
            // divides once it is reached, so one script serves both periods.
            if (name == QStringLiteral("TCJ"))
                return euroTest() ? QStringLiteral("/") : QStringLiteral("*");
            if (name == QStringLiteral("DMCSFVP"))
                return SharedFormulas::DmcSfVp(euroTest());
            return name;  // NVL stays NVL on every server
        });
}

void TDMrpt::DMRPT_RunSqlFile(const QString& file, bool batchRow, const std::function<void()>& alsoInTransaction) {
    // Only the file name is kept and looked for in the report directory. Backslashes are turned
    // first, because outside Windows QFileInfo does not split at them: "x\y\a.sql" becomes
    // "a.sql".
    const QString path = D->ReportDir + QFileInfo(QString(file).replace(u'\\', u'/')).fileName();
    if (!QFileInfo(path).isFile())
        throw EKymError(QStringLiteral("DMRPT_RunSqlFile error: File %1 don't exists.").arg(path));
    SqlScriptReader reader(SqlScriptReader::readLines(path), [this](const QString& line) { return prepareLine(line); });
    // Only a batch row uses alsoInTransaction and stops at its first failure; the loop below
    // commits each statement separately.
    if (batchRow) {
        runAsOneTransaction(reader, path, alsoInTransaction);
        return;
    }
    // A failed statement does not stop the script: if the second of three fails, the first and
    // third are committed and the second's message is raised at the end. An error from reader.next
    // itself lies outside the try and ends the script at once.
    QStringList statement, errors;
    while (reader.next(&statement)) {
        if (statement.isEmpty())
            continue;
        try {
            // A transaction of its own: a batch's writes of the computer's key rows fence.
            D->StartTransaction();
            try {
                runScriptStatement(statement, path);
                D->Commit();
            } catch (...) {
                rollbackQuietly();
                throw;
            }
        } catch (const EKymError& e) {
            errors << e.message();
        }
        // Called between transactions, so that the program stays responsive during a long script.
        QCoreApplication::processEvents();
    }
    if (!errors.isEmpty())
        throw EKymError(errors.join(QStringLiteral("\n\n")));
}

// A batch row's script: the key rows of the row before cleared and every
// statement in one transaction (one commit a row); the first failure rolls it
// all back and fails the row.
void TDMrpt::runAsOneTransaction(SqlScriptReader& reader, const QString& path,
                                 const std::function<void()>& alsoInTransaction) {
    D->StartTransaction();
    try {
        clearKeys();
        // The caller's writes come after the clearing, which would otherwise delete key rows among
        // them, and before the script, whose statements can then read them.
        if (alsoInTransaction)
            alsoInTransaction();
        QStringList statement;
        while (reader.next(&statement)) {
            if (statement.isEmpty())
                continue;
            runScriptStatement(statement, path);
            QCoreApplication::processEvents();
        }
        D->Commit();
    } catch (...) {
        rollbackQuietly();
        throw;
    }
}

// A statement of a script, logged as it runs; its failure also in the script's ".log".
void TDMrpt::runScriptStatement(const QStringList& statement, const QString& path) {
    const QString text = SqlScriptReader::statementText(statement);
    // Written before the execution, so that the statement can be read there even while it is still
    // running or after it has failed.
    RewriteLog(QFileInfo(path).absolutePath() + QStringLiteral("/Knjiga.Sql"), text);  // the statement being executed
    try {
        D->DB.execute(text);
    } catch (const EKymError& e) {
        try {
            AppendLines(path + QStringLiteral(".log"), statement + QStringList{e.message()});
        } catch (const EKymError&) {
            // the message is raised all the same
        }
        // The inner handler has ended by now, so this passes on the statement's own error and not
        // one from writing the log.
        throw;
    }
}

// Called from handlers that rethrow afterwards; an error escaping from here would take the place
// of the one that caused the rollback.
void TDMrpt::rollbackQuietly() {
    try {
        D->Rollback();
    } catch (...) {}
}
