#pragma once

#include <QString>

#include <functional>

class TAutoPrintJob;
struct MailTracking;

// The mail of the automatic printing: a generated PDF to the contract's
// recipients of its active "EMAIL_DA" instruction, in an HTML text made from
// the run's template, and the run's message log to the notification address.
class TMailDistribution {
public:
    explicit TMailDistribution(TAutoPrintJob& job);

    // The contract has an active instruction of that code for the chosen run.
    bool HasInstruction(const QString& code, qint64 contract) const;
    // The addresses of the row's contract, trimmed, joined by ";".
    QString RecipientAddresses(int row) const;
    // "Email<run>.html" of the program folder when it exists, else "Email.html".
    QString TemplateFileName() const;
    // The report mail's text for a row of the work list.
    QString ReportMailText(int row) const;
    // Mails the row's PDF to `recipients` (the row's addresses when empty)
    // under that Message-ID, and gives the server's final reply; raises when
    // the contract has no address, an address is none, or the server did not
    // take the mail. The run's cancel aborts a mail in progress. `outcome`,
    // when given, tells also after a raise whom the server took it for.
    QString SendReportMail(int row, const QString& pdfFile, const QString& messageId = {},
                           const QString& recipients = {}, MailTracking* outcome = nullptr);
    // The domain of the sender's address, for Message-IDs.
    QString SenderDomain() const;
    // Mails the message log to "porocilo_email" when "porocilo_sendemail" asks for it.
    void SendRunNotification();

    // The template producer: every "<#NAME ...>" replaced by what `value`
    // gives for NAME; the rest copied.
    static QString Produce(const QString& text, const std::function<QString(const QString& tag)>& value);

private:
    QString setting(const QString& name) const;
    void send(const QString& recipients, const QString& subject, const QString& html, const QStringList& attachments,
              const QStringList& copies, MailTracking* tracking = nullptr);

    TAutoPrintJob& m_job;
};
