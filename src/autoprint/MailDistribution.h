#pragma once

#include <QString>

#include <functional>

class TAutoPrintJob;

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
    // Mails the row's PDF; raises when the contract has no address or the
    // server did not take the mail.
    void SendReportMail(int row, const QString& pdfFile);
    // Mails the message log to "porocilo_email" when "porocilo_sendemail" asks for it.
    void SendRunNotification();

    // The template producer: every "<#NAME ...>" replaced by what `value`
    // gives for NAME; the rest copied.
    static QString Produce(const QString& text, const std::function<QString(const QString& tag)>& value);

private:
    QString setting(const QString& name) const;
    void send(const QString& recipients, const QString& subject, const QString& html, const QStringList& attachments, const QStringList& copies);

    TAutoPrintJob& m_job;
};
