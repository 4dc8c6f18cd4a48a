#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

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
    // The key of the row of (run, date, contract, reference); 0 when none. The
    // answer is kept for the next save of that identity, which then need not
    // ask again (a row that came or went meanwhile sends it back to asking).
    qint64 LookupKey(const QString& runKey, const QDateTime& date, qint64 contract, const QString& reference) const;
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

    // The identity last looked up or saved, and its key.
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

    TAutoPrintJob& m_job;
    mutable std::optional<Known> m_known;
};
