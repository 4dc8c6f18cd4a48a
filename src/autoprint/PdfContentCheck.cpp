/*
 * Runs an external Java checker over the folder of generated PDFs and opens the result it writes.
 * The user confirms first, then the checker's database address is read from INISET, the previous
 * result is removed, and the check is entered in the activity log before the process starts. An
 * unknown report type or a refusal ends it with nothing changed, while a missing address or a
 * result file that cannot be deleted raises.
 */
#include "PdfContentCheck.h"

#include "AutoPrintJob.h"

#include "core/Data.h"
#include "platform/AppPaths.h"
#include "platform/Processes.h"
#include "platform/Shell.h"
#include "uikit/SloDial3.h"

#include <QFile>

void CheckPdfContent(TAutoPrintJob& job) {
    if (job.ReportTypeId <= 0) {
        MessageDlgAt(QStringLiteral("Neznan tip poročila %1.").arg(job.ReportTypeId), MessageKind::Error,
                     MessageButton::OK, 0, -1, -1);
        return;
    }
    if (MessageDlgAt(QStringLiteral("Želite preveriti vsebino generiranih PDF poročil v mapi ") + job.PdfPath + u'?',
                     MessageKind::Error, MessageButton::Yes | MessageButton::No, 0, -1, -1) != mrYes)
        return;
    const DataSet address = D->DB.select(QStringLiteral("SELECT Vrednost FROM INISET WHERE Kljuc = :Kljuc"),
                                         {{QStringLiteral("Kljuc"), QStringLiteral("PdfScannerJdbcUrl_43093")}});
    // A missing row and a blank value come out the same here and raise the same error.
    const QString jdbcUrl = address.isEmpty() ? QString() : address.field(0).asString().trimmed();
    if (jdbcUrl.isEmpty())
        throw EKymError(QStringLiteral("Neveljaven JDBC URL."));
    const QString folder = AppPaths::programFolder();
    const QString results = folder + QStringLiteral("pdfscanner.csv");
    QFile::remove(results);
    // An old result left in place, perhaps open in another program, would pass for the new one:
    // the test at the end takes the file's existence as proof that this check wrote it.
    if (QFile::exists(results))
        throw EKymError(QStringLiteral("Napaka pri brisanju log datoteke: ") + results);
    const QString title = job.RunText(QStringLiteral("OPIS"));
    D->LogActivity(
        QStringLiteral("P"), QStringLiteral("AUTOPRINT"), QStringLiteral("VALIDATE"),
        QStringLiteral("Report: %1, Report type: %2, PDF Path: %3").arg(title).arg(job.ReportTypeId).arg(job.PdfPath));
    // Each value one argument, blanks and all; the password never on disk.
    const Processes::Finished checked = Processes::runWatched(
        QStringLiteral("java"), {QStringLiteral("-jar"), folder + QStringLiteral("PDFScanner.jar"), job.PdfPath,
                                 QString::number(job.ReportTypeId), results, jdbcUrl, D->DbUser, D->DbPassword});
    // The exit code is logged but decides nothing: a result file that exists is opened after a
    // failing code too.
    job.LogMessage(
        QStringLiteral("Preverjanje vsebine PDF: izhodna koda %1").arg(checked.exitCode) +
            (checked.errorOutput.isEmpty() ? QString() : QStringLiteral(", sporočilo: ") + checked.errorOutput),
        true);
    if (QFile::exists(results))
        Shell::openDocument(results);
}
