/*
 * Works out who gets a report, builds the HTML body and hands the mail to SendMail, using the
 * settings, run key and work list of the job it was made with. ReadInstructions loads the active
 * instructions of many contracts at once into m_read; HasInstruction and RecipientAddresses look
 * there first and query RPT_POG for a contract not loaded. SendReportMail checks the addresses,
 * fills the template through Produce and sends one row's PDF, while SendRunNotification mails the
 * job's messages through the same send.
 */
#include "MailDistribution.h"

#include "AutoPrintJob.h"

#include "core/Data.h"
#include "core/Lookups.h"
#include "mail/MailSending.h"
#include "mail/SmtpClient.h"
#include "platform/AppPaths.h"
#include "platform/TextCodec.h"

#include <QFile>
#include <QRegularExpression>

namespace {

const QString kBuiltInNotification = QStringLiteral("<BODY>\r\n<#SPOROCILO>\r\n</BODY>");

QString readTemplate(const QString& file) {
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? TextCodec::decode(in.readAll())
                                        : QString();  // a missing template gives an empty text
}

}  // namespace

TMailDistribution::TMailDistribution(TAutoPrintJob& job) : m_job(job) {}

QString TMailDistribution::setting(const QString& name) const { return m_job.Settings.GetSetting(name); }

// Copies the text between tags and asks value for each tag's name. The scan runs over the original
// text, so a tag inside an inserted value is left as it is. With a match from 3 to 7 in a text of
// 10, characters 0 to 2 are copied, then the value, then 7 to 9.
QString TMailDistribution::Produce(const QString& text, const std::function<QString(const QString& tag)>& value) {
    // The name ends at the first space or closing bracket, so attributes after it are accepted and
    // dropped with the tag.
    static const QRegularExpression tag(QStringLiteral("<#([^\\s>]+)[^>]*>"));
    QString produced;
    qsizetype copied = 0;
    for (auto it = tag.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        produced += QStringView(text).mid(copied, match.capturedStart() - copied);
        produced += value(match.captured(1));
        copied = match.capturedEnd();
    }
    return produced + QStringView(text).mid(copied);
}

namespace {

// Keeps the column order and skips blank ones, so the later join by semicolon leaves no gap
// between two addresses.
QStringList addressesOf(const DataSet& rows, int row) {
    QStringList addresses;
    for (const char* column : {"EMAIL", "EMAIL1", "EMAIL2"})
        if (const QString address = rows.textAt(row, QString::fromLatin1(column)).trimmed(); !address.isEmpty())
            addresses << address;
    return addresses;
}

}  // namespace

bool TMailDistribution::HasInstruction(const QString& code, qint64 contract) const {
    // An entry with no codes is an answer too: the contract was loaded and has no active
    // instruction, so no query follows. Changes in RPT_POG are not seen here until
    // ReadInstructions runs again.
    if (const auto read = m_read.constFind(contract); read != m_read.cend())
        return read->codes.contains(code);
    return !D->DB
                .select(QStringLiteral("SELECT IDRPTPOG FROM RPT_POG WHERE IDREPORT = :IDREPORT AND IDPOG = :IDPOG AND "
                                       "NAVODILO = :NAVODILO AND AKT = 'D'"),
                        {{QStringLiteral("IDREPORT"), m_job.RunKey.value_or(0)},
                         {QStringLiteral("IDPOG"), contract},
                         {QStringLiteral("NAVODILO"), code}})
                .isEmpty();
}

void TMailDistribution::ReadInstructions(const QList<qint64>& contracts) {
    m_read.clear();
    // Without contracts the statement would hold an empty IN list, which standard SQL rejects. The
    // old entries are gone by now, so later lookups go to the database.
    if (contracts.isEmpty())
        return;
    QStringList numbers;  // numbers, never SQL text
    for (const qint64 contract : contracts) {
        numbers << QString::number(contract);
        // Enters each contract before the query, so one without instructions is remembered as
        // such.
        m_read.insert(contract, {});
    }
    const DataSet rows = D->DB.select(
        QStringLiteral("SELECT IDPOG, NAVODILO, EMAIL, EMAIL1, EMAIL2 FROM RPT_POG WHERE IDREPORT = :IDREPORT AND "
                       "AKT = 'D' AND IDPOG IN (") +
            numbers.join(u',') + QStringLiteral(") ORDER BY IDRPTPOG"),
        {{QStringLiteral("IDREPORT"), m_job.RunKey.value_or(0)}});
    for (int r = 0; r < rows.recordCount(); ++r) {
        Instructions& read = m_read[rows.textAt(r, QStringLiteral("IDPOG")).toLongLong()];
        const QString code = rows.textAt(r, QStringLiteral("NAVODILO"));
        // The test has to precede the append below: codes not yet holding EMAIL_DA marks the first
        // such row. With rows 12 and 15 both EMAIL_DA, the addresses of 12 stay, as in the query
        // of RecipientAddresses.
        if (code == QStringLiteral("EMAIL_DA") && !read.codes.contains(code))
            read.addresses = addressesOf(rows, r);  // each column from the first instruction found
        read.codes << code;
    }
}

QString TMailDistribution::RecipientAddresses(int row) const {
    const DataSet* rows = m_job.WorkList();
    const qint64 contract = rows ? rows->textAt(row, QStringLiteral("IDPOG")).toLongLong() : 0;
    if (const auto read = m_read.constFind(contract); read != m_read.cend())
        return read->addresses.join(u';');
    // Each column from the first instruction found.
    const DataSet found = D->DB.select(
        QStringLiteral("SELECT EMAIL, EMAIL1, EMAIL2 FROM RPT_POG WHERE IDREPORT = :IDREPORT AND IDPOG = :IDPOG "
                       "AND NAVODILO = 'EMAIL_DA' AND AKT = 'D' ORDER BY IDRPTPOG"),
        {{QStringLiteral("IDREPORT"), m_job.RunKey.value_or(0)}, {QStringLiteral("IDPOG"), contract}});
    return found.isEmpty() ? QString() : addressesOf(found, 0).join(u';');
}

QString TMailDistribution::TemplateFileName() const {
    // Run 5 takes Email5.html when it exists, otherwise the shared Email.html. The names are
    // appended directly, so programFolder has to end with a separator.
    const QString own = AppPaths::programFolder() + QStringLiteral("Email%1.html").arg(m_job.RunKey.value_or(0));
    return QFile::exists(own) ? own : AppPaths::programFolder() + QStringLiteral("Email.html");
}

QString TMailDistribution::ReportMailText(int row) const {
    const DataSet* rows = m_job.WorkList();
    const QString title = m_job.RunText(QStringLiteral("OPIS"));
    return Produce(readTemplate(TemplateFileName()), [&](const QString& tag) -> QString {
        if (tag == QStringLiteral("POROCILO"))
            return title.toHtmlEscaped();
        if (tag == QStringLiteral("USERTEXT"))
            return m_job.UserText;  // the clerk's own words, as written
        // Any other tag is taken as a column name of the work list; an unknown column or a row out
        // of range gives empty text, so the tag itself does not appear in the mail.
        const int column = rows ? rows->indexOf(tag) : -1;
        if (column < 0 || row < 0 || row >= rows->recordCount())
            return {};
        return rows->fieldAt(row, column).displayText().toHtmlEscaped();  // as the grid shows it
    });
}

void TMailDistribution::send(const QString& recipients, const QString& subject, const QString& html,
                             const QStringList& attachments, const QStringList& copies, MailTracking* tracking) {
    SendMail(setting(QStringLiteral("title")), setting(QStringLiteral("email")), recipients, subject,
             setting(QStringLiteral("smtp")), {html}, attachments, copies, true,
             setting(QStringLiteral("avtorizacija")) == QStringLiteral("D"), setting(QStringLiteral("email_username")),
             m_job.Settings.MailPassword(AppPaths::programFolder()), false, tracking);
}

QString TMailDistribution::SenderDomain() const {
    const QString sender = setting(QStringLiteral("email")).trimmed();
    const qsizetype at = sender.lastIndexOf(u'@');
    // Takes what follows the last at sign and drops characters a host name cannot hold, such as
    // the closing bracket of a sender written with a display name. TDeliveryJournal::MessageId
    // replaces an empty domain with its own fallback.
    return at < 0 ? QString() : sender.mid(at + 1).remove(QRegularExpression(QStringLiteral("[^A-Za-z0-9.-]")));
}

QString TMailDistribution::SendReportMail(int row, const QString& pdfFile, const QString& messageId,
                                          const QString& recipients, MailTracking* outcome) {
    const DataSet* rows = m_job.WorkList();
    const QString contract = rows ? rows->textAt(row, QStringLiteral("IDPOG")) : QString();
    const QString addresses = recipients.isEmpty() ? RecipientAddresses(row) : recipients;
    // A lambda, so the name is looked up just when an error message needs it.
    const auto contractName = [&] {
        return LookupValue(QStringLiteral("POG"), QStringLiteral("NZV"),
                           QStringLiteral("IDPOG=") + QString::number(contract.toLongLong()));
    };
    if (addresses.isEmpty())  // never a mail to nobody, never a row that looks done
        throw EKymError(QStringLiteral("Ne najdem email naslova. Pogodba: %1").arg(contractName()));
    const QStringList parsed = SmtpClient::parseAddresses(addresses);
    if (parsed.isEmpty())  // "<>", "Novak <>": no address at all
        throw EKymError(QStringLiteral("Email naslov \"%1\" pogodbe %2 ni veljaven.").arg(addresses, contractName()));
    // One address without an at sign stops the whole mail, before any of the others is served.
    for (const QString& address : parsed)
        if (!address.contains(u'@'))
            throw EKymError(QStringLiteral("Email naslov \"%1\" pogodbe %2 ni veljaven.").arg(address, contractName()));
    const QString copy = setting(QStringLiteral("copyemail"));
    MailTracking own;
    MailTracking& tracking = outcome ? *outcome : own;
    // Set in the caller's object before sending, so the ID is known there even when send raises;
    // own merely stands in when the caller passed none.
    tracking.messageId = messageId;
    // A stop asked for (the clerk's Preklic, the scheduler's SIGTERM) never cuts a mail on its way: the
    // server may have taken it already, and a mail recorded as failed is sent again by the rerun. The
    // run stops after the row; a server that does not answer ends the mail by its time-outs.
    send(parsed.join(QStringLiteral("; ")), m_job.RunText(QStringLiteral("OPIS")), ReportMailText(row), {pdfFile},
         copy.isEmpty() ? QStringList() : QStringList{copy}, &tracking);
    m_job.LogMessage(QStringLiteral("Email: IdPog=") + contract);
    return tracking.reply;
}

void TMailDistribution::SendRunNotification() {
    const QString address = setting(QStringLiteral("porocilo_email"));
    // The notification is optional: unless the setting is "D" and the address has an at sign, the
    // method returns without a mail and without an error.
    if (setting(QStringLiteral("porocilo_sendemail")) != QStringLiteral("D") || !address.contains(u'@'))
        return;
    const QString own = AppPaths::programFolder() + QStringLiteral("Obvestilo.html");
    const QString page = QFile::exists(own) ? readTemplate(own) : kBuiltInNotification;
    // Each message becomes one escaped line with a break after it; tags other than SPOROCILO give
    // empty text.
    const QString html = Produce(page, [this](const QString& tag) {
        QString lines;
        if (tag == QStringLiteral("SPOROCILO"))
            for (const QString& line : m_job.Messages())
                lines += line.toHtmlEscaped() + QStringLiteral("<br>\r\n");
        return lines;
    });
    send(address, QStringLiteral("KYM auto printing system"), html, {}, {});
}
