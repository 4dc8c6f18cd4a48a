/*
 * Holds the state of an automatic print run and turns the chosen run key into rows to print.
 * ApplyReportOptions sets the key and drops the old list; Gather then reads the run's definition
 * and SQL, and LoadWorkList fills in the placeholders, runs the statement, keeps a shard's rows
 * and orders the columns. RunText and RowText read those cached sets by column name and give empty
 * text until they are loaded. Log lines go to a held list or straight out through writeLine, and
 * ReportFailure throws or logs depending on AutomaticMode.
 */
#include "AutoPrintJob.h"

#include "core/Data.h"
#include "core/Database.h"
#include "core/SqlText.h"
#include "platform/AppPaths.h"
#include "platform/Convert.h"
#include "platform/Regional.h"

#include <QCoreApplication>

#include <utility>

namespace {

// The columns the clerk reads first, in this order, where the work list has them.
const char* const kLeadingColumns[] = {"NZV", "IME", "IDPOG", "MTS", "DVS", "NSL", "MST", "PST", "KRTKDD", "KRT"};

}  // namespace

TAutoPrintJob::TAutoPrintJob(Database& db) : Settings(db), m_db(db) {}

void TAutoPrintJob::LoadSettings(const QString& computer) {
    Settings.OpenSettings(computer);
    const QString timeout = Settings.GetSetting(QStringLiteral("timeout"));
    try {
        // An empty setting means no wait.
        WaitSeconds = timeout.isEmpty() ? 0 : int(StrToInt(timeout.trimmed()));
    } catch (const EConvertError&) {
        // Raised again with the setting's name and the bad text. The two values below are then not
        // read and keep what they had.
        throw EConvertError(
            QStringLiteral("Nastavitev \"Čakaj pred zip\" (timeout) mora biti celo število sekund, ne '%1'.")
                .arg(timeout));
    }
    NoDbStore = Settings.GetSetting(QStringLiteral("kopija")) == QStringLiteral("D");
    PdfPath = Settings.GetSetting(QStringLiteral("PDFPath"));
}

// Everything tied to the former run is dropped first, so no definition, work list or options of it
// survive a key that finds no record.
void TAutoPrintJob::ApplyReportOptions(std::optional<qint64> runKey) {
    m_run.reset();
    ForgetWorkList();
    RunKey = runKey;
    ReportOptions.clear();
    ReportTypeId = 0;
    if (!runKey)
        return;
    const DataSet run =
        m_db.select(QStringLiteral("SELECT OPTIONS, RPTTYPEID FROM RPT_OBDELAVE WHERE IDREPORT = :IDREPORT"),
                    {{QStringLiteral("IDREPORT"), *runKey}});
    if (!run.isEmpty()) {
        ReportOptions = run.textAt(0, QStringLiteral("OPTIONS"));
        ReportTypeId = run.textAt(0, QStringLiteral("RPTTYPEID")).trimmed().toInt();  // 0 when no number
    }
    // Must follow the reading of OPTIONS, which WantsDanDo looks at. With no run chosen the method
    // has already returned, and DanDo keeps its value.
    if (!WantsDanDo())
        DanDo = QDate();
}

void TAutoPrintJob::ChooseRun(const QString& key) {
    bool number = false;
    const qint64 run = key.trimmed().toLongLong(&number);
    if (!number) {
        // Clears the former choice before reporting, because ReportFailure may throw and the old
        // run must not stay chosen.
        ApplyReportOptions(std::nullopt);
        ReportFailure(QStringLiteral("Vrsta izpisa '%1' ni število.").arg(key));
        return;
    }
    ApplyReportOptions(run);
}

QString TAutoPrintJob::SettingsComputerName() const {
    return SettingsComputer.isEmpty() ? D->ComputerName : SettingsComputer;
}

QString TAutoPrintJob::PdfOutputFile() const {
    const QString file = AppPaths::nativePath(Settings.GetSetting(QStringLiteral("PDFFile")).trimmed());
    return Shard ? Shard->OutputFile(file) : file;
}

QString TAutoPrintJob::RunText(const QString& column) const {
    return m_run && !m_run->isEmpty() ? m_run->textAt(0, column) : QString();
}

QString TAutoPrintJob::RowText(int row, const QString& column) const {
    const int index = m_workList ? m_workList->indexOf(column) : -1;
    return index < 0 ? QString() : m_workList->fieldAt(row, index).asString();
}

// Midnight of the closing day or the day: Dan 1 March with DanDo 31 March gives 31 March 00:00,
// without DanDo 1 March 00:00.
QDateTime TAutoPrintJob::RowDate() const { return QDateTime(DanDo.isValid() ? DanDo : Dan, QTime(0, 0)); }

QList<QDate> TAutoPrintJob::DaysStillOwing(const QDate& day) const {
    bool number = false;
    int back = Settings.GetSetting(QStringLiteral("dolgovano_dni")).trimmed().toInt(&number);
    // A missing, non-numeric or negative setting falls back to 7, while an explicit 0 turns the
    // look back off.
    if (!number || back < 0)
        back = 7;
    if (back == 0 || !day.isValid() || !RunKey)
        return {};
    // The left join keeps history rows that have no delivery; those match only by their empty file
    // name. For 10 May and 7 days back the range is 3 May up to and including 9 May.
    const DataSet rows = m_db.select(
        QStringLiteral("SELECT DISTINCT h.DAN FROM RPTHST h LEFT JOIN RPT_DELIVERY d ON d.IDRPTHST = h.IDRPTHST "
                       "WHERE h.IDREPORT = :IDREPORT AND h.DAN < :DAN AND h.DAN >= :SINCE "
                       "AND (h.FILENAME IS NULL OR h.FILENAME = '' OR d.STATE IN ('OWED', 'FAILED')) ORDER BY h.DAN"),
        {{QStringLiteral("IDREPORT"), *RunKey},
         {QStringLiteral("DAN"), m_db.dialect().dayValue(day)},
         {QStringLiteral("SINCE"), m_db.dialect().dayValue(day.addDays(-back))}});
    // Compared again as plain dates, since DISTINCT would keep two values of one day that differ
    // in their time.
    QList<QDate> days;
    for (int r = 0; r < rows.recordCount(); ++r)
        if (const QDate owed = rows.fieldAt(r, 0).asDateTime().date(); owed.isValid() && !days.contains(owed))
            days << owed;
    return days;
}

// Needs the run's definition: before it is gathered VRSTA reads as empty and the contract is used.
QString TAutoPrintJob::RowReference(int row) const {
    return RowText(row, RunText(QStringLiteral("VRSTA")) == QStringLiteral("POTRDILO") ? QStringLiteral("DAN")
                                                                                       : QStringLiteral("IDPOG"));
}

void TAutoPrintJob::ForgetWorkList() {
    m_workList.reset();
    m_instructions.reset();
}

void TAutoPrintJob::Gather() {
    m_run.reset();
    m_sql.reset();
    if (!RunKey) {
        ReportFailure(QStringLiteral("Najprej izberite vrsto izpisa."));
        return;
    }
    // The run's key is bound, never written into the statement.
    const SqlParams key{{QStringLiteral("IDREPORT"), *RunKey}};
    m_run = m_db.select(QStringLiteral("SELECT * FROM RPT_OBDELAVE WHERE IDREPORT = :IDREPORT"), key);
    if (m_run->isEmpty()) {
        // Reset before the report, which may throw, so RunDefinition gives null and not an empty
        // set.
        m_run.reset();
        ReportFailure(QStringLiteral("Internal error: RPT_OBDELAVE record not found."));
        return;
    }
    m_sql = m_db.select(QStringLiteral("SELECT * FROM RPT_SQL WHERE IDREPORT = :IDREPORT"), key);
    if (m_sql->isEmpty()) {
        m_sql.reset();
        ReportFailure(QStringLiteral("Internal error: RPT_SQL record not found."));
        return;
    }
    LoadWorkList();
}

QString TAutoPrintJob::SelectedLines() const {
    QStringList quoted;
    for (const QString& code : Lines)
        quoted << SqlString(code);
    return quoted.join(QStringLiteral(", "));
}

QString TAutoPrintJob::WorkListQuery(const QString& stored) const {
    QString sql = stored;
    sql.replace(QStringLiteral("%DANOD%"), m_db.dialect().dateLiteral(Dan), Qt::CaseInsensitive);
    if (DanDo.isValid())
        sql.replace(QStringLiteral("%DANDO%"), m_db.dialect().dateLiteral(DanDo), Qt::CaseInsensitive);
    sql.replace(QStringLiteral("%SFDJV%"), SelectedLines(), Qt::CaseInsensitive);
    return sql;
}

void TAutoPrintJob::LoadWorkList(bool wholeRun) {
    // Dropped before the query, so a failed one leaves no list behind; the instructions go too, as
    // they belong to a contract of the old list.
    ForgetWorkList();
    if (!m_sql)
        return;
    DataSet rows;
    try {
        rows = m_db.select(WorkListQuery(m_sql->textAt(0, QStringLiteral("SQL_QUERY"))), {}, OnGathering);
    } catch (const EKymError& e) {
        throw EKymError(QStringLiteral("Delovnega seznama ni mogoče nabrati (poizvedba vrste izpisa %1):\n%2")
                            .arg(*RunKey)
                            .arg(e.message()));
    }
    // The shard that closes a run passes wholeRun, because the print-house file covers the rows of
    // all shards.
    if (Shard && !wholeRun)
        rows = shardRows(rows);
    // FormatWorkListColumns: the dictionary's labels, then the leading columns first.
    for (int i = 0; i < rows.fieldCount(); ++i)
        D->fld.dress(rows.fieldDef(i));
    // Field indexes in their new order, each once. Columns DAN, IDPOG, NZV give 2, 1 from the
    // leading names, then 0 for the rest.
    QList<int> order;
    for (const char* name : kLeadingColumns)
        if (const int index = rows.indexOf(QString::fromLatin1(name)); index >= 0)
            order << index;
    for (int i = 0; i < rows.fieldCount(); ++i)
        if (!order.contains(i))
            order << i;
    rows.reorderFields(order);
    m_workList = std::move(rows);
}

// Rows are picked by the contract's text alone, so without IDPOG there is nothing to divide by and
// the load fails. The kept rows stay in their order, and nulls are carried over as empty variants.
DataSet TAutoPrintJob::shardRows(const DataSet& rows) const {
    const int contract = rows.indexOf(QStringLiteral("IDPOG"));
    if (contract < 0)
        throw EKymError(
            QStringLiteral("Delovni seznam vrste izpisa %1 nima stolpca IDPOG: obdelave ni mogoče razdeliti na dele.")
                .arg(RunKey.value_or(0)));
    DataSet mine(rows.fields());
    QList<QVariant> values(rows.fieldCount());
    for (int r = 0; r < rows.recordCount(); ++r) {
        if (!Shard->Takes(rows.fieldAt(r, contract).asString()))
            continue;
        for (int c = 0; c < rows.fieldCount(); ++c)
            values[c] = rows.isNull(r, c) ? QVariant() : rows.value(r, c);
        mine.appendRow(values);
    }
    return mine;
}

void TAutoPrintJob::RefreshInstructions(std::optional<qint64> contract) {
    m_instructions.reset();
    if (!m_workList || m_workList->isEmpty() || !contract)
        return;
    QString sql = QStringLiteral("SELECT * FROM RPT_POG WHERE IDPOG = :IDPOG");
    SqlParams values{{QStringLiteral("IDPOG"), *contract}};
    // With no run chosen, the contract's instructions for all runs are read.
    if (RunKey) {
        sql += QStringLiteral(" AND IDREPORT = :REPORT");
        values.append({QStringLiteral("REPORT"), *RunKey});
    }
    if (OnlyActiveInstructions)
        sql += QStringLiteral(" AND AKT='D'");
    m_instructions = m_db.select(sql, values);
}

// The time is stamped here and not when the line is written, so a held line shows when it was
// logged.
void TAutoPrintJob::LogMessage(const QString& text, bool blankLine) {
    const QString line =
        Regional::system().formatDateTime(QStringLiteral("DD.MM.YY HH:NN:SS"), QDateTime::currentDateTime()) + u' ' +
        text;
    if (m_holding)
        m_held.append({line, blankLine});
    else
        writeLine(line, blankLine);
}

void TAutoPrintJob::writeLine(const QString& line, bool blankLine) {
    m_messages << line;
    if (OnLogLine)
        OnLogLine(line);
    if (blankLine) {
        m_messages << QString();
        if (OnLogLine)
            OnLogLine(QString());
    }
    // Events are processed at most about every 100 ms, so a burst of lines is not slowed by each
    // one. The timer is invalid until first started, so the first line always processes them.
    if (!m_sinceEvents.isValid() || m_sinceEvents.elapsed() >= 100) {
        QCoreApplication::processEvents();
        m_sinceEvents.start();
    }
}

// Hands the held lines over and empties the list; the caller must pass them to WriteHeld or they
// are lost.
TAutoPrintJob::HeldLines TAutoPrintJob::StopHolding() {
    m_holding = false;
    return std::exchange(m_held, {});
}

void TAutoPrintJob::WriteHeld(const HeldLines& lines) {
    for (const auto& [line, blankLine] : lines)
        writeLine(line, blankLine);
}

// In automatic mode this returns, so callers must leave their own method after it. The text is
// kept before the throw, so LastFailure is set either way.
void TAutoPrintJob::ReportFailure(const QString& text) {
    LastFailure = text;
    if (!AutomaticMode)
        throw EKymError(text);
    LogMessage(text, true);
}

void TAutoPrintJob::ShowProgress(bool shown) {
    m_progressShown = shown;
    // Reset only on showing, so the final position can still be read after the progress is hidden.
    if (shown)
        m_position = 0;
    if (OnProgress)
        OnProgress();
    QCoreApplication::processEvents();
}

void TAutoPrintJob::SetProgressMax(int count) {
    m_max = count;
    // A step of 0 tells the listener of the new maximum without moving the position.
    StepProgress(0);
}

void TAutoPrintJob::StepProgress(int count) {
    m_position += count;
    if (OnProgress)
        OnProgress();
    QCoreApplication::processEvents();
}

QString TAutoPrintJob::CountText() const {
    const Regional& r = Regional::system();
    return r.formatFloat(QStringLiteral("#,##0."), m_position) + u'/' + r.formatFloat(QStringLiteral("#,##0"), m_max);
}

QString TAutoPrintJob::PercentText() const {
    // A maximum of 0 gives 0 instead of a division by zero. The 100.0 makes the arithmetic
    // floating point: 50 of 200 gives 25.
    return Regional::system().formatFloat(QStringLiteral("0 %"), m_max > 0 ? m_position * 100.0 / m_max : 0);
}
