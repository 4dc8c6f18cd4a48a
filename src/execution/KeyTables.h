#pragma once

#include "core/LangQuery.h"

#include <QObject>
#include <QStringList>

#include <functional>

// The key-table routines of report scripts: contract references with two
// control digits, written into report_sql for this computer's rows.
class TDMF : public QObject {
    Q_OBJECT
public:
    explicit TDMF(QObject* parent = nullptr);

    TLangQuery Q;  // report_sql
    std::function<void(const QString& count)> Progress;

    // Fills the key column of this computer's rows whose key is still empty
    // with the control column's number, "-" and its control digits. Throws
    // after a rollback when a number is no number or a column is unknown.
    void KljucDPKPoModulu11(const QString& control, const QString& key, const QString& id);
    // The two control digits of a number (two blanks for none).
    static QString DpkControlDigits(const QString& number);
    // The id column of the current row as an SQL value.
    QString KeyValueLiteral(const QString& id, int row) const;
    // "a, b, c" as trimmed items; an empty last item is dropped.
    static QStringList SplitArguments(const QString& text);

private:
    QStringList m_log;
    void log(const QString& text);
    void saveLog() const;
};
