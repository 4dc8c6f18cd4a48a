#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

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
    // Reads the active instructions of these contracts for the chosen run in
    // one statement and answers from them until the next call or Forget: a
    // batch reads a page of rows' instructions at once, never a look-up a row.
    void ReadInstructions(const QList<qint64>& contracts);
    void ForgetInstructions() { m_read.clear(); }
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

    // A contract's active instructions: their codes and the addresses of its first "EMAIL_DA".
    struct Instructions {
        QStringList codes;
        QStringList addresses;
    };

    TAutoPrintJob& m_job;
    QHash<qint64, Instructions> m_read;
};
