#pragma once

#include "BatchStages.h"
#include "ShardLedger.h"
#include "platform/Errors.h"

#include <QByteArray>
#include <QDateTime>
#include <QStringList>

#include <functional>
#include <future>
#include <memory>
#include <optional>

class TAutoPrintJob;
class TBatchLock;
class TDeliveryJournal;
class TDMrpt;
class TMailDistribution;
class TReportHistory;

// The generation of a processing run: for each row of the work list the
// run's SQL file and report through the unattended runner to a PDF (the
// engine's export, or the PDF printer writing the "PDFFile" file), stored
// in the history under its final name; then the run's closing steps.
class TAutoPrintPipeline {
public:
    using PrinterChoice = std::function<std::optional<QString>()>;

    explicit TAutoPrintPipeline(TAutoPrintJob& job);
    ~TAutoPrintPipeline();

    // The whole run over the work list. `choosePaperPrinter` gives the paper
    // printer (nothing: the run is not started); in automatic mode it is not
    // asked and the system's default printer is taken.
    void Run(const PrinterChoice& choosePaperPrinter);
    // One row of the work list (from 0); false only when it did nothing.
    // Outside a run it uses `ownRunner` (one of its own when none is given)
    // and holds the computer while it generates; `askPrinter` chooses the
    // paper printer first (nothing: not generated). A stored row skipped by
    // "Samo nekreirani" still gets what its deliveries owe.
    bool GenerateRow(int row, bool preview, TDMrpt* ownRunner = nullptr, const PrinterChoice& askPrinter = {});
    // Sends the row's stored report again to its recipients, whatever was
    // sent before ("Ponovno pošlji"); raises what failed.
    void ResendRow(int row);
    void WaitForPdf(const QString& file);
    QString BuildReportFileName(const QString& historyKey, const QString& contractKey);
    static void DeleteFileRetry(const QString& file);

    // What the run went through, for its summary.
    int Generated = 0, Skipped = 0, Failed = 0;
    int MailsSent = 0, MailsFailed = 0, MailsOwed = 0;  // owed: still outstanding after the run
    bool Cancelled = false;
    QStringList ErrorLines;
    QStringList ClosingErrors;      // unattended: a closing step that failed after the rows
    bool ClosingRetryable = false;  // ... one that a retry mends
    // How long WaitForPdf waits for the file (a seam: tests wait seconds).
    int PdfWaitSeconds = 60;
    // Where the rows' time went.
    TBatchStages Stages;

    // A shard's run: it found every shard done and closed the run (print-house
    // file, the run's totals); the caller sends the notification and marks it closed.
    bool ClosesRun = false;
    TShardLedger::Counts RunTotals;
    TShardLedger* Ledger() const { return m_ledger.get(); }

    QString Summary() const;
    // The run's exit code: 0 all done, 1 a closing step failed, 2 rows or
    // deliveries failed or are still owed.
    int ExitCode() const {
        if (!ClosingErrors.isEmpty())
            return ClosingRetryable ? 2 : 1;
        return Failed > 0 || MailsFailed > 0 || MailsOwed > 0 ? 2 : 0;
    }

private:
    void closingFailed(const EKymError& error);
    // A row's report on its way: the PDF written by a printer or the
    // service to a file, or by the engine in memory on another thread while
    // the next row's data is read.
    struct RowReport {
        int row = -1;
        QString contract;
        QString file;
        std::future<QByteArray> document;
    };
    // The row up to its report under way; nothing when there is nothing to
    // store (a preview, a row already stored).
    std::optional<RowReport> startRow(int row, bool preview, TDMrpt& runner);
    // The row's report to the PDF output file or into memory; nothing for a preview.
    std::optional<RowReport> runRowReport(int row, bool preview, TDMrpt& runner);
    void runRowScript(int row, const QString& sqlFile, bool reserve, TDMrpt& runner);
    void dropReservation(int row);
    void writeTarget(const QString& target, const QByteArray& pdf, bool mailed, bool* written);
    // The report stored, kept and mailed as the run's settings say.
    void finishRow(RowReport& report);
    QString setting(const QString& name) const;
    bool yes(const QString& column) const;
    QString historyNotWritten() const;
    void removeQuietly(const QString& file);
    void resolvePdfPath();
    QString rowUnit(int row) const;
    // The outstanding mail of a stored row, from `pdf` or else from the store.
    void deliverOwed(int row, qint64 historyKey, const QString& pdf);
    void sendMail(int row, qint64 historyKey, const QString& pdf, bool again);
    // The delivery instructions of the work list's rows [first, end), read at once.
    void readInstructions(int first, int end);
    static constexpr int kInstructionPage = 500;
    void countOutstanding();
    TShardLedger::Counts counts() const;
    void closeRun();
    bool mailedBefore(qint64 historyKey) const;
    void generateRemotely(const QString& reportFile, const QString& title, const QString& selection,
                          const QDate& reportDay, const QString& output);

    TAutoPrintJob& m_job;
    std::unique_ptr<TDMrpt> m_runner;
    std::unique_ptr<TReportHistory> m_history;
    std::unique_ptr<TMailDistribution> m_mail;
    std::unique_ptr<TDeliveryJournal> m_journal;
    std::unique_ptr<TShardLedger> m_ledger;  // a shard's rows of the run
    TBatchLock* m_lock = nullptr;            // the run's, while it goes
    QStringList m_doneContracts;
    QHash<int, qint64> m_reserved;    // the history rows reserved by rows not stored yet, by work-list row
    std::optional<bool> m_mailAgain;  // the answer to ConfirmMailingAgain, for the rest of the run
};
