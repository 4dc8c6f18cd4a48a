#pragma once

#include "AutoPrintSettings.h"
#include "BatchShard.h"

#include "core/DataSet.h"

#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QStringList>

#include <functional>
#include <optional>

class Database;

// The automatic printing's state and work apart from its window: the run's
// choices, its definition, the work list, the delivery instructions of the
// current contract, the message log and the progress. The window binds its
// controls to it; the command-line batch drives it without a window.
class TAutoPrintJob {
public:
    explicit TAutoPrintJob(Database& db);

    // The choices.
    bool AutomaticMode = false;
    bool CancelRequested = false;
    std::optional<qint64> RunKey;  // the chosen processing run
    QDate Dan, DanDo;              // DanDo invalid: none
    QStringList Lines;             // codes of the checked lines of business, in list order
    QString Unit;
    bool OnlyUncreated = true;  // "Samo nekreirani"
    // Asked once a run when a regeneration would mail a statement its client
    // already got; none (the unattended run): never mailed again.
    std::function<bool()> ConfirmMailingAgain;
    bool OnlyActiveInstructions = true;  // "Samo aktivni"
    bool Duplex = false;
    QString UserText;  // the clerk's words for the report mail ("USERTEXT")
    // One shard of a run shared by many processes: its rows of the work list alone.
    std::optional<TBatchShard> Shard;
    // Whose settings the run reads when it is not the computer's (a shard's are its computer's).
    QString SettingsComputer;
    QString SettingsComputerName() const;

    // From the settings and the chosen run.
    TAutoPrintSettings Settings;
    int WaitSeconds = 0;
    bool NoDbStore = false;
    QString PdfPath, PaperPrinter, PdfPrinter;
    QString ReportOptions;
    int ReportTypeId = 0;

    // Reads this computer's settings and the values cached from them;
    // a "timeout" that is no whole number raises the conversion error.
    void LoadSettings(const QString& computer);
    // A run chosen (or none): its OPTIONS and RPTTYPEID; forgets the work list.
    void ApplyReportOptions(std::optional<qint64> runKey);
    // A run given by its key as text (the command line's): a key that is no
    // number chooses none and fails with a message.
    void ChooseRun(const QString& key);
    // "Dan do" is asked for by the chosen run.
    bool WantsDanDo() const { return ReportOptions.startsWith(u'D'); }
    // The run's definition, the work list and the instructions ("bGetData").
    void Gather();
    // The run's rows, a shard's alone unless `wholeRun`.
    void LoadWorkList(bool wholeRun = false);
    QString SelectedLines() const;
    // The work list's statement with its placeholders replaced.
    QString WorkListQuery(const QString& stored) const;
    void ForgetWorkList();
    const DataSet* RunDefinition() const { return m_run ? &*m_run : nullptr; }
    // A column of the chosen run's definition; empty before gathering.
    QString RunText(const QString& column) const;
    // A column of a work-list row as text; empty when the list has no such column.
    QString RowText(int row, const QString& column) const;
    // What identifies a row's stored report beside run and contract: its date
    // (the closing day when the run has one, else the day) and its reference
    // (the contract, or for confirmations the row's day).
    QDateTime RowDate() const;
    // The earlier days of the chosen run (before `day`, as far back as the
    // setting "dolgovano_dni" says, 7 when not set) whose rows were reserved
    // and never stored or whose mails are still owed or failed; oldest first.
    QList<QDate> DaysStillOwing(const QDate& day) const;
    // Earlier lines go before this run's log (a run that made up earlier days).
    void PrependMessages(const QStringList& lines) { m_messages = lines + m_messages; }
    QString RowReference(int row) const;
    // The "PDFFile" setting: the file a printer or the service writes, a shard's its own.
    QString PdfOutputFile() const;
    DataSet* WorkList() { return m_workList ? &*m_workList : nullptr; }
    // The instructions of one contract of the work list (none: closed).
    void RefreshInstructions(std::optional<qint64> contract);
    DataSet* Instructions() { return m_instructions ? &*m_instructions : nullptr; }

    // The message log: "DD.MM.YY HH:NN:SS text", and an empty line when asked.
    void LogMessage(const QString& text, bool blankLine = false);
    const QStringList& Messages() const { return m_messages; }
    void ClearMessages() { m_messages.clear(); }
    // Lines logged while held wait until they are written: a row made ahead
    // of its turn is logged in its turn.
    using HeldLines = QList<std::pair<QString, bool>>;  // a line and whether a blank one follows
    void HoldMessages() { m_holding = true; }
    HeldLines StopHolding();
    void WriteHeld(const HeldLines& lines);
    std::function<void(const QString& line)> OnLogLine;  // the window's memo; standard error in a batch
    std::function<void(int rows)> OnGathering;           // the work list's rows read so far, while it is read
    // Interactive: raises the text. Automatic: logs it with a blank line.
    void ReportFailure(const QString& text);
    QString LastFailure;  // the last text reported

    // Progress of a run.
    void ShowProgress(bool shown);
    void SetProgressMax(int count);
    void StepProgress(int count);
    bool ProgressShown() const { return m_progressShown; }
    int ProgressPosition() const { return m_position; }
    int ProgressMax() const { return m_max; }
    QString CountText() const;    // "1.234/5.000"
    QString PercentText() const;  // "25 %"
    std::function<void()> OnProgress;

private:
    Database& m_db;
    std::optional<DataSet> m_run, m_sql, m_workList, m_instructions;
    QStringList m_messages;
    bool m_holding = false;
    HeldLines m_held;
    QElapsedTimer m_sinceEvents;  // the window kept alive while lines come fast
    void writeLine(const QString& line, bool blankLine);
    DataSet shardRows(const DataSet& rows) const;
    bool m_progressShown = false;
    int m_position = 0, m_max = 0;
};
