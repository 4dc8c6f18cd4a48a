#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

class TAutoPrintJob;

// The history of generated reports (RPTHST): one row per run, date, contract
// and reference, its PDF packed as a single-entry ZIP archive in FILEDATA (or,
// with "Ne shranjuj v bazi", left in the PDF folder under the row's name).
class TReportHistory {
public:
    explicit TReportHistory(TAutoPrintJob& job);

    // Writes the row (updated in place when it exists) in one transaction and
    // gives its key; `alsoInTransaction` writes what belongs with it. Without
    // file and name it only gives the key, leaving a stored row as it is. A
    // failure is rolled back and reported by the job's mode rule, and then no
    // key is given.
    std::optional<qint64> SaveHistory(const QString& runKey, qint64 contract, const QDateTime& date,
                                      const QString& reference, const QString& dataKind, const QString& dataFile,
                                      const QString& fileName,
                                      const std::function<void(qint64 key)>& alsoInTransaction = {});
    // The same with the archive in memory (a null array: none).
    std::optional<qint64> SaveHistoryData(const QString& runKey, qint64 contract, const QDateTime& date,
                                          const QString& reference, const QString& dataKind, const QByteArray& archive,
                                          const QString& fileName,
                                          const std::function<void(qint64 key)>& alsoInTransaction = {});
    // What a row's store needs once its key is known.
    struct Stored {
        QString fileName;
        QByteArray archive;  // null: none
    };
    // A batch row stored in one transaction: its key found or drawn and its row
    // reserved, `prepare` makes the file under the key's name, the row is
    // written and `alsoInTransaction` writes what belongs with it. A failure
    // leaves nothing: what `prepare` raises goes to the caller as it is, a
    // failure of the database is reported as SaveHistoryData's.
    std::optional<qint64> StoreReport(const QString& runKey, qint64 contract, const QDateTime& date,
                                      const QString& reference, const QString& dataKind,
                                      const std::function<Stored(qint64 key)>& prepare,
                                      const std::function<void(qint64 key)>& alsoInTransaction);
    // The key of the row of (run, date, contract, reference); 0 when none. The
    // answer is kept for the next save of that identity, which then need not
    // ask again (a row that came or went meanwhile sends it back to asking).
    qint64 LookupKey(const QString& runKey, const QDateTime& date, qint64 contract, const QString& reference) const;
    // The row's key drawn and its row reserved inside the caller's open
    // transaction (a batch row's script), so the row's first write needs no
    // commit of its own; a stored row keeps its key. Raises what the database
    // raises; after a rollback, Forget() drops what the transaction reserved.
    qint64 ReserveInTransaction(const QString& runKey, qint64 contract, const QDateTime& date, const QString& reference,
                                bool* inserted = nullptr);
    // A row reserved and never stored deleted again (its row failed); a stored row stays.
    void DropReservation(qint64 key);
    void Forget() { m_known.clear(); }
    // Packs the PDF into "Rpt_<key>.zip" beside the PDF setting's file.
    QString ZipReport(const QString& pdfFile, const QString& contractKey);
    // The PDF packed in memory under the bare name of its file.
    static QByteArray PackReport(const QByteArray& pdf, const QString& fileName);
    // Unpacks the archive's first named entry to the target, never writing
    // outside the target's folder whatever the entry's stored name.
    void UnzipReport(const QString& archive, const QString& targetFile);
    bool StoredFileExists(qint64 historyKey);
    // Another stored report than `historyKey` is kept under that file name.
    bool FileNameTakenByOther(qint64 historyKey, const QString& fileName) const;
    // The stored report as a file; returns its name.
    QString ExtractStoredReport(const QString& runKey, qint64 contract, const QString& historyKey,
                                const QString& targetFile, const QString& reference, const QDateTime& date);
    QString ZipFileName(const QString& key) const;

    QString LastError;  // why the last SaveHistory gave no key

private:
    void rollbackQuietly();
    QString pdfFileSetting() const;
    QString keptFolder() const;
    QString keptFile(const QString& fileName) const;
    QString storedFileName(const QString& fileName) const;

    // The identities last looked up or saved, and their keys.
    struct Known {
        QString runKey;
        QDate day;
        qint64 contract = 0;
        QString reference;
        qint64 key = 0;
        bool is(const QString& run, const QDateTime& date, qint64 c, const QString& ref) const {
            return runKey == run && day == date.date() && contract == c && reference == ref;
        }
    };
    // The key of an identity: the one known of it, else looked up.
    qint64 keyOf(const QString& runKey, const QDateTime& date, qint64 contract, const QString& reference);
    void remember(const Known& known) const;
    void forget(const QString& runKey, const QDateTime& date, qint64 contract, const QString& reference);
    QList<QPair<QString, QVariant>> rowValues(const QString& dataKind, const QByteArray& archive,
                                              const QString& fileName) const;
    static int updateRow(qint64 key, const QString& serverNow, const QList<QPair<QString, QVariant>>& values);
    qint64 insertRow(const QString& runKey, qint64 contract, const QDateTime& date, const QString& reference,
                     const QString& serverNow, const QList<QPair<QString, QVariant>>& values);

    TAutoPrintJob& m_job;
    // A few: a batch reserves a row while the row before it is still being stored.
    mutable QList<Known> m_known;
};
