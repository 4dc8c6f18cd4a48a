#pragma once

#include "platform/Errors.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class TAutoPrintJob;

// The print house's file could not be written (a full disk, a folder it may not write): a retry mends it.
class EPrintFileNotWritten : public EKymError {
public:
    using EKymError::EKymError;
};

// The file for the external print and mailing system ("XEROX"): one block
// of records a contract of an order-confirmation run, an address record
// "01", a pair "02"/"03" a row and a closing record "04"; windows-1250 text,
// CR LF line ends, every field followed by ";".
class TXeroxExport {
public:
    // Chooses the file when the caller has none (nothing: not written).
    using FileChoice = std::function<std::optional<QString>(const QString& proposed)>;

    explicit TXeroxExport(TAutoPrintJob& job);

    // After a run: the file when the workstation hands its paper mail to
    // the external system; true when a file was written. `rows`: only
    // these rows of the work list (a cancelled run's); none: all. A file of
    // the day that exists is never replaced: the new one gets a free name.
    // Without a file name: raised in both modes, nobody asked for one.
    // Each row goes to the print house once: rows an earlier run handed over
    // (RPT_HANDOVER) are left out, and with none left no file is written.
    bool WriteExternalPrintFile(const std::optional<QList<int>>& rows = std::nullopt);
    // The records of the work list (or of `rows`), saved to `file`, or to the
    // file the chooser gives. False when the work list is closed or empty.
    bool BuildXeroxFile(const std::optional<QString>& file, const FileChoice& chooseFile = {},
                        const std::optional<QList<int>>& rows = std::nullopt);
    // The records of the work list, one text a line (no line ends).
    QStringList Records(const std::optional<QList<int>>& rows = std::nullopt);
    // `file`, or the first of "name_2.ext", "name_3.ext", ... that does not exist.
    static QString FreeFileName(const QString& file);

    // "datotekatiskanja" with its date placeholders from the run's day.
    QString FileNameSetting() const;

    // The installation's two signatories of record "04" ("AutoPrint.ini"
    // of the program folder, section [XEROX], Podpisnik1 and Podpisnik2).
    static std::pair<QString, QString> Signatories();

private:
    QString handoverKey(int row) const;
    QSet<QString> handedOver() const;
    void recordHandover(const QList<int>& rows, const QString& file);
    QString addressRecord(int row);
    QString orderHeader(int row);
    QString orderDetail(int row);
    QString lookup(const QString& sql, const QVariant& value) const;
    QString codeName(const QString& list, const QString& code) const;

    TAutoPrintJob& m_job;
};
