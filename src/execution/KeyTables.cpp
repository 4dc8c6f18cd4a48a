/*
 * Fills the empty key column in this computer's report_sql rows with the control number, a hyphen
 * and two check digits. The rows are read once and each is written in its own transaction, so a
 * failure keeps those already done. The log gathers in memory and goes to its file every hundred
 * rows and at the end, also when an exception ends the run.
 */
#include "KeyTables.h"

#include "core/Data.h"
#include "core/LogRoutines.h"
#include "core/Lookups.h"
#include "core/SqlText.h"
#include "platform/Errors.h"
#include "platform/LogFile.h"
#include "platform/Regional.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>

TDMF::TDMF(QObject* parent) : QObject(parent), Q(D->DB) {
    Q.FromClause = QStringLiteral("report_sql");
    Q.Tables = QStringLiteral("report_sql");
}

// Only one empty item at the end is dropped: "a, b," gives a and b, while "a,,b" keeps its gap so
// later items hold their positions. An empty text gives an empty list.
QStringList TDMF::SplitArguments(const QString& text) {
    QStringList items;
    for (const QString& item : text.split(u','))
        items << item.trimmed();
    if (!items.isEmpty() && items.last().isEmpty())
        items.removeLast();
    return items;
}

// Only the part before the slash counts, filled or cut to its last seven characters; blank or
// 00000 gives two spaces. For 3/24 the first sum, over 90020000003, is 27+6+21=54, so the first
// digit is 6. The second, over 00000036 from the right, is 6*2+3*3=21, remainder 10, so the result
// is 61.
QString TDMF::DpkControlDigits(const QString& number) {
    const QString value = number.section(u'/', 0, 0);
    if (value.trimmed().isEmpty() || value.trimmed() == QStringLiteral("00000"))
        return QStringLiteral("  ");
    const QString n = QString(QStringLiteral("0000000") + value).right(7).trimmed();
    const auto digit = [](QChar c) {
        if (!c.isDigit())
            throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(c));
        return c.digitValue();
    };
    const QString s = QStringLiteral("9002") + n;
    static const int forward[] = {3, 7, 1};
    int sum = 0;
    for (qsizetype i = 0; i < s.size(); ++i)
        sum += digit(s[i]) * forward[i % 3];
    const int d1 = sum % 10 == 0 ? 0 : 10 - sum % 10;
    const QString t = n + QString::number(d1);
    sum = 0;
    for (qsizetype i = 0; i < t.size(); ++i)
        sum += digit(t[t.size() - 1 - i]) * (2 + int(i % 6));
    const int r = sum % 11;
    // Remainders 0 and 1 would give 11 and 10, which don't fit one digit, so both become 0.
    const int d2 = r <= 1 ? 0 : 11 - r;
    return QString::number(d1) + QString::number(d2);
}

// The column's name decides, not its type: a NUM or INT prefix in any letter case means a bare
// value.
QString TDMF::KeyValueLiteral(const QString& id, int row) const {
    const DataSet& rows = Q.data();
    const QString value = rows.fieldAt(row, rows.indexOf(id)).asString();
    const bool bare = id.startsWith(QStringLiteral("NUM"), Qt::CaseInsensitive) ||
                      id.startsWith(QStringLiteral("INT"), Qt::CaseInsensitive);
    return bare ? SqlKeyLiteral(value) : SqlString(value);  // a bare value only when it is a number
}

void TDMF::log(const QString& text) {
    m_log << Regional::system().formatDateTime(QStringLiteral("DD.MM.YYYY HH:NN:SS"), QDateTime::currentDateTime()) +
                 text;
}

// Rewrites the whole log each time, so the file holds the run from its start.
void TDMF::saveLog() const {
    RewriteLog(SqlLogDir() + QStringLiteral("IF_KljuciDpk.txt"),
               m_log.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
}

void TDMF::KljucDPKPoModulu11(const QString& control, const QString& key, const QString& id) {
    m_log.clear();
    log(QStringLiteral(": START DPK"));
    try {
        Q.Close();
        Q.ClearConditions();
        Q.AddCondition(QString(), QStringLiteral("COMPUTER"), u'S', D->ComputerName);
        Q.Open();
        log(QStringLiteral(": SELECT REPORT_SQL"));
        log(QStringLiteral(": START TABLE"));
        const DataSet& rows = Q.data();
        const int controlColumn = rows.indexOf(control), keyColumn = rows.indexOf(key);
        // All three columns are checked before any row is written.
        if (controlColumn < 0 || keyColumn < 0 || rows.indexOf(id) < 0)
            throw EDatabaseError(QStringLiteral("Polje %1 ne obstaja v tabeli REPORT_SQL.")
                                     .arg(controlColumn < 0 ? control
                                          : keyColumn < 0   ? key
                                                            : id));
        int counted = 0;
        for (int r = 0; r < rows.recordCount(); ++r) {
            // Rows that have a key are left alone, so a repeated run goes on with the rest.
            if (!rows.fieldAt(r, keyColumn).asString().isEmpty())
                continue;
            const QString number = rows.fieldAt(r, controlColumn).asString();
            // A character that is no digit throws here, before a transaction is open.
            const QString reference = number + u'-' + DpkControlDigits(number);
            D->StartTransaction();
            try {
                UpdateColumn(key, reference, QStringLiteral("REPORT_SQL"),
                             QStringLiteral("COMPUTER=") + SqlString(D->ComputerName) + QStringLiteral(" AND ") + id +
                                 u'=' + KeyValueLiteral(id, r),
                             true);
                D->Commit();
            } catch (...) {
                D->Rollback();
                // Passed on to the outer handler, which closes the query and saves the log.
                throw;
            }
            ++counted;
            if (counted % 100 == 0) {
                log(QStringLiteral(": IZRACUNANIH %1 ZAPISOV").arg(counted));
                saveLog();
            }
            if (Progress)
                Progress(QString::number(counted));
            // Keeps the windows responding; handlers run from here must leave Q alone, as the loop
            // still reads its rows.
            QCoreApplication::processEvents();
        }
        log(QStringLiteral(": KONEC TABLE"));
    } catch (...) {
        Q.Close();
        saveLog();
        throw;
    }
    Q.Close();
    saveLog();
}
