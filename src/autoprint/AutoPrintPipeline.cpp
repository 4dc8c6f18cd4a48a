#include "AutoPrintPipeline.h"

#include "AutoPrintJob.h"
#include "BatchLock.h"
#include "DeliveryJournal.h"
#include "KymRptWS.h"
#include "MailDistribution.h"
#include "ReportHistory.h"
#include "ShardLedger.h"
#include "XeroxExport.h"

#include "core/Data.h"
#include "core/Lookups.h"
#include "execution/Runner.h"
#include "mail/MailSending.h"
#include "mail/SmtpClient.h"
#include "platform/AppPaths.h"
#include "platform/Printers.h"
#include "platform/Regional.h"
#include "reportengine/PdfExport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

namespace {

bool isYes(const QString& flag) {
    // The comparison is exact: a small letter or a flag with a blank beside it counts as no.
    return flag == QStringLiteral("Y") || flag == QStringLiteral("D") || flag == QStringLiteral("T");
}

QString dateText(const QDate& date) { return Regional::system().formatDateTime(QStringLiteral("dd.mm.yyyy"), date); }

// The names under which a row's values reach the run's SQL file.
const char* const kContractNames[] = {"{?IDPOG}", "{?POGODBA}", "{?STRANKA}"};
// A script may use any of these spellings for the first day. All get the same value, so a further
// spelling needs nothing but an entry here.
const char* const kFromNames[] = {"{?DANOD}",  "{?DAN}",    "{?DATUM}",   "{?DATUMOD}",
                                  "{?DAN OD}", "{?DAN_OD}", "{?DATUM OD}"};
const char* const kToNames[] = {"{?DANDO}", "{?DATUMDO}", "{?DATUM DO}", "{?DAN DO}", "{?DAN_DO}"};

// A value of the database in a file name: its folders are the pattern's,
// so a client's name never leads the file elsewhere.
QString fileNamePart(QString value) {
    // Characters that separate folders or are not allowed in file names become underscores: "A/B:
    // C" turns into "A_B_ C".
    for (QChar& c : value)
        if (c.unicode() < 32 || QStringLiteral("/\\:*?\"<>|").contains(c))
            c = u'_';
    // A value of dots alone, such as "..", would be a step to another folder and becomes "__". The
    // test for empty is needed because zero dots in zero characters would match as well.
    if (!value.isEmpty() && value.count(u'.') == value.size())
        value.fill(u'_');
    return value;
}

// The computer held for one action outside a run (its key rows, journal and
// PDF output file), every write of the action fenced by the lock.
class ComputerHeld {
public:
    explicit ComputerHeld(const TBatchLock::Log& log) : m_lock(D->DB, D->ComputerName, log) {
        // The fence is an optional so that it can be made here, after the computer is taken; when
        // taking it throws, there is no fence to undo.
        m_lock.TakeComputer();
        m_fenced.emplace(D->DB, m_lock);
    }

private:
    TBatchLock m_lock;
    std::optional<FencedWrites> m_fenced;  // goes before the lock
};

}  // namespace

// D is read here, so the data module has to exist before a pipeline does. The history and the mail
// work on the same job and see its choices as they change.
TAutoPrintPipeline::TAutoPrintPipeline(TAutoPrintJob& job)
    : m_job(job),
      m_history(std::make_unique<TReportHistory>(job)),
      m_mail(std::make_unique<TMailDistribution>(job)),
      m_journal(std::make_unique<TDeliveryJournal>(D->DB)) {}

TAutoPrintPipeline::~TAutoPrintPipeline() = default;

QString TAutoPrintPipeline::setting(const QString& name) const { return m_job.Settings.GetSetting(name); }

bool TAutoPrintPipeline::yes(const QString& column) const { return isYes(m_job.RunText(column)); }

void TAutoPrintPipeline::DeleteFileRetry(const QString& file) {
    // Up to six tries with a second after each failed one, which gives a program still holding the
    // file about six seconds to let it go. A file that is not there ends the loop at once.
    for (int attempt = 1; QFile::exists(file) && attempt <= 6; ++attempt) {
        QFile::remove(file);
        if (QFile::exists(file))
            QThread::sleep(1);
    }
    if (QFile::exists(file))
        throw EKymError(
            QStringLiteral("Napaka pri inicializaciji prostora za PDF sliko. Ne morem odstraniti stare slike!"));
}

void TAutoPrintPipeline::WaitForPdf(const QString& file) {
    QElapsedTimer waited;
    waited.start();
    // Done once the file is there, readable and not empty; never a fixed sleep.
    while (!(QFileInfo(file).size() > 0 && QFile(file).open(QIODevice::ReadWrite))) {
        if (waited.elapsed() > PdfWaitSeconds * 1000LL) {
            // In an unattended run this returns and the method ends without a file, so the caller
            // has to look at the file again.
            m_job.ReportFailure(QStringLiteral("Napaka: PDF datoteka ni bila generirana."));
            return;
        }
        // Handling events keeps a window alive during the wait, and means that its handlers can
        // run before this method returns.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
}

// The end of a row's file: a file that will not go is logged, never raised
// from the clean-up of a row that may already be failing.
void TAutoPrintPipeline::removeQuietly(const QString& file) {
    if (file.isEmpty() || !QFile::exists(file))
        return;
    try {
        DeleteFileRetry(file);
    } catch (const EKymError& e) {
        m_job.LogMessage(e.message() + QStringLiteral(" (") + file + u')', true);
    }
}

QString TAutoPrintPipeline::BuildReportFileName(const QString& historyKey, const QString& contractKey) {
    QString name = m_job.RunText(QStringLiteral("REPORT_NAME"));
    // Without a pattern the name is made of the report file, the contract and the history key:
    // statement.rpt, contract 12 and key 345 give "statement_12_345". The key keeps such names
    // apart.
    if (name.isEmpty())
        name = QFileInfo(AppPaths::nativePath(m_job.RunText(QStringLiteral("RPT_FILE")))).completeBaseName() + u'_' +
               contractKey + u'_' + historyKey;
    const QString contract =
        QStringLiteral("IDPOG=") + QString::number(contractKey.toLongLong());  // a number, never SQL text
    const QString person = QStringLiteral("SFOSB IN (SELECT SFOSB FROM POG WHERE ") + contract + u')';
    // The values are functions, so a lookup is made only for a placeholder that the pattern really
    // contains.
    const QList<std::pair<QString, std::function<QString()>>> placeholders = {
        {QStringLiteral("%TIMESTAMP%"),
         [] {
             return Regional::system().formatDateTime(QStringLiteral("YYYYMMDD_HHNNSSZZZ"),
                                                      QDateTime::currentDateTime());
         }},
        {QStringLiteral("%IDPOG%"), [&] { return contractKey; }},
        {QStringLiteral("%ID%"), [&] { return historyKey; }},
        {QStringLiteral("%NZV%"), [&] { return LookupValue(QStringLiteral("POG"), QStringLiteral("NZV"), contract); }},
        {QStringLiteral("%SFOSB%"),
         [&] { return LookupValue(QStringLiteral("POG"), QStringLiteral("SFOSB"), contract); }},
        {QStringLiteral("%OSB_KRTBNK%"),
         [&] { return LookupValue(QStringLiteral("OSB"), QStringLiteral("KRTBNK"), person); }},
        {QStringLiteral("%OSB_NZV%"),
         [&] { return LookupValue(QStringLiteral("OSB"), QStringLiteral("NZV"), person); }},
    };
    for (const auto& [placeholder, value] : placeholders)
        if (name.contains(placeholder, Qt::CaseInsensitive))
            name.replace(placeholder, fileNamePart(value()), Qt::CaseInsensitive);
    // The name has no extension and no root folder yet, finishRow adds both. Folders written in
    // the pattern itself are kept.
    return name;
}

// The PDF made by the report-generation service from the key rows just written.
void TAutoPrintPipeline::generateRemotely(const QString& reportFile, const QString& title, const QString& selection,
                                          const QDate& reportDay, const QString& output) {
    const QString address = setting(QStringLiteral("JavaWSDL")).trimmed();
    if (address.isEmpty())
        throw EKymError(QStringLiteral("Neveljaven naslov WSDL. Preverite nastavitve."));
    const QString serviceNamespace = setting(QStringLiteral("JavaNamespace")).trimmed();
    KymRptWS service =
        GetKymRptWS(false, address, serviceNamespace.isEmpty() ? KymRptWS::kDefaultNamespace : serviceNamespace,
                    ServiceTimeout(setting(QStringLiteral("JavaTimeout"))));
    const QByteArray pdf = service.genReport(title, reportFile, selection, m_job.Unit, dateText(reportDay), D->User,
                                             D->UserFullName, D->ComputerName);
    if (!pdf.startsWith("%PDF"))  // never stored as a report
        throw EKymError(
            QStringLiteral("Storitev za generiranje poročil ni vrnila PDF dokumenta (%1 bajtov).").arg(pdf.size()));
    QFile file(output);
    if (file.exists() && !file.remove())
        throw EKymError(QStringLiteral("Prišlo je do napake pri brisanju datoteke \"%1\". Napaka: %2.")
                            .arg(output, file.errorString()));
    // A short write counts as a failure too, so a cut-off PDF does not go on to be stored.
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size())
        throw EKymError(QStringLiteral("Datoteke %1 ni mogoče zapisati: %2").arg(output, file.errorString()));
}

std::optional<TAutoPrintPipeline::RowReport> TAutoPrintPipeline::runRowReport(int row, bool preview, TDMrpt& runner) {
    const QString reportFile = m_job.RunText(QStringLiteral("RPT_FILE")),
                  sqlFile = m_job.RunText(QStringLiteral("SQL_FILE"));
    if (reportFile.isEmpty())
        throw EKymError(QStringLiteral("Error: RPT file not assigned."));
    if (sqlFile.isEmpty())
        throw EKymError(QStringLiteral("Error: SQL file not assigned."));
    const bool engineExport = setting(QStringLiteral("crystalexport")) == QStringLiteral("D");
    const bool remote = setting(QStringLiteral("JavaGen")) == QStringLiteral("D");
    // A preview prints nothing: the printers need not be chosen for it.
    if (!preview && !engineExport && m_job.PaperPrinter == m_job.PdfPrinter)
        throw EKymError(QStringLiteral("Error: PDF generator in izbran tiskalnik ne moreta biti enaka!"));
    const QString output = m_job.PdfOutputFile();
    if (output.isEmpty()) {
        m_job.ReportFailure(QStringLiteral("Napaka: PDF datoteka ni določena."));
        return RowReport{};
    }
    // The engine's PDF is made in memory; a printer or the service writes the output file.
    const bool inMemory = engineExport && !remote && !preview;
    if (!inMemory) {
        const TBatchStages::Timed timed(Stages, TBatchStages::Files);
        QDir().mkpath(QFileInfo(output).absolutePath());  // the PDF folder of a new workstation
        if (QFile::exists(output)) {
            DeleteFileRetry(output);
            m_job.LogMessage(QFile::exists(output) ? QStringLiteral("Ne morem odstraniti starega reporta.")
                                                   : QStringLiteral("Delete ok."),
                             true);
        }
    }
    runner.SetPrinter(QString());
    if (m_job.Settings.SettingExists(QStringLiteral("Printer")))
        runner.SetPrinter(m_job.PdfPrinter);
    if (runner.PrinterName.isEmpty() && !engineExport) {
        m_job.ReportFailure(QStringLiteral("Napaka: PDF tiskalnik ni konfiguriran ali instaliran."));
        return RowReport{};
    }
    const QString contract = m_job.RowText(row, QStringLiteral("IDPOG"));
    QDate reportDay = m_job.Dan;
    qint64 sequence = 0;
    {
        const TBatchStages::Timed timed(Stages, TBatchStages::Script);
        runner.DMRPT_ClearSqlParameters();
        sequence = D->NextSequenceValue(QStringLiteral("REPORT_SQL_RPTSEQ_SEQ"));
        runner.DMRPT_AddSqlParameter(QStringLiteral("{?RPTSEQ}"), QString::number(sequence), QStringLiteral("N"));
        for (const char* name : kContractNames)
            runner.DMRPT_AddSqlParameter(QString::fromLatin1(name), contract, QStringLiteral("N"));
        if (m_job.Dan.isValid())
            for (const char* name : kFromNames)
                runner.DMRPT_AddSqlParameter(QString::fromLatin1(name), dateText(m_job.Dan), QStringLiteral("D"));
        if (m_job.DanDo.isValid())
            for (const char* name : kToNames)
                runner.DMRPT_AddSqlParameter(QString::fromLatin1(name), dateText(m_job.DanDo), QStringLiteral("D"));
        if (!reportDay.isValid())
            Regional::system().tryStrToDate(m_job.RowText(row, QStringLiteral("DAN")), &reportDay);
        runner.DMRPT_SetReportDate(dateText(reportDay));
        runRowScript(row, sqlFile, !preview && yes(QStringLiteral("SAVEPDF")), runner);
    }
    // A run's rows clear the key rows as they start, and the run at its end; a single row after itself.
    const bool inRun = &runner == m_runner.get();
    const QString selection = QStringLiteral("{report_sql.computer} = '") +
                              QString(runner.RunnerComputer).replace(u'\'', QStringLiteral("''")) +
                              QStringLiteral("' AND {report_sql.rptseq} = ") + QString::number(sequence);
    const QString title = m_job.RunText(QStringLiteral("OPIS"));
    if (preview) {
        runner.DMRPT_Preview(reportFile, title, selection, rowUnit(row));
        return std::nullopt;
    }
    RowReport report;
    report.row = row;
    report.contract = contract;
    if (remote) {
        generateRemotely(reportFile, title, selection, reportDay, output);
        runner.DMRPT_ClearSqlParameters();
        if (!inRun)
            runner.DMRPT_ClearReportSql();
        report.file = output;
        return report;
    }
    if (yes(QStringLiteral("GENRPT"))) {
        m_job.LogMessage(QStringLiteral("Gen PDF: IdPog=") + contract);
        if (engineExport) {
            PageModel pages;
            {
                const TBatchStages::Timed timed(Stages, TBatchStages::Report);
                pages = runner.DMRPT_LayOut(reportFile, title, selection, rowUnit(row));
            }
            // Written on another thread while this one goes on with the next row.
            report.document = std::async(std::launch::async, [this, pages = std::move(pages), title] {
                const TBatchStages::Timed timed(Stages, TBatchStages::Pdf);
                return PdfDocument(pages, title);
            });
        } else {
            runner.DMRPT_Print(reportFile, title, selection, rowUnit(row), false);
        }
    }
    if (!m_mail->HasInstruction(QStringLiteral("POSTA_NE"), contract.toLongLong()) &&
        setting(QStringLiteral("zunanjetiskanje")) == QStringLiteral("N")) {
        if (m_job.PaperPrinter.isEmpty())
            throw EKymError(QStringLiteral(
                "Napaka: tiskalnik za kopijo na papirju ni izbran (sistem nima privzetega tiskalnika)."));
        runner.SetPrinter(m_job.PaperPrinter);
        m_job.LogMessage(QStringLiteral("Print: IdPog=") + contract);
        runner.DMRPT_Print(reportFile, title, selection, rowUnit(row), false);
    }
    {
        const TBatchStages::Timed timed(Stages, TBatchStages::Script);
        runner.DMRPT_ClearSqlParameters();
        if (!inRun)
            runner.DMRPT_ClearReportSql();
    }
    if (report.document.valid())
        return report;
    WaitForPdf(output);
    if (QFileInfo(output).size() > 0) {
        report.file = output;
        return report;
    }
    m_job.ReportFailure(QStringLiteral("Napaka: PDF datoteka ni bila generirana ali najdena."));
    return report;
}

// A row's script in one transaction that also clears the row before's key
// rows and, for a row to be stored, reserves its history row: a process that
// dies before the row is stored leaves the reservation, by which a later run
// knows the day still owes it. A reservation another process made meanwhile
// is found the second time.
void TAutoPrintPipeline::runRowScript(int row, const QString& sqlFile, bool reserve, TDMrpt& runner) {
    const QString runKey = QString::number(m_job.RunKey.value_or(0));
    const qint64 contract = m_job.RowText(row, QStringLiteral("IDPOG")).toLongLong();
    const QString reference = m_job.RowReference(row);
    qint64 reserved = 0;
    bool inserted = false;
    const auto reservation = [&] {
        reserved = m_history->ReserveInTransaction(runKey, contract, m_job.RowDate(), reference, &inserted);
    };
    for (int attempt = 0;; ++attempt) {
        try {
            runner.DMRPT_RunSqlFile(sqlFile, true, reserve ? std::function<void()>(reservation) : nullptr);
            break;
        } catch (const EDatabaseError&) {
            m_history->Forget();  // what the rolled-back transaction reserved
            if (!reserve || attempt > 0 || m_history->LookupKey(runKey, m_job.RowDate(), contract, reference) == 0)
                throw;
        } catch (...) {
            m_history->Forget();
            throw;
        }
    }
    if (inserted)
        m_reserved.insert(row, reserved);
}

// A row that failed before it was stored leaves no reservation of its own behind.
void TAutoPrintPipeline::dropReservation(int row) {
    const qint64 key = m_reserved.take(row);
    if (key == 0)
        return;
    try {
        m_history->DropReservation(key);
    } catch (const std::exception& e) {
        m_job.LogMessage(QStringLiteral("Rezervirane vrstice zgodovine %1 ni mogoče pobrisati: ").arg(key) +
                             QString::fromUtf8(e.what()),
                         true);
    }
}

QString TAutoPrintPipeline::historyNotWritten() const {
    return QStringLiteral("Napaka: zgodovina poročila ni zapisana. ") + m_history->LastError;
}

// An empty "PDFPath" is the PDF output file's folder + "PDF": known before
// the first look at what is stored, so every process finds the same files.
void TAutoPrintPipeline::resolvePdfPath() {
    if (m_job.PdfPath.trimmed().isEmpty()) {
        const QString output = m_job.PdfOutputFile();
        if (output.isEmpty())
            return;
        m_job.PdfPath = QFileInfo(output).absolutePath() + QStringLiteral("/PDF/");
    }
    m_job.PdfPath = AppPaths::withTrailingSeparator(AppPaths::nativePath(m_job.PdfPath));
}

// The unit whose signatures and data a row's report carries: the row's own
// where the work list names it, else the run's.
QString TAutoPrintPipeline::rowUnit(int row) const {
    const QString own = m_job.RowText(row, QStringLiteral("SFORG")).trimmed();
    return own.isEmpty() ? m_job.Unit : own;
}

// Mails one stored report to the addresses it has not reached yet and writes the outcome into the
// journal. An empty pdf means that the stored copy is fetched for the attachment; with again set,
// the list of reached addresses is emptied and everyone is owed anew. After a failure the delivery
// is settled as failed and the error goes on to the caller, so the row fails as well.
void TAutoPrintPipeline::sendMail(int row, qint64 historyKey, const QString& pdf, bool again) {
    std::optional<TDeliveryJournal::Delivery> delivery = m_journal->Find(historyKey, TDeliveryJournal::kEmail);
    if (!delivery) {  // an explicit re-send of a row that owed nothing
        // The debt gets a transaction of its own, so it is on record before the mail is tried.
        D->StartTransaction();
        try {
            m_journal->Owe(historyKey, TDeliveryJournal::kEmail, m_mail->RecipientAddresses(row),
                           m_mail->SenderDomain());
            D->Commit();
        } catch (...) {
            D->Rollback();
            throw;
        }
        // Read back from the journal, so that this attempt works on the same record a later one
        // would find.
        delivery = m_journal->Find(historyKey, TDeliveryJournal::kEmail);
    }
    const QString contract = m_job.RowText(row, QStringLiteral("IDPOG"));
    const QString recipients = m_mail->RecipientAddresses(row);
    if (again) {  // a new delivery to everyone: a Message-ID of its own
        delivery->created = QDateTime::currentDateTime();
        delivery->delivered.clear();
        delivery->messageId =
            TDeliveryJournal::MessageId(historyKey, recipients, delivery->created, m_mail->SenderDomain());
    }
    delivery->recipients = recipients;
    // Each address once: only those the mail has not reached yet, under the
    // Message-ID it was owed under; a corrected address is a new recipient.
    const QStringList reached = SmtpClient::parseAddresses(delivery->delivered);
    // With A reached and the recipients B, C and c, only B and C are owed: letter case is ignored
    // and repeated addresses are dropped.
    QStringList owed;
    for (const QString& address : SmtpClient::parseAddresses(recipients))
        if (!reached.contains(address, Qt::CaseInsensitive) && !owed.contains(address, Qt::CaseInsensitive))
            owed << address;
    // All present recipients have the mail already, so it is settled as sent with the earlier
    // server reply and nothing goes out. An empty recipient list does not end here but goes on to
    // SendReportMail.
    if (owed.isEmpty() && !reached.isEmpty() && !SmtpClient::parseAddresses(recipients).isEmpty()) {
        m_journal->Settle(*delivery, TDeliveryJournal::kSent, QString(), delivery->reply);
        return;
    }
    // Declared outside the try block, because the handler needs to know what the server accepted
    // and refused before the error came.
    MailTracking outcome;
    try {
        // The stored PDF, when this row did not make one now.
        QTemporaryDir scratch;
        QString attachment = pdf;
        if (attachment.isEmpty()) {
            const DataSet stored =
                D->DB.select(QStringLiteral("SELECT FILENAME FROM RPTHST WHERE IDRPTHST = :IDRPTHST"),
                             {{QStringLiteral("IDRPTHST"), historyKey}});
            const QString name =
                QFileInfo(
                    AppPaths::nativePath(stored.isEmpty() ? QString() : stored.textAt(0, QStringLiteral("FILENAME"))))
                    .fileName();
            if (!scratch.isValid())
                throw EInOutError(QStringLiteral("Začasne mape za priponko ni mogoče narediti."));
            // The copy lies in the scratch folder, which is removed at the end of the try block.
            // The mail therefore has to be sent inside that block.
            attachment = m_history->ExtractStoredReport(
                QString(), 0, QString::number(historyKey),
                scratch.filePath(name.isEmpty() ? QStringLiteral("Report.pdf") : name), QString(), QDateTime());
            if (attachment.isEmpty() || !QFileInfo(attachment).isFile())
                throw EKymError(QStringLiteral("Shranjenega poročila pogodbe %1 ni mogoče prebrati.").arg(contract));
        }
        const QString reply =
            m_mail->SendReportMail(row, attachment, delivery->messageId,
                                   owed.isEmpty() ? recipients : owed.join(QStringLiteral("; ")), &outcome);
        // The journal is written after the sending. A process that ends between the two leaves a
        // first delivery owed, and the next attempt repeats it under the same Message-ID.
        delivery->delivered = (reached + owed).join(QStringLiteral("; "));
        m_journal->Settle(*delivery, TDeliveryJournal::kSent, QString(), reply);
        ++MailsSent;
    } catch (const EKymError& e) {
        ++MailsFailed;
        // Taken for the addresses the server did not refuse: those are reached, never sent again.
        QStringList now = reached;
        // With A reached, B and C owed and C refused, the list becomes A and B when the server
        // accepted the mail. When it did not accept it, the list stays at A.
        if (outcome.accepted)
            for (const QString& address : std::as_const(owed))
                if (!outcome.refused.contains(address, Qt::CaseInsensitive))
                    now << address;
        delivery->delivered = now.join(QStringLiteral("; "));
        m_journal->Settle(*delivery, TDeliveryJournal::kFailed, e.message(), outcome.reply);
        throw;
    }
}

void TAutoPrintPipeline::deliverOwed(int row, qint64 historyKey, const QString& pdf) {
    const std::optional<TDeliveryJournal::Delivery> delivery = m_journal->Find(historyKey, TDeliveryJournal::kEmail);
    // A row that never owed a mail, or owes none any more, needs nothing further.
    if (!delivery || !delivery->outstanding())
        return;
    const QString contract = m_job.RowText(row, QStringLiteral("IDPOG"));
    if (!m_mail->HasInstruction(QStringLiteral("EMAIL_DA"), contract.toLongLong())) {
        m_job.LogMessage(QStringLiteral("Email: IdPog=%1 ni poslan, navodilo EMAIL_DA ni več aktivno.").arg(contract));
        // The client's instruction may have ended since the mail was owed. Settled as withdrawn,
        // the delivery no longer counts in countOutstanding and is not left as owed.
        m_journal->Settle(*delivery, TDeliveryJournal::kWithdrawn, QString(), QString());
        return;
    }
    sendMail(row, historyKey, pdf, false);
}

void TAutoPrintPipeline::ResendRow(int row) {
    const DataSet* rows = m_job.WorkList();
    if (!rows || row < 0 || row >= rows->recordCount())
        return;
    resolvePdfPath();
    const QString contract = m_job.RowText(row, QStringLiteral("IDPOG"));
    const qint64 stored = m_history->LookupKey(QString::number(m_job.RunKey.value_or(0)), m_job.RowDate(),
                                               contract.toLongLong(), m_job.RowReference(row));
    // A history row alone is not enough: the mail attaches the stored file, so that has to be
    // there too.
    if (stored == 0 || !m_history->StoredFileExists(stored))
        throw EKymError(QStringLiteral("Poročilo pogodbe %1 še ni shranjeno; najprej ga generirajte.").arg(contract));
    // The journal is the batch's while one holds the computer.
    std::optional<ComputerHeld> held;
    if (!m_lock)
        held.emplace([this](const QString& line) { m_job.LogMessage(line, true); });
    m_job.LogMessage(
        QStringLiteral("Ponovno pošiljanje: IdPog=%1 (%2)").arg(contract, m_mail->RecipientAddresses(row)));
    sendMail(row, stored, QString(), true);
}

bool TAutoPrintPipeline::GenerateRow(int row, bool preview, TDMrpt* ownRunner, const PrinterChoice& askPrinter) {
    const DataSet* rows = m_job.WorkList();
    if (!rows || rows->isEmpty() || row < 0 || row >= rows->recordCount())
        return false;
    // Outside a run the row holds the computer itself: its PDF output file and key rows.
    std::optional<ComputerHeld> held;
    if (!m_lock)  // a preview too: its script writes the computer's key rows
        held.emplace([this](const QString& line) { m_job.LogMessage(line, true); });
    // The run's runner, the caller's, or one of the row's own that goes with it.
    std::unique_ptr<TDMrpt> own;
    TDMrpt& runner = m_runner ? *m_runner : ownRunner ? *ownRunner : *(own = std::make_unique<TDMrpt>());
    if (askPrinter) {
        const std::optional<QString> paper = askPrinter();
        if (!paper)
            return false;
        runner.UseDefaultPrinter = false;
        m_job.PaperPrinter = *paper;
        m_job.PdfPrinter = setting(QStringLiteral("Printer"));
    }
    runner.Duplex = m_job.Duplex;
    runner.OrgUnit = rowUnit(row);
    try {
        if (std::optional<RowReport> report = startRow(row, preview, runner))
            finishRow(*report);
    } catch (const EKymError&) {
        dropReservation(row);
        throw;
    }
    return true;
}

std::optional<TAutoPrintPipeline::RowReport> TAutoPrintPipeline::startRow(int row, bool preview, TDMrpt& runner) {
    resolvePdfPath();
    const QString contract = m_job.RowText(row, QStringLiteral("IDPOG"));
    // A preview is made even when the report is stored, and with OnlyUncreated off a stored report
    // is made again.
    if (m_job.OnlyUncreated && !preview) {
        std::optional<qint64> stored;
        {
            const TBatchStages::Timed timed(Stages, TBatchStages::Database);
            stored = m_history->LookupKey(QString::number(m_job.RunKey.value_or(0)), m_job.RowDate(),
                                          contract.toLongLong(), m_job.RowReference(row));
            // Key 0 stands for no history row. A row whose file is gone counts as not stored, so
            // its report is made again.
            if (*stored == 0 || !m_history->StoredFileExists(*stored))
                stored.reset();
        }
        if (stored) {
            m_job.LogMessage(QStringLiteral("Gen PDF: IdPog=") + contract + QStringLiteral(" že obstaja."));
            deliverOwed(row, *stored, QString());  // what a rerun makes up
            // Not reached when the owed mail fails and throws: such a row is counted as failed and
            // not as skipped.
            ++Skipped;
            return std::nullopt;
        }
    }
    std::optional<RowReport> report = runRowReport(row, preview, runner);
    if (!report)  // a preview
        return std::nullopt;
    // Unattended, the route's failures were only logged: the row still fails.
    if (report->file.isEmpty() && !report->document.valid())
        throw EKymError(QStringLiteral("Napaka: PDF datoteka ni bila generirana ali najdena."));
    return report;
}

void TAutoPrintPipeline::finishRow(RowReport& report) {
    const QByteArray document =
        report.document.valid() ? report.document.get() : QByteArray();  // the writer's error fails the row
    const int row = report.row;
    const QString& contract = report.contract;
    const QString runKey = QString::number(m_job.RunKey.value_or(0));
    QString target;
    bool targetWritten = false;
    const auto cleanUp = qScopeGuard([&] {
        const TBatchStages::Timed timed(Stages, TBatchStages::Files);
        removeQuietly(report.file);
        if (!m_job.NoDbStore && targetWritten)
            removeQuietly(target);
    });
    if (!yes(QStringLiteral("SAVEPDF"))) {
        ++Generated;
        return;
    }
    for (int second = 0; second < m_job.WaitSeconds; ++second) {
        QThread::sleep(1);
        QCoreApplication::processEvents();
    }
    QByteArray pdf = document;
    if (!report.file.isEmpty()) {
        const TBatchStages::Timed timed(Stages, TBatchStages::Files);
        QFile written(report.file);
        if (!written.open(QIODevice::ReadOnly))
            throw EKymError(
                QStringLiteral("Napaka: PDF datoteke %1 ni mogoče brati: %2").arg(report.file, written.errorString()));
        pdf = written.readAll();
    }
    // The row's key, its file under the key's name and the row with the mail it
    // owes in one transaction: a process that dies before the commit leaves nothing,
    // after it the mail owed.
    bool mailed = m_mail->HasInstruction(QStringLiteral("EMAIL_DA"), contract.toLongLong());
    // Asked before the transaction, which then knows the key; a row this run reserved was never mailed.
    if (mailed && !m_job.OnlyUncreated && !m_reserved.contains(row)) {
        const TBatchStages::Timed timed(Stages, TBatchStages::Database);
        const qint64 stored =
            m_history->LookupKey(runKey, m_job.RowDate(), contract.toLongLong(), m_job.RowReference(row));
        if (stored != 0 && mailedBefore(stored)) {
            if (!m_mailAgain)
                m_mailAgain = !m_job.AutomaticMode && m_job.ConfirmMailingAgain && m_job.ConfirmMailingAgain();
            if (!*m_mailAgain) {
                mailed = false;
                m_job.LogMessage(
                    QStringLiteral("Email: IdPog=%1 je bil že poslan; novo poročilo se ne pošlje.").arg(contract));
            }
        }
    }
    const QString recipients = mailed ? m_mail->RecipientAddresses(row) : QString();
    const auto prepare = [&](qint64 key) {
        target = m_job.PdfPath + AppPaths::nativePath(BuildReportFileName(QString::number(key), contract)) +
                 QStringLiteral(".pdf");
        // A name without %ID% may be another row's: that row's file is never overwritten.
        const QString pattern = m_job.RunText(QStringLiteral("REPORT_NAME"));
        if (!pattern.isEmpty() && !pattern.contains(QStringLiteral("%ID%"), Qt::CaseInsensitive) &&
            m_history->FileNameTakenByOther(key, target))
            target.insert(target.size() - 4, u'_' + QString::number(key));
        writeTarget(target, pdf, mailed, &targetWritten);
        TReportHistory::Stored stored{target, QByteArray()};
        if (!m_job.NoDbStore) {
            const TBatchStages::Timed timed(Stages, TBatchStages::Archive);
            stored.archive = TReportHistory::PackReport(pdf, target);
        }
        return stored;
    };
    const auto oweMail = [&](qint64 stored) {
        if (mailed)
            m_journal->Owe(stored, TDeliveryJournal::kEmail, recipients, m_mail->SenderDomain());
    };
    std::optional<qint64> key;
    {
        const TBatchStages::Timed timed(Stages, TBatchStages::Database);
        key = m_history->StoreReport(runKey, contract.toLongLong(), m_job.RowDate(), m_job.RowReference(row),
                                     QStringLiteral("PDF"), prepare, oweMail);
    }
    if (!key)
        throw EKymError(historyNotWritten());
    m_reserved.remove(row);  // stored: the reservation is the row now
    if (mailed) {            // owed a moment ago, its instruction just read
        const TBatchStages::Timed timed(Stages, TBatchStages::Mail);
        sendMail(row, *key, target, false);
    }
    ++Generated;
}

// A file under its final name where it is kept or attached; the database gets the archive alone.
void TAutoPrintPipeline::writeTarget(const QString& target, const QByteArray& pdf, bool mailed, bool* written) {
    if (!m_job.NoDbStore && !mailed)
        return;
    const TBatchStages::Timed timed(Stages, TBatchStages::Files);
    QDir().mkpath(QFileInfo(target).absolutePath());
    if (QFile::exists(target)) {
        DeleteFileRetry(target);
        if (QFile::exists(target))
            m_job.LogMessage(
                QStringLiteral("Napaka pri kopiranju reporta, ne morem odstraniti starega reporta (%1).").arg(target),
                true);
    }
    QFile file(target);
    *written = true;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(pdf) != pdf.size() || !file.flush())
        throw EKymError(QStringLiteral("Napaka: PDF datoteke ni mogoče shraniti kot %1.").arg(target));
}

bool TAutoPrintPipeline::mailedBefore(qint64 historyKey) const {
    const std::optional<TDeliveryJournal::Delivery> before = m_journal->Find(historyKey, TDeliveryJournal::kEmail);
    // A mail that failed but reached some of its addresses counts as well, since those clients
    // already have a statement.
    return before && (before->state == TDeliveryJournal::kSent || !before->delivered.isEmpty());
}

// The deliveries of the run's day still outstanding after it.
void TAutoPrintPipeline::countOutstanding() {
    // a shard counts its own contracts' mails: the others' are still on their way
    TDeliveryJournal::Contracts mine;
    if (m_job.Shard)
        mine = [shard = *m_job.Shard](qint64 contract) { return shard.Takes(QString::number(contract)); };
    const QHash<QString, int> states = m_journal->CountByState(m_job.RunKey.value_or(0), m_job.RowDate(), mine);
    MailsOwed = states.value(TDeliveryJournal::kOwed) + states.value(TDeliveryJournal::kFailed);
}

void TAutoPrintPipeline::Run(const PrinterChoice& choosePaperPrinter) {
    DataSet* rows = m_job.WorkList();
    if (!rows || (rows->isEmpty() && !m_job.Shard))  // a shard with no rows still tells it is done
        return;
    Generated = Skipped = Failed = 0;
    ClosesRun = false;
    m_ledger.reset();
    MailsSent = MailsFailed = MailsOwed = 0;
    Cancelled = false;
    m_mailAgain.reset();
    ErrorLines.clear();
    ClosingErrors.clear();
    ClosingRetryable = false;
    m_doneContracts.clear();
    m_reserved.clear();
    if (!m_job.AutomaticMode)
        m_job.CancelRequested = false;                 // an unattended run's stop request holds for all its days
    m_job.ClearMessages();                             // this run's log alone
    m_job.LoadSettings(m_job.SettingsComputerName());  // the settings as they are now
    resolvePdfPath();
    // One batch a computer and a run: a second one is refused before it touches anything.
    TBatchLock lock(D->DB, D->ComputerName, [this](const QString& line) { m_job.LogMessage(line, true); });
    // A shard run again after its machine was lost waits for its own quiet locks to go stale.
    const bool requeued = m_job.Shard.has_value();
    lock.TakeComputer(requeued);
    // Shards of one run hold a run lock each: they never refuse each other, a second copy of one is refused.
    const QString shard = m_job.Shard ? m_job.Shard->Text() : QString();
    lock.Take(TBatchLock::RunLock(m_job.RunKey.value_or(0), m_job.Dan, m_job.DanDo, shard),
              QStringLiteral("Vrsta izpisa %1 za dan %2")
                      .arg(m_job.RunKey.value_or(0))
                      .arg(dateText(m_job.RowDate().date())) +
                  (shard.isEmpty() ? QString() : QStringLiteral(", del ") + shard),
              requeued);
    const FencedWrites fenced(D->DB, lock);  // from here on every write proves the run still holds its locks
    if (m_job.Shard) {
        m_ledger =
            std::make_unique<TShardLedger>(D->DB, m_job.RunKey.value_or(0), m_job.RowDate().date(), *m_job.Shard);
        m_ledger->Begin(D->ComputerName);
    }
    m_lock = &lock;
    const auto unlocked = qScopeGuard([this] { m_lock = nullptr; });
    m_job.PdfPrinter = setting(QStringLiteral("Printer"));
    m_job.PaperPrinter.clear();
    const QString content = QStringLiteral("%1, Obdobje: %2-%3, Djv: %4, SfOrg: %5, Nekreirani: %6, PDF Path: %7");
    const auto record = [&](const QString& word) {
        D->LogActivity(QStringLiteral("P"), QStringLiteral("AUTOPRINT"), QStringLiteral("PRINT"),
                       content.arg(word + u' ' + QString::number(m_job.RunKey.value_or(0)), dateText(m_job.Dan),
                                   dateText(m_job.DanDo), m_job.SelectedLines(), m_job.Unit,
                                   m_job.OnlyUncreated ? QStringLiteral("1") : QStringLiteral("0"), m_job.PdfPath));
    };
    record(QStringLiteral("Start"));
    // An unattended run asks nobody: the system's default printer.
    const std::optional<QString> paper =
        m_job.AutomaticMode ? std::optional<QString>(Printers::defaultPrinter()) : choosePaperPrinter();
    if (!paper)
        return;
    m_runner = std::make_unique<TDMrpt>();
    m_runner->KeepUnitTexts = true;
    if (m_job.Shard)  // shards on one machine never share key rows
        m_runner->RunnerComputer = D->ComputerName;
    // The closing steps never throw over the error that ended the run: what fails here is logged.
    const auto closing = qScopeGuard([&]() noexcept {
        const auto logged = [this](const QString& failure, const std::function<void()>& step) noexcept {
            try {
                step();
            } catch (const std::exception& e) {
                try {
                    m_job.LogMessage(failure + QString::fromUtf8(e.what()), true);
                } catch (...) {}
            }
        };
        // the last row's key rows, while the run still holds the computer
        logged(QStringLiteral("Ključnih vrstic ni mogoče pobrisati: "), [this] { m_runner->DMRPT_ClearReportSql(); });
        logged(QStringLiteral("Zapisa o koncu obdelave ni mogoče zapisati: "), [&] { record(QStringLiteral("End")); });
        try {
            m_job.ShowProgress(false);
        } catch (...) {}
        m_runner.reset();
        m_doneContracts.clear();
        m_mail->ForgetInstructions();  // a clerk's later action reads them as they are then
    });
    m_runner->UseDefaultPrinter = false;
    m_job.PaperPrinter = *paper;
    m_runner->Duplex = m_job.Duplex;
    m_runner->OrgUnit = m_job.Unit;
    const QString kind = m_job.RunText(QStringLiteral("VRSTA"));
    m_job.LogMessage(QStringLiteral("Start obdelave %1, za dan: %2, dejavnost: %3")
                         .arg(kind, dateText(m_job.Dan), m_job.SelectedLines()),
                     true);
    QList<int> done;  // the rows the run went through, for the print-house file of a cancelled run
    if (!yes(QStringLiteral("GENRPT"))) {
        m_job.LogMessage(QStringLiteral("GENRPT=") + m_job.RunText(QStringLiteral("GENRPT")), true);
    } else {
        m_job.LogMessage(QStringLiteral("Generiranje Crystal report: ") + kind, true);
        m_job.ShowProgress(true);
        m_job.SetProgressMax(rows->recordCount());
        const auto failRow = [&](int row, const QString& contract, const QString& message) {
            dropReservation(row);
            ++Failed;
            ErrorLines << QStringLiteral("Napaka pri generiranju poročila, IdPog %1, napaka: %2").arg(contract, message)
                       << QString();
            m_job.LogMessage(QStringLiteral("Napaka: ") + message);
            QFile errors(AppPaths::programFolder() + QStringLiteral("GenRptError.txt"));
            if (errors.open(QIODevice::WriteOnly | QIODevice::Truncate))
                errors.write(ErrorLines.join(QStringLiteral("\r\n")).toUtf8());
        };
        const auto cancelled = [&] {
            if (m_job.CancelRequested && !Cancelled) {
                m_job.LogMessage(QStringLiteral("User Canceled."), true);
                Cancelled = true;
            }
            return Cancelled;
        };
        // A row's PDF is written on another thread while the next row's data
        // is read and laid out; rows are stored, and logged, in their order.
        std::optional<RowReport> pending;
        const auto finishPending = [&] {
            if (!pending)
                return;
            RowReport report = std::move(*pending);
            pending.reset();
            try {
                finishRow(report);
                done << report.row;
                if (kind == QStringLiteral("POTRDILO"))
                    m_doneContracts << report.contract;
            } catch (const EKymError& e) {
                failRow(report.row, report.contract, e.message());
            }
            m_job.StepProgress(1);
        };
        for (int row = 0; row < rows->recordCount(); ++row) {
            lock.KeepAlive();
            if (row % kInstructionPage == 0)
                readInstructions(row == 0 ? 0 : row - 1, row + kInstructionPage);  // the pending row's too
            const QString contract = m_job.RowText(row, QStringLiteral("IDPOG"));
            if (kind == QStringLiteral("POTRDILO")) {
                finishPending();  // whether the contract is done is known once its row is stored
                if (cancelled())
                    break;
                if (m_doneContracts.contains(contract)) {
                    done << row;
                    m_job.StepProgress(1);
                    continue;
                }
            }
            std::optional<RowReport> started;
            std::optional<QString> failure;
            m_job.HoldMessages();
            try {
                started = startRow(row, false, *m_runner);
            } catch (const EKymError& e) {
                failure = e.message();
            } catch (...) {
                m_job.WriteHeld(m_job.StopHolding());
                throw;
            }
            const TAutoPrintJob::HeldLines held = m_job.StopHolding();
            finishPending();  // the row before, logged before this one
            m_job.WriteHeld(held);
            if (started) {
                // A PDF in the output file is stored before the next row writes that file.
                const bool inFile = !started->document.valid();
                pending = std::move(started);
                if (inFile)
                    finishPending();
                if (!m_job.CancelRequested)
                    continue;
                finishPending();  // the row it is on is finished
                cancelled();
                break;
            }
            if (failure) {
                failRow(row, contract, *failure);
            } else {  // already stored
                done << row;
                if (kind == QStringLiteral("POTRDILO"))
                    m_doneContracts << contract;
            }
            m_job.StepProgress(1);
            if (cancelled())
                break;
        }
        if (!Cancelled) {
            finishPending();
            cancelled();
        }
        m_job.LogMessage(QStringLiteral("END GENRPT"), true);
        if (!ErrorLines.isEmpty())
            m_job.LogMessage(QStringLiteral("POZOR! Pri generiranju so se zgodile napake preverite log."), true);
    }
    if (m_ledger && Cancelled) {  // stopped with rows left: running still, for its rerun
        m_job.LogMessage(QStringLiteral("Del ") + m_job.Shard->Text() +
                             QStringLiteral(" ni končan: ostane v obdelavi, ponovni zagon naredi ostalo."),
                         true);
        return;
    }
    if (m_ledger) {  // the print-house file is the run's: the shard that closes it writes it
        if (yes(QStringLiteral("SAVEPDF")))
            countOutstanding();
        m_job.LogMessage(QStringLiteral("Del ") + m_job.Shard->Text() + QStringLiteral(": ") + Summary(), true);
        m_ledger->Finish(ExitCode(), counts());
        if (m_ledger->ClaimClosing())
            closeRun();
        else if (m_ledger->RunClosed())
            m_job.LogMessage(QStringLiteral("Obdelava je že zaključena: datoteke in obvestila ne naredim znova."),
                             true);
        else
            m_job.LogMessage(QStringLiteral("Drugi deli obdelave še tečejo: obdelavo zaključi zadnji."), true);
        return;
    }
    try {
        TXeroxExport(m_job).WriteExternalPrintFile(Cancelled ? std::optional<QList<int>>(done) : std::nullopt);
    } catch (const EKymError& e) {
        if (!m_job.AutomaticMode)
            throw;
        closingFailed(e);  // the run's rows stay done; the caller hears of it
    }
    if (yes(QStringLiteral("SAVEPDF")))
        countOutstanding();
    m_job.LogMessage(Summary(), true);
    if (!m_job.AutomaticMode)
        m_mail->SendRunNotification();  // the unattended caller sends it after the run
}

void TAutoPrintPipeline::closingFailed(const EKymError& error) {
    ClosingErrors << error.message();
    // A file that could not be written (a full disk, a read-only folder) is mended by a retry; a
    // missing file name is not.
    ClosingRetryable = ClosingRetryable || dynamic_cast<const EPrintFileNotWritten*>(&error) != nullptr;
    m_job.LogMessage(QStringLiteral("Napaka: ") + error.message(), true);
}

TShardLedger::Counts TAutoPrintPipeline::counts() const {
    const DataSet* rows = const_cast<TAutoPrintJob&>(m_job).WorkList();
    return {rows ? rows->recordCount() : 0, Generated, Skipped, Failed, MailsSent, MailsFailed, MailsOwed};
}

// Every shard done: the print-house file over all the run's rows and the run's totals, once.
void TAutoPrintPipeline::closeRun() {
    m_job.LogMessage(QStringLiteral("Vsi deli obdelave so končani; ta del jo zaključi."), true);
    const TShardLedger::Counts own = counts();  // before the work list becomes the whole run's
    m_job.LoadWorkList(true);
    try {
        TXeroxExport(m_job).WriteExternalPrintFile();
    } catch (const EKymError& e) {
        closingFailed(e);  // the run stays closing: this shard's rerun closes it
        m_ledger->Finish(ExitCode(), own);
        return;
    }
    RunTotals = m_ledger->Totals();
    if (yes(QStringLiteral("SAVEPDF"))) {
        // The mails from the journal: a shard's row holds its last attempt's counts only, and mails
        // an earlier, stopped or killed attempt sent are in no attempt's count.
        const QHash<QString, int> states = m_journal->CountByState(m_job.RunKey.value_or(0), m_job.RowDate());
        RunTotals.mailsSent = states.value(TDeliveryJournal::kSent);
        RunTotals.mailsFailed = states.value(TDeliveryJournal::kFailed);
        RunTotals.mailsOwed = states.value(TDeliveryJournal::kOwed) + states.value(TDeliveryJournal::kFailed);
    }
    for (const QString& line : m_ledger->ShardLines())
        m_job.LogMessage(line);
    m_job.LogMessage(QStringLiteral("Vsi deli (%1): Vrstic: %2, generiranih: %3, že shranjenih: %4, neuspelih: %5; "
                                    "pošte poslane: %6, neuspele: %7, še dolgovane: %8")
                         .arg(m_job.Shard->count)
                         .arg(RunTotals.rows)
                         .arg(RunTotals.generated)
                         .arg(RunTotals.skipped)
                         .arg(RunTotals.failed)
                         .arg(RunTotals.mailsSent)
                         .arg(RunTotals.mailsFailed)
                         .arg(RunTotals.mailsOwed),
                     true);
    ClosesRun = true;
}

void TAutoPrintPipeline::readInstructions(int first, int end) {
    const TBatchStages::Timed timed(Stages, TBatchStages::Database);
    QList<qint64> contracts;
    const int rows = m_job.WorkList()->recordCount();
    // end is the first row no longer read and may lie beyond the list, as it does for a last page
    // that is not full.
    for (int row = first; row < std::min(end, rows); ++row)
        contracts << m_job.RowText(row, QStringLiteral("IDPOG")).toLongLong();
    m_mail->ReadInstructions(contracts);
}

QString TAutoPrintPipeline::Summary() const {
    // WorkList() has no const form, hence the cast; the rows are only counted here.
    const DataSet* rows = const_cast<TAutoPrintJob&>(m_job).WorkList();
    // The counts of rows and mails overlap: a row that failed only in its mail is among the failed
    // rows and the failed mails, but not among the generated ones.
    return QStringLiteral(
               "Vrstic: %1, generiranih: %2, že shranjenih: %3, neuspelih: %4; pošte poslane: %5, neuspele: %6, še "
               "dolgovane: %7%8")
        .arg(rows ? rows->recordCount() : 0)
        .arg(Generated)
        .arg(Skipped)
        .arg(Failed)
        .arg(MailsSent)
        .arg(MailsFailed)
        .arg(MailsOwed)
        .arg(Cancelled ? QStringLiteral(", prekinjeno") : QString());
}
