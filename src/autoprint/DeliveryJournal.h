#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>

#include <functional>
#include <optional>

class Database;

// The deliveries a stored report owes (RPT_DELIVERY): one row a history row
// and channel, written "owed" in the transaction that stores the PDF and
// settled after each attempt, so a rerun makes up exactly what is owed and
// never repeats what was delivered.
class TDeliveryJournal {
public:
    static inline const QString kEmail = QStringLiteral("EMAIL");
    static inline const QString kOwed = QStringLiteral("OWED");
    static inline const QString kSent = QStringLiteral("SENT");
    static inline const QString kFailed = QStringLiteral("FAILED");
    static inline const QString kWithdrawn = QStringLiteral("WITHDRAWN");  // its instruction is no longer active

    struct Delivery {
        qint64 historyKey = 0;
        QString channel, recipients, state, lastError, reply, messageId;
        QString delivered;  // the addresses the mail already reached ("a@x; b@y")
        int attempts = 0;
        QDateTime created, updated;
        bool outstanding() const { return state == kOwed || state == kFailed; }
    };

    explicit TDeliveryJournal(Database& db) : m_db(db) {}

    // Within the caller's transaction: the delivery is owed (again, for a new
    // PDF of the row), its attempts counted from nothing.
    void Owe(qint64 historyKey, const QString& channel, const QString& recipients, const QString& domain);
    std::optional<Delivery> Find(qint64 historyKey, const QString& channel) const;
    // After an attempt, in a transaction of its own: its state, and the
    // recipients and Message-ID it went to.
    void Settle(const Delivery& delivery, const QString& state, const QString& error, const QString& reply);

    // The states of a run's stored rows, by contract and reference.
    struct RowState {
        bool stored = false;
        std::optional<Delivery> mail;
    };
    QHash<QString, RowState> RunStates(qint64 run, const QDateTime& day) const;
    static QString RowStateKey(qint64 contract, const QString& reference) {
        return QString::number(contract) + u'\x1f' + reference;
    }
    // Deliveries of a run's stored rows, by state; of the contracts `mine` takes when given.
    using Contracts = std::function<bool(qint64 contract)>;
    QHash<QString, int> CountByState(qint64 run, const QDateTime& day, const Contracts& mine = {}) const;

    // The Message-ID of a delivery: the same for the same stored PDF and
    // recipients, so a mail sent twice after a crash is recognisable.
    static QString MessageId(qint64 historyKey, const QString& recipients, const QDateTime& owedSince,
                             const QString& domain);
    // A state as the clerk reads it.
    static QString StateText(const QString& state);

private:
    Database& m_db;
};
