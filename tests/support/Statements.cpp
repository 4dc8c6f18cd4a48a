/*
 * Proves that a client's statement carries that client's orders and nobody else's. The check first
 * maps contracts to the order numbers that belong to one contract alone, then reads the stored
 * statements and notes the contract and day of their history rows. Those notes later tie a mail to
 * its contract, so the RPTHST pass has to come before the mail pass. Stored files go through unzip
 * and pdftotext, mailed ones through pdftotext only, and both end in the same comparison of words
 * with order numbers.
 */
#include "Statements.h"

#include "SmtpTestServer.h"
#include "TestDataModule.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The two dashes make pdftotext read the PDF from standard input and write the text to standard
// output. If the program is missing or gives up, the result is empty, and expectOwn reports that
// as an empty statement.
QString pdfText(const QByteArray& pdf) {
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-"), QStringLiteral("-")});
    text.write(pdf);
    // pdftotext reads to the end of its input, so without this it would wait until the 30 seconds
    // run out.
    text.closeWriteChannel();
    text.waitForFinished(30000);
    return QString::fromUtf8(text.readAllStandardOutput());
}

QByteArray unpacked(const QByteArray& archive) {
    QTemporaryDir scratch;
    const QString zip = scratch.filePath(QStringLiteral("rpt.zip"));
    QFile out(zip);
    if (!out.open(QIODevice::WriteOnly))
        return {};
    out.write(archive);
    out.close();
    QProcess unzip;
    // -p sends the contents of the archive's files to standard output, one after the other with no
    // names between.
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), zip});
    unzip.waitForFinished(30000);
    return unzip.readAllStandardOutput();
}

struct Order {
    QString number;
    QDate day;  // invalid: undated
};

// The statement of `contract` for `day` shown as `text`: its own orders of
// that day or before (one at least, when it has any), nobody else's.
void expectOwn(const QString& what, qint64 contract, const QDate& day, const QString& text,
               const QMap<qint64, QList<Order>>& orders) {
    EXPECT_FALSE(text.trimmed().isEmpty()) << what.toStdString() << ": an empty statement";
    // The words of the statement, each also without the punctuation around it: an order is
    // shown when its number is one of them (looked up once, not searched for every order).
    QSet<QString> words;
    static const QRegularExpression space(QStringLiteral("\\s+"));
    // Strips punctuation at both ends but not inside: "(12/345)," is kept as it stands and also as
    // "12/345".
    static const QRegularExpression edges(QStringLiteral("^\\W+|\\W+$"));
    for (const QString& word : text.split(space, Qt::SkipEmptyParts))
        words << word << QString(word).remove(edges);
    bool owed = false, shownOwn = false;
    for (auto it = orders.begin(); it != orders.end(); ++it)
        for (const Order& order : it.value()) {
            const bool shown = words.contains(order.number);
            if (it.key() == contract) {
                // An order is owed when undated or not later than the statement. For a statement
                // of the 10th, an order of the 3rd demands that one of the contract's numbers is
                // shown; an order of the 20th alone demands nothing.
                owed = owed || !order.day.isValid() || order.day <= day;
                shownOwn = shownOwn || shown;
            } else {
                EXPECT_FALSE(shown) << what.toStdString() << " shows " << order.number.toStdString() << " of contract "
                                    << it.key();
            }
        }
    EXPECT_TRUE(shownOwn || !owed) << what.toStdString() << ": none of its own orders, contract " << contract;
}

}  // namespace

void ExpectEachStatementIsItsContracts(TestDataModule& module, const SmtpTestServer* server) {
    // The orders that tell one contract from another: a number two contracts share tells nothing.
    QMap<qint64, QList<Order>> orders;
    const DataSet nrc = module.select(
        QStringLiteral("SELECT IDPOG, STNRC, SPR FROM NRC WHERE STNRC IN (SELECT STNRC FROM NRC GROUP BY STNRC "
                       "HAVING COUNT(DISTINCT IDPOG) = 1)"));
    for (int r = 0; r < nrc.recordCount(); ++r)
        orders[nrc.fieldAt(r, 0).asInteger()]
            << Order{nrc.textAt(r, QStringLiteral("STNRC")), nrc.fieldAt(r, 2).asDateTime().date()};
    QMap<qint64, std::pair<qint64, QDate>> rowOf;  // history row: contract and day
    const DataSet stored = module.select(QStringLiteral("SELECT IDRPTHST, IDPOG, DAN, FILEDATA FROM RPTHST"));
    for (int r = 0; r < stored.recordCount(); ++r) {
        const qint64 key = stored.fieldAt(r, 0).asInteger(), contract = stored.fieldAt(r, 1).asInteger();
        const QDate day = stored.fieldAt(r, 2).asDateTime().date();
        // Noted even when the row has no file, so that a mail of this row still finds its
        // contract.
        rowOf[key] = {contract, day};
        if (!stored.fieldAt(r, 3).isNull())
            expectOwn(QStringLiteral("stored statement %1").arg(key), contract, day,
                      pdfText(unpacked(stored.fieldAt(r, 3).asBytes())), orders);
    }
    if (!server)
        return;
    static const QRegularExpression historyRow(QStringLiteral("^<rpthst\\.(\\d+)\\."));
    for (const QJsonObject& mail : server->messages()) {
        const QString id =
            mail.value(QStringLiteral("headers")).toObject().value(QStringLiteral("Message-ID")).toString();
        const QRegularExpressionMatch match = historyRow.match(id);
        if (!match.hasMatch())
            continue;  // the run's notification
        const qint64 key = match.captured(1).toLongLong();
        const QJsonObject pdf = SmtpTestServer::part(mail, QStringLiteral("application/pdf"));
        ASSERT_FALSE(pdf.isEmpty()) << id.toStdString() << ": mailed without its PDF";
        // A mail naming an unknown history row gets contract -1 and no day, so with no orders
        // under -1 a number it shows counts as another contract's.
        const auto [contract, day] = rowOf.value(key, {-1, QDate()});
        expectOwn(QStringLiteral("mail %1").arg(id), contract, day, pdfText(SmtpTestServer::bytes(pdf)), orders);
    }
}
