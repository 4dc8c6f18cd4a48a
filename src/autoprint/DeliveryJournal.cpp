/*
 * Keeps RPT_DELIVERY, the record of which mails are owed, sent, failed or withdrawn for the report
 * rows in RPTHST. Owe opens or resets a row, Settle writes the result of an attempt to that same
 * row, and Find, RunStates and CountByState read it back, the first two through deliveryAt. A row
 * is addressed by history key plus channel, and Settle does no insert, so Owe has to come first.
 * Owe leaves the transaction to its caller, while Settle opens and commits its own. StateText
 * turns the state codes into the clerk's words.
 */
#include "DeliveryJournal.h"

#include "core/Database.h"
#include "platform/Errors.h"

#include <QCryptographicHash>

namespace {

// The alias d is part of the list, so a query that uses it has to name RPT_DELIVERY as d. It lets
// RunStates join RPTHST, which has an IDRPTHST too, without ambiguity.
const QString kColumns = QStringLiteral(
    "d.IDRPTHST, d.CHANNEL, d.RECIPIENTS, d.DELIVERED, d.STATE, d.ATTEMPTS, d.LASTERROR, d.REPLY, d.MESSAGEID, "
    "d.CREATED, d.UPDATED");

// Fields are found by name, so extra columns ahead of them, as in RunStates, do no harm. STATE is
// trimmed because it is compared with the constants, and padding from a fixed-width column would
// make those comparisons fail.
TDeliveryJournal::Delivery deliveryAt(const DataSet& rows, int row) {
    TDeliveryJournal::Delivery d;
    d.historyKey = rows.fieldAt(row, rows.indexOf(QStringLiteral("IDRPTHST"))).asInteger();
    d.channel = rows.textAt(row, QStringLiteral("CHANNEL"));
    d.recipients = rows.textAt(row, QStringLiteral("RECIPIENTS"));
    d.delivered = rows.textAt(row, QStringLiteral("DELIVERED"));
    d.state = rows.textAt(row, QStringLiteral("STATE")).trimmed();
    d.attempts = int(rows.fieldAt(row, rows.indexOf(QStringLiteral("ATTEMPTS"))).asInteger());
    d.lastError = rows.textAt(row, QStringLiteral("LASTERROR"));
    d.reply = rows.textAt(row, QStringLiteral("REPLY"));
    d.messageId = rows.textAt(row, QStringLiteral("MESSAGEID"));
    d.created = rows.fieldAt(row, rows.indexOf(QStringLiteral("CREATED"))).asDateTime();
    d.updated = rows.fieldAt(row, rows.indexOf(QStringLiteral("UPDATED"))).asDateTime();
    return d;
}

// The statement with SERVERNOW as the database's clock: the journal's times are the server's.
QString atServerTime(QString sql, const Database& db) {
    return sql.replace(QStringLiteral("SERVERNOW"), db.dialect().serverTime());
}

// A column's text never longer than the column.
QString fitted(const QString& text, int length) { return text.size() <= length ? text : text.left(length - 1) + u'…'; }

}  // namespace

QString TDeliveryJournal::MessageId(qint64 historyKey, const QString& recipients, const QDateTime& owedSince,
                                    const QString& domain) {
    // The same key, recipients and time give the same seed. Recipients are lowercased so that a
    // change of case alone keeps the ID, and the line breaks keep neighbouring parts from running
    // together.
    const QByteArray seed = QString::number(historyKey).toUtf8() + '\n' + recipients.toLower().toUtf8() + '\n' +
                            owedSince.toString(Qt::ISODateWithMs).toUtf8();
    // Twenty hex digits, 80 bits of the hash, keep the ID short; the history key stands beside
    // them in clear.
    const QByteArray digest = QCryptographicHash::hash(seed, QCryptographicHash::Sha256).toHex().left(20);
    return QStringLiteral("<rpthst.%1.%2@%3>")
        .arg(historyKey)
        .arg(QString::fromLatin1(digest), domain.isEmpty() ? QStringLiteral("crprint.invalid") : domain);
}

void TDeliveryJournal::Owe(qint64 historyKey, const QString& channel, const QString& recipients,
                           const QString& domain) {
    // The Message-ID's seed: this moment, to the second (the journal's times are the server's).
    const QDateTime now = QDateTime::currentDateTime().addMSecs(-QTime::currentTime().msec());
    const SqlParams values{
        {QStringLiteral("IDRPTHST"), historyKey},
        {QStringLiteral("CHANNEL"), channel},
        {QStringLiteral("RECIPIENTS"), fitted(recipients, 1000)},
        {QStringLiteral("STATE"), kOwed},
        {QStringLiteral("MESSAGEID"), MessageId(historyKey, recipients, now, domain)},
    };
    // Tries the update first, as a row for this key and channel may exist from an earlier PDF.
    // DELIVERED is cleared with the rest because the addresses listed there got that PDF, not the
    // one now owed.
    const int updated =
        m_db.execute(atServerTime(QStringLiteral("UPDATE RPT_DELIVERY SET RECIPIENTS = :RECIPIENTS, DELIVERED = NULL, "
                                                 "STATE = :STATE, ATTEMPTS = 0, LASTERROR = NULL, REPLY = NULL, "
                                                 "MESSAGEID = :MESSAGEID, CREATED = SERVERNOW, UPDATED = SERVERNOW "
                                                 "WHERE IDRPTHST = :IDRPTHST AND CHANNEL = :CHANNEL"),
                                  m_db),
                     values);
    // No row was touched, so this is the first delivery for the key and channel.
    if (updated == 0)
        m_db.execute(atServerTime(QStringLiteral("INSERT INTO RPT_DELIVERY (IDRPTHST, CHANNEL, RECIPIENTS, STATE, "
                                                 "ATTEMPTS, MESSAGEID, CREATED, UPDATED) VALUES (:IDRPTHST, "
                                                 ":CHANNEL, :RECIPIENTS, :STATE, 0, :MESSAGEID, SERVERNOW, SERVERNOW)"),
                                  m_db),
                     values);
}

std::optional<TDeliveryJournal::Delivery> TDeliveryJournal::Find(qint64 historyKey, const QString& channel) const {
    const DataSet rows =
        m_db.select(QStringLiteral("SELECT ") + kColumns +
                        QStringLiteral(" FROM RPT_DELIVERY d WHERE d.IDRPTHST = :IDRPTHST AND d.CHANNEL = :CHANNEL"),
                    {{QStringLiteral("IDRPTHST"), historyKey}, {QStringLiteral("CHANNEL"), channel}});
    if (rows.isEmpty())
        return std::nullopt;
    return deliveryAt(rows, 0);
}

void TDeliveryJournal::Settle(const Delivery& delivery, const QString& state, const QString& error,
                              const QString& reply) {
    m_db.startTransaction();
    try {
        // ATTEMPTS is raised in the database rather than from delivery.attempts, so a stale copy
        // cannot set it back. A withdrawal adds 0 because no mail was tried: 2 stays 2, while sent
        // or failed makes it 3. Empty texts are written as NULL, and long ones are cut to the
        // column: 1001 characters against a limit of 1000 become 999 and an ellipsis.
        m_db.execute(
            atServerTime(QStringLiteral("UPDATE RPT_DELIVERY SET STATE = :STATE, RECIPIENTS = :RECIPIENTS, "
                                        "DELIVERED = :DELIVERED, MESSAGEID = :MESSAGEID, ATTEMPTS = ATTEMPTS + :TRIED, "
                                        "LASTERROR = :LASTERROR, REPLY = :REPLY, UPDATED = SERVERNOW WHERE IDRPTHST = "
                                        ":IDRPTHST AND CHANNEL = :CHANNEL"),
                         m_db),
            {{QStringLiteral("STATE"), state},
             {QStringLiteral("RECIPIENTS"), fitted(delivery.recipients, 1000)},
             {QStringLiteral("DELIVERED"), delivery.delivered.isEmpty() ? QVariant(QMetaType(QMetaType::QString))
                                                                        : QVariant(fitted(delivery.delivered, 1000))},
             {QStringLiteral("MESSAGEID"), delivery.messageId},
             {QStringLiteral("TRIED"), state == kWithdrawn ? 0 : 1},
             {QStringLiteral("LASTERROR"),
              error.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(fitted(error, 2000))},
             {QStringLiteral("REPLY"),
              reply.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(fitted(reply, 1000))},
             {QStringLiteral("UPDATED"), QDateTime::currentDateTime()},
             {QStringLiteral("IDRPTHST"), delivery.historyKey},
             {QStringLiteral("CHANNEL"), delivery.channel}});
        m_db.commit();
    } catch (const EKymError&) {
        // A rollback that fails as well must not replace the error being handled; after this inner
        // block, the bare throw passes on the first one.
        try {
            m_db.rollback();
        } catch (const EKymError&) {
            // the database is gone: the first error tells why
        }
        throw;
    }
}

QHash<QString, TDeliveryJournal::RowState> TDeliveryJournal::RunStates(qint64 run, const QDateTime& day) const {
    // The channel test sits in the join condition, not in WHERE: there it would drop the stored
    // rows that have no mail delivery, which the LEFT JOIN keeps.
    const DataSet rows = m_db.select(
        QStringLiteral("SELECT h.IDPOG, h.REFSTR, h.FILENAME, ") + kColumns +
            QStringLiteral(" FROM RPTHST h LEFT JOIN RPT_DELIVERY d ON d.IDRPTHST = h.IDRPTHST AND d.CHANNEL = '") +
            kEmail + QStringLiteral("' WHERE h.IDREPORT = :IDREPORT AND h.DAN = :DAN"),
        {{QStringLiteral("IDREPORT"), run}, {QStringLiteral("DAN"), m_db.dialect().dayValue(day.date())}});
    QHash<QString, RowState> states;
    for (int r = 0; r < rows.recordCount(); ++r) {
        RowState& state = states[RowStateKey(rows.fieldAt(r, rows.indexOf(QStringLiteral("IDPOG"))).asInteger(),
                                             rows.textAt(r, QStringLiteral("REFSTR")))];
        state.stored = !rows.textAt(r, QStringLiteral("FILENAME")).isEmpty();
        // CHANNEL is null when the join found no delivery; mail then stays empty rather than
        // becoming a Delivery full of defaults.
        if (!rows.fieldAt(r, rows.indexOf(QStringLiteral("CHANNEL"))).isNull())
            state.mail = deliveryAt(rows, r);
    }
    return states;
}

// Counts deliveries of all channels, unlike RunStates. A state without deliveries has no entry, so
// read the result with a default of 0.
QHash<QString, int> TDeliveryJournal::CountByState(qint64 run, const QDateTime& day, const Contracts& mine) const {
    const SqlParams key{{QStringLiteral("IDREPORT"), run},
                        {QStringLiteral("DAN"), m_db.dialect().dayValue(day.date())}};
    QHash<QString, int> counts;
    if (mine) {  // a shard's contracts are known by the split alone: each row asked
        // Grouping by state in SQL would lose IDPOG, which the filter needs, so the rows are
        // fetched and counted here: OWED, SENT and SENT of accepted contracts give OWED 1 and SENT
        // 2.
        const DataSet rows = m_db.select(
            QStringLiteral("SELECT h.IDPOG, d.STATE FROM RPT_DELIVERY d JOIN RPTHST h ON h.IDRPTHST = d.IDRPTHST "
                           "WHERE h.IDREPORT = :IDREPORT AND h.DAN = :DAN"),
            key);
        for (int r = 0; r < rows.recordCount(); ++r)
            if (mine(rows.fieldAt(r, 0).asInteger()))
                ++counts[rows.textAt(r, QStringLiteral("STATE")).trimmed()];
        return counts;
    }
    const DataSet rows = m_db.select(
        QStringLiteral("SELECT d.STATE, COUNT(*) AS N FROM RPT_DELIVERY d JOIN RPTHST h ON h.IDRPTHST = d.IDRPTHST "
                       "WHERE h.IDREPORT = :IDREPORT AND h.DAN = :DAN GROUP BY d.STATE"),
        key);
    for (int r = 0; r < rows.recordCount(); ++r)
        counts[rows.textAt(r, QStringLiteral("STATE")).trimmed()] = int(rows.fieldAt(r, 1).asInteger());
    return counts;
}

QString TDeliveryJournal::StateText(const QString& state) {
    if (state == kOwed)
        return QStringLiteral("čaka na pošiljanje");
    if (state == kSent)
        return QStringLiteral("poslano");
    if (state == kFailed)
        return QStringLiteral("ni poslano");
    if (state == kWithdrawn)
        return QStringLiteral("navodilo umaknjeno");
    // An unknown code is shown as it stands instead of as blank.
    return state;
}
