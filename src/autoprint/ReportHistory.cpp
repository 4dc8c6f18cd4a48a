/*
 * Stores generated reports as rows of RPTHST and turns stored rows back into files. A save first
 * gets the key of its identity (run, day, contract, reference) from a short list of known keys or
 * by a select, then inserts or updates the row in a transaction and remembers the key.
 * SaveHistoryData and StoreReport open that transaction themselves, while ReserveInTransaction
 * needs one already open. NoDbStore decides where the PDF lives: as a ZIP archive in FILEDATA, or
 * as a file under the PDF folder that FILENAME leads to. Remembered keys can be out of date, so
 * both saves try a second time after asking the database again.
 */
#include "ReportHistory.h"

#include "AutoPrintJob.h"
#include "ReportArchive.h"

#include "core/Data.h"
#include "platform/AppPaths.h"
#include "platform/Convert.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Reads both columns because NoDbStore decides which of them leads to the PDF: the name of a kept
// file or the archive itself.
const QString kRead = QStringLiteral("SELECT FILENAME, FILEDATA FROM RPTHST WHERE IDRPTHST = :IDRPTHST");

// An empty reference is stored as an empty text, never NULL, so it is found again.
QString storedReference(const QString& reference) { return reference.isNull() ? QStringLiteral("") : reference; }

}  // namespace

TReportHistory::TReportHistory(TAutoPrintJob& job) : m_job(job) {}

QString TReportHistory::pdfFileSetting() const { return m_job.PdfOutputFile(); }

// The archive lies in the folder of the PDF setting and the key alone tells archives apart: with
// "D:/out/a.pdf" and key 57 the name is "D:/out/Rpt_57.zip". An empty setting raises, as there is
// no folder to take from it.
QString TReportHistory::ZipFileName(const QString& key) const {
    const QString pdf = pdfFileSetting();
    if (pdf.isEmpty())
        throw EKymError(QStringLiteral("Napaka: PDF datoteka ni določena."));
    return QFileInfo(pdf).absolutePath() + QStringLiteral("/Rpt_") + key + QStringLiteral(".zip");
}

// Ends in a separator so that a stored name can be appended as it is.
QString TReportHistory::keptFolder() const {
    return AppPaths::withTrailingSeparator(AppPaths::nativePath(m_job.PdfPath));
}

// A kept PDF by its stored name; never one outside the PDF folder.
QString TReportHistory::keptFile(const QString& fileName) const {
    // The joined path may still hold ".." steps from the stored name, so it is judged only after
    // cleanPath has resolved them.
    const QString file = keptFolder() + AppPaths::nativePath(fileName);
    // With the folder "D:/pdf", a stored "../x.pdf" cleans to "D:/x.pdf", fails the test and
    // becomes "x.pdf" inside the folder. The slash added to the prefix matters: without it
    // "D:/pdf2/x.pdf" would pass as lying in "D:/pdf".
    return QDir::cleanPath(file).startsWith(QDir::cleanPath(keptFolder()) + u'/')
               ? file
               : keptFolder() + QFileInfo(file).fileName();
}

// The stored name of the file: its bare name, or with "Ne shranjuj v bazi"
// its name under the PDF folder, subfolders of the name's pattern included,
// so the kept file is found again.
QString TReportHistory::storedFileName(const QString& fileName) const {
    // File and folder are both made absolute, so that the prefix test below compares paths of the
    // same form.
    const QString file = QFileInfo(AppPaths::nativePath(fileName)).absoluteFilePath();
    const QString folder = QDir::cleanPath(QFileInfo(keptFolder()).absoluteFilePath());
    // With the folder "D:/pdf", the file "D:/pdf/2024/a.pdf" is stored as "2024/a.pdf"; the extra
    // 1 skips the slash. keptFile puts the folder back in front.
    if (m_job.NoDbStore && !m_job.PdfPath.isEmpty() && file.startsWith(folder + u'/'))
        return file.mid(folder.size() + 1);
    // A report packed into the database, or a file outside the PDF folder, keeps only its last
    // name part.
    return QFileInfo(file).fileName();
}

// Asks the database whatever is already known, and replaces the known key by the answer. Only the
// day of `date` counts, its time of day is ignored.
qint64 TReportHistory::LookupKey(const QString& runKey, const QDateTime& date, qint64 contract,
                                 const QString& reference) const {
    // Every value bound: a reference with a quote finds its row.
    const DataSet rows = D->DB.select(
        QStringLiteral("SELECT IDRPTHST FROM RPTHST WHERE IDREPORT = :IDREPORT AND DAN = :DAN AND IDPOG = :IDPOG "
                       "AND REFSTR = :REFSTR"),
        {{QStringLiteral("IDREPORT"), StrToInt(runKey)},
         {QStringLiteral("DAN"), D->DB.dialect().dayValue(date.date())},
         {QStringLiteral("IDPOG"), contract},
         {QStringLiteral("REFSTR"), storedReference(reference)}});
    // 0 stands for "no row" and is remembered like a key, so the next save goes straight to its
    // insert. If another process inserted the row in between, that insert fails and the save looks
    // the key up again.
    const qint64 key = rows.isEmpty() ? 0 : rows.field(0).asInteger();
    remember(Known{runKey, date.date(), contract, reference, key});
    return key;
}

// Const because LookupKey is, which is why the list is mutable. The older entry of the same
// identity goes first, so an identity is in the list once and a search cannot meet two keys for
// it.
void TReportHistory::remember(const Known& known) const {
    m_known.removeIf(
        [&](const Known& k) { return k.is(known.runKey, known.day.startOfDay(), known.contract, known.reference); });
    // The newest stands in front, so the shortening below drops the one remembered longest ago.
    // Losing an entry costs only another select.
    m_known.prepend(known);
    while (m_known.size() > 4)
        m_known.removeLast();
}

// Called before a write whose outcome is still open, so that a failed write leaves no key behind
// for a row that may not exist.
void TReportHistory::forget(const QString& runKey, const QDateTime& date, qint64 contract, const QString& reference) {
    m_known.removeIf([&](const Known& k) { return k.is(runKey, date, contract, reference); });
}

// The key comes back unchecked: its row may have been deleted since, or a remembered 0 may have
// gained a row. Callers have to notice this from the count of updated rows or from a failed
// insert.
qint64 TReportHistory::keyOf(const QString& runKey, const QDateTime& date, qint64 contract, const QString& reference) {
    for (const Known& known : std::as_const(m_known))
        if (known.is(runKey, date, contract, reference))
            return known.key;
    return LookupKey(runKey, date, contract, reference);
}

// What a save writes of a row: its kind, its stored name and its archive (none with "Ne shranjuj v bazi").
QList<QPair<QString, QVariant>> TReportHistory::rowValues(const QString& dataKind, const QByteArray& archive,
                                                          const QString& fileName) const {
    // A null value that still carries the byte array type, for binding to FILEDATA.
    QVariant data{QMetaType(QMetaType::QByteArray)};  // NULL
    // The test is for a null array, not an empty one: null is how callers say that there is no
    // archive.
    if (!archive.isNull() && !m_job.NoDbStore)
        data = archive;
    // These names are the placeholders that updateRow and insertRow share, so all three must
    // change together. A row with neither name nor data is a reservation, the only kind
    // DropReservation deletes.
    return {{QStringLiteral("DATATYPE"), dataKind},
            {QStringLiteral("FILENAME"), fileName.isEmpty() ? QString() : storedFileName(fileName)},
            {QStringLiteral("FILEDATA"), data}};
}

// Gives the number of rows changed: 1 when the row is there, 0 when it was deleted since its key
// was read. `serverNow` is joined in as SQL text instead of being bound, because the server works
// it out.
int TReportHistory::updateRow(qint64 key, const QString& serverNow, const SqlParams& values) {
    return D->DB.execute(QStringLiteral("UPDATE RPTHST SET DATATYPE = :DATATYPE, CREATEDATE = ") + serverNow +
                             QStringLiteral(", FILENAME = :FILENAME, FILEDATA = :FILEDATA WHERE IDRPTHST = :IDRPTHST"),
                         values + SqlParams{{QStringLiteral("IDRPTHST"), key}});
}

// Draws the key before the insert, so it can be returned without reading the row back. `values`
// must be the three of rowValues. A second row for the same identity raises, which the callers use
// to detect another process.
qint64 TReportHistory::insertRow(const QString& runKey, qint64 contract, const QDateTime& date,
                                 const QString& reference, const QString& serverNow, const SqlParams& values) {
    const qint64 key = D->GetId(QStringLiteral("IDRPTHST"));
    D->DB.execute(QStringLiteral("INSERT INTO RPTHST (IDRPTHST, IDREPORT, IDPOG, DAN, REFSTR, "
                                 "DATATYPE, CREATEDATE, FILENAME, FILEDATA) "
                                 "VALUES (:IDRPTHST, :IDREPORT, :IDPOG, :DAN, :REFSTR, :DATATYPE, ") +
                      serverNow + QStringLiteral(", :FILENAME, :FILEDATA)"),
                  values + SqlParams{{QStringLiteral("IDRPTHST"), key},
                                     {QStringLiteral("IDREPORT"), StrToInt(runKey)},
                                     {QStringLiteral("IDPOG"), contract},
                                     {QStringLiteral("DAN"), D->DB.dialect().dayValue(date.date())},
                                     {QStringLiteral("REFSTR"), storedReference(reference)}});
    return key;
}

// Does not check that a remembered key still has its row; StoreReport finds out when its update
// changes no row.
qint64 TReportHistory::ReserveInTransaction(const QString& runKey, qint64 contract, const QDateTime& date,
                                            const QString& reference, bool* inserted) {
    if (inserted)
        *inserted = false;
    if (const qint64 found = keyOf(runKey, date, contract, reference); found != 0)
        return found;
    // Set before the insert runs, so it reads true even when the insert raises.
    if (inserted)
        *inserted = true;
    forget(runKey, date, contract, reference);  // known again once written
    // No archive and no name: this marks the row as reserved until a store fills both in.
    const qint64 key = insertRow(runKey, contract, date, reference, D->DB.dialect().serverTime(),
                                 rowValues(QStringLiteral("PDF"), QByteArray(), QString()));
    remember(Known{runKey, date.date(), contract, reference, key});
    return key;
}

// Reads the archive into memory and leaves the writing to SaveHistoryData. A `dataFile` that does
// not exist counts as no archive and is no failure, while one that exists but cannot be opened is
// reported and gives no key. With NoDbStore the file is not read at all.
std::optional<qint64> TReportHistory::SaveHistory(const QString& runKey, qint64 contract, const QDateTime& date,
                                                  const QString& reference, const QString& dataKind,
                                                  const QString& dataFile, const QString& fileName,
                                                  const std::function<void(qint64 key)>& alsoInTransaction) {
    QByteArray archive;  // null: none
    if (!dataFile.isEmpty() && !m_job.NoDbStore && QFileInfo::exists(dataFile)) {
        QFile in(dataFile);
        if (!in.open(QIODevice::ReadOnly)) {
            // SaveHistoryData writes this log line on the normal path, which is not reached from
            // here.
            m_job.LogMessage(QStringLiteral("Save: IdPog=") + QString::number(contract));
            LastError = QStringLiteral("Datoteke %1 ni mogoče brati: %2").arg(dataFile, in.errorString());
            m_job.ReportFailure(LastError);
            return std::nullopt;
        }
        archive = in.readAll();
    }
    return SaveHistoryData(runKey, contract, date, reference, dataKind, archive, fileName, alsoInTransaction);
}

// The row and whatever `alsoInTransaction` writes are committed together or not at all. The method
// opens its own transaction. An EKymError ends in a report and no key; other exceptions are rolled
// back too but go on to the caller.
std::optional<qint64> TReportHistory::SaveHistoryData(const QString& runKey, qint64 contract, const QDateTime& date,
                                                      const QString& reference, const QString& dataKind,
                                                      const QByteArray& archive, const QString& fileName,
                                                      const std::function<void(qint64 key)>& alsoInTransaction) {
    m_job.LogMessage(QStringLiteral("Save: IdPog=") + QString::number(contract));
    LastError.clear();
    // Neither data nor name means that the caller wants only a key: if the row exists its key is
    // returned untouched, otherwise an empty row is inserted.
    const bool reserving = archive.isNull() && fileName.isEmpty();
    try {
        // Twice at most: a row another process inserted meanwhile is found the second time.
        for (int attempt = 0;; ++attempt) {
            // The first attempt may trust a remembered key. The second asks the database, since
            // the remembered answer is what may have misled the first.
            const qint64 found =
                attempt == 0 ? keyOf(runKey, date, contract, reference) : LookupKey(runKey, date, contract, reference);
            forget(runKey, date, contract, reference);  // known again once written
            // The key of a row already stored is all the first write needs: its PDF stays until the new one is stored.
            if (found != 0 && reserving) {
                remember(Known{runKey, date.date(), contract, reference, found});
                return found;
            }
            D->StartTransaction();
            try {
                const QString serverNow = D->DB.dialect().serverTime();  // the database's clock, never the desk's
                const SqlParams common = rowValues(dataKind, archive, fileName);
                qint64 key = found;
                if (found != 0) {
                    // Say key 12 is remembered but its row was deleted: the update changes 0 rows,
                    // the second attempt looks up, gets 0 and inserts the row under a new key.
                    if (updateRow(found, serverNow, common) != 1) {
                        rollbackQuietly();
                        if (attempt == 0)
                            continue;  // the row went meanwhile: asked again, it is written anew
                        throw EKymError(QStringLiteral("Zapis zgodovine %1 ni več v bazi.").arg(found));
                    }
                } else {
                    key = insertRow(runKey, contract, date, reference, serverNow, common);
                }
                // Runs after the history row is written, so it can refer to the key. It can run
                // again in a second attempt, so it should have no effects that a rollback does not
                // undo.
                if (alsoInTransaction)
                    alsoInTransaction(key);
                D->Commit();
                // Remembered only after the commit, so a key that was rolled back does not get
                // into the list here.
                remember(Known{runKey, date.date(), contract, reference, key});
                return key;
            } catch (const EDatabaseError&) {
                rollbackQuietly();
                // Only a failed insert is tried again, and only if the lookup after the rollback
                // now finds a row. If there is still none, the error had another cause and is
                // raised.
                if (found == 0 && attempt == 0 && LookupKey(runKey, date, contract, reference) != 0)
                    continue;  // the identity is unique: the other's row is the one to write
                throw;
            } catch (...) {
                rollbackQuietly();
                throw;
            }
        }
    } catch (const EKymError& e) {
        // The transaction is already rolled back here. Failures of the lookup itself also end
        // here.
        LastError = e.message();
        m_job.ReportFailure(e.message());
        return std::nullopt;
    }
}

// Reservation, file and final write share one transaction, which stays open while `prepare` runs.
// The key is drawn before the file exists, so the file can be named after it. `prepare` may be
// called twice, the second time perhaps with another key.
std::optional<qint64> TReportHistory::StoreReport(const QString& runKey, qint64 contract, const QDateTime& date,
                                                  const QString& reference, const QString& dataKind,
                                                  const std::function<Stored(qint64 key)>& prepare,
                                                  const std::function<void(qint64 key)>& alsoInTransaction) {
    m_job.LogMessage(QStringLiteral("Save: IdPog=") + QString::number(contract));
    LastError.clear();
    // True only while `prepare` runs. It separates the file's failures, which are raised unchanged
    // and not tried again, from the rest, which get a second attempt or are reported.
    bool preparing = false;
    try {
        // Twice at most: a row that went, or another process wrote, meanwhile is asked for again.
        for (int attempt = 0;; ++attempt) {
            D->StartTransaction();
            try {
                const qint64 key = ReserveInTransaction(runKey, contract, date, reference);
                preparing = true;
                const Stored stored = prepare(key);
                preparing = false;
                // Replaces the empty name and data of a new reservation, or the old ones of a
                // stored row. A count other than 1 shows that a remembered key no longer had its
                // row.
                const bool written = updateRow(key, D->DB.dialect().serverTime(),
                                               rowValues(dataKind, stored.archive, stored.fileName)) == 1;
                if (!written && attempt == 0) {  // the row went meanwhile: asked again, it is written anew
                    rollbackQuietly();
                    // Without this, keyOf would hand out the same vanished key and the second
                    // attempt would fail like the first.
                    Forget();
                    continue;
                }
                if (!written)
                    throw EDatabaseError(QStringLiteral("Zapis zgodovine %1 ni več v bazi.").arg(key));
                if (alsoInTransaction)
                    alsoInTransaction(key);
                D->Commit();
                remember(Known{runKey, date.date(), contract, reference, key});
                return key;
            } catch (...) {
                rollbackQuietly();
                // The rolled back transaction may have reserved a key that is now in the list but
                // not in the database.
                Forget();
                // The identity is unique: a row another process inserted meanwhile is the one to write.
                if (!preparing && attempt == 0 && LookupKey(runKey, date, contract, reference) != 0)
                    continue;
                // Reached when `prepare` failed, when the second attempt failed, or when the first
                // failed and the identity still has no row.
                throw;
            }
        }
    } catch (const EKymError& e) {
        if (preparing)
            throw;  // the file's own failure, as it was raised
        LastError = e.message();
        m_job.ReportFailure(e.message());
        return std::nullopt;
    }
}

// Both conditions are needed to spare stored rows: with NoDbStore a stored report has no FILEDATA
// either, and only its name tells it from a reservation. The known keys go first, as the deleted
// one may be among them.
void TReportHistory::DropReservation(qint64 key) {
    m_known.clear();
    D->StartTransaction();
    try {
        D->DB.execute(QStringLiteral("DELETE FROM RPTHST WHERE IDRPTHST = :IDRPTHST AND FILEDATA IS NULL AND "
                                     "(FILENAME IS NULL OR FILENAME = '')"),
                      {{QStringLiteral("IDRPTHST"), key}});
        D->Commit();
    } catch (...) {
        rollbackQuietly();
        throw;
    }
}

// A rollback that fails (the database gone) leaves the first error to tell.
void TReportHistory::rollbackQuietly() {
    try {
        D->Rollback();
    } catch (const EKymError&) {}
}

// A PDF that cannot be opened is reported and gives an empty name, while an archive that cannot be
// written raises.
QString TReportHistory::ZipReport(const QString& pdfFile, const QString& contractKey) {
    QFile pdf(pdfFile);
    if (!pdf.open(QIODevice::ReadOnly)) {
        m_job.ReportFailure(QStringLiteral("Napaka: ZIP ne najdem ") + pdfFile);
        return {};
    }
    const QString archiveName = ZipFileName(contractKey);
    QFile archive(archiveName);
    const QByteArray packed = PackReport(pdf.readAll(), pdfFile);
    // The size check catches a short write, and the flush brings out errors of buffered data, such
    // as a full disk, while they can still be raised.
    if (!archive.open(QIODevice::WriteOnly | QIODevice::Truncate) || archive.write(packed) != packed.size() ||
        !archive.flush())
        throw EInOutError(QStringLiteral("Arhiva %1 ni mogoče zapisati: %2").arg(archiveName, archive.errorString()));
    return archiveName;
}

QByteArray TReportHistory::PackReport(const QByteArray& pdf, const QString& fileName) {
    return ReportArchive::Pack(QFileInfo(fileName).fileName(), pdf);  // the bare name, no folders
}

// The scratch file takes the bare name of the PDF setting's file and is placed in the target's
// folder.
void TReportHistory::UnzipReport(const QString& archiveName, const QString& targetFile) {
    ReportArchive::UnpackFirstEntry(archiveName, targetFile, QFileInfo(pdfFileSetting()).fileName());
}

// Compares names in their stored form. With NoDbStore "2023/a.pdf" and "2024/a.pdf" are two names;
// without it both are stored as "a.pdf" and count as taken.
bool TReportHistory::FileNameTakenByOther(qint64 historyKey, const QString& fileName) const {
    return !D->DB
                .select(
                    QStringLiteral("SELECT IDRPTHST FROM RPTHST WHERE FILENAME = :FILENAME AND IDRPTHST <> :IDRPTHST"),
                    {{QStringLiteral("FILENAME"), storedFileName(fileName)}, {QStringLiteral("IDRPTHST"), historyKey}})
                .isEmpty();
}

bool TReportHistory::StoredFileExists(qint64 historyKey) {
    // 0 is LookupKey's "no row", so asking about it is a mistake of the caller and not a question
    // to be answered with false.
    if (historyKey == 0)
        throw EKymError(QStringLiteral("Internal error: CheckExists IdRptHst=0!"));
    const DataSet row = D->DB.select(kRead, {{QStringLiteral("IDRPTHST"), historyKey}});
    if (row.isEmpty())
        return false;
    if (m_job.NoDbStore) {
        // A row whose PDF never got its name (it failed after its first write) has no file.
        const QString name = row.textAt(0, QStringLiteral("FILENAME"));
        return !name.isEmpty() && QFileInfo(keptFile(name)).isFile();
    }
    // A reserved row has NULL here and so counts as having no stored report.
    return !row.fieldByName(QStringLiteral("FILEDATA")).isNull();
}

// The returned name need not be `targetFile`. With NoDbStore it is the kept file itself, not a
// copy, so the caller must not delete it as a temporary one. Otherwise the archive is written
// beside the PDF setting's file and unpacked to the target.
QString TReportHistory::ExtractStoredReport(const QString& runKey, qint64 contract, const QString& historyKey,
                                            const QString& targetFile, const QString& reference,
                                            const QDateTime& date) {
    // A given key wins, and the identity arguments are used only when it is blank.
    const qint64 key =
        historyKey.trimmed().isEmpty() ? LookupKey(runKey, date, contract, reference) : StrToInt(historyKey.trimmed());
    if (key == 0) {
        m_job.ReportFailure(QStringLiteral("Napaka! Ne najdem shranjenega zapisa."));
        return {};
    }
    const DataSet row = D->DB.select(kRead, {{QStringLiteral("IDRPTHST"), key}});
    const QString fileName = row.isEmpty() ? QString() : row.textAt(0, QStringLiteral("FILENAME"));
    if (m_job.NoDbStore) {
        const QString kept = keptFile(fileName);
        if (!QFileInfo::exists(kept)) {
            m_job.ReportFailure(QStringLiteral("Internal error: Saved report does not exists (%1).").arg(kept));
            return {};
        }
        return kept;
    }
    // Covers a key without a row as well as a row that was reserved but never stored.
    if (row.isEmpty() || row.fieldByName(QStringLiteral("FILEDATA")).isNull()) {
        m_job.ReportFailure(QStringLiteral("Internal error: Saved report does not exists."));
        return {};
    }
    const QString archiveName = ZipFileName(QString::number(key));
    QFile archive(archiveName);
    if (!archive.open(QIODevice::WriteOnly) || archive.write(row.fieldByName(QStringLiteral("FILEDATA")).asBytes()) < 0)
        throw EInOutError(QStringLiteral("Arhiva %1 ni mogoče zapisati: %2").arg(archiveName, archive.errorString()));
    // Closing writes out what is still buffered, before UnzipReport opens the archive by its name.
    archive.close();
    QString target = targetFile;
    // Without a target the report goes to the PDF setting's file. The old file is removed first,
    // so a failed unpacking does not leave an earlier report to be taken for this one.
    if (target.isEmpty()) {
        target = pdfFileSetting();
        QFile::remove(target);
    }
    UnzipReport(archiveName, target);
    QFile::remove(archiveName);
    return target;
}
