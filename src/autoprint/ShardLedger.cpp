/*
 * Records in RPT_SHARD how far the shards of a run's day have come, and lets one of them close the
 * run. A run split into shards has a run row, which goes from OPEN through CLOSING to CLOSED, and
 * a row for each started shard, which goes from RUNNING to DONE. A shard calls Begin, works, calls
 * Finish and then ClaimClosing; the one that gets true closes the run and calls Closed. The
 * database row is the only state the shards share, so the conditions in the UPDATE statements
 * decide who may go on.
 */
#include "ShardLedger.h"

#include "BatchLock.h"

#include "core/Database.h"
#include "platform/Errors.h"
#include "platform/Regional.h"

namespace {

// countSets and Totals pair these columns with the fields of Counts by position. A new count needs
// the same place in all three arrays and a change of the 7 in both loops.
const char* const kCountColumns[] = {"WORKROWS",  "MADE",        "SKIPPED",  "FAILEDROWS",
                                     "MAILSSENT", "MAILSFAILED", "MAILSOWED"};

// "WORKROWS = :WORKROWS, ..." with the counts bound.
QString countSets(const TShardLedger::Counts& c, SqlParams& values) {
    // In the order of kCountColumns: with 3 reports generated, the second entry gives "MADE =
    // :MADE" and binds 3. The values are appended to those the caller already has.
    const int numbers[] = {c.rows, c.generated, c.skipped, c.failed, c.mailsSent, c.mailsFailed, c.mailsOwed};
    QStringList sets;
    for (int i = 0; i < 7; ++i) {
        const QString column = QString::fromLatin1(kCountColumns[i]);
        sets << column + QStringLiteral(" = :") + column;
        values.append({column, numbers[i]});
    }
    return sets.join(QStringLiteral(", "));
}

// Compares whole texts, so the callers trim the column first. An unknown state is shown as it is
// stored.
QString stateText(const QString& state) {
    if (state == QStringLiteral("RUNNING"))
        return QStringLiteral("teče");
    if (state == QStringLiteral("DONE"))
        return QStringLiteral("končan");
    if (state == QStringLiteral("OPEN"))
        return QStringLiteral("čaka na vse dele");
    if (state == QStringLiteral("CLOSING"))
        return QStringLiteral("se zaključuje");
    if (state == QStringLiteral("CLOSED"))
        return QStringLiteral("zaključena");
    return state;
}

// A column missing from the result and a NULL both read as 0, so a row without counts can still be
// printed.
qint64 intAt(const DataSet& rows, int r, const char* column) {
    const int index = rows.indexOf(QString::fromLatin1(column));
    return index < 0 || rows.isNull(r, index) ? 0 : rows.fieldAt(r, index).asInteger();
}

// The calls fill %1 to %7 in turn, so the text and the order of the calls must change together.
QString countsText(const DataSet& rows, int r) {
    return QStringLiteral(
               "vrstic: %1, generiranih: %2, že shranjenih: %3, neuspelih: %4; pošte poslane: %5, "
               "neuspele: %6, še dolgovane: %7")
        .arg(intAt(rows, r, "WORKROWS"))
        .arg(intAt(rows, r, "MADE"))
        .arg(intAt(rows, r, "SKIPPED"))
        .arg(intAt(rows, r, "FAILEDROWS"))
        .arg(intAt(rows, r, "MAILSSENT"))
        .arg(intAt(rows, r, "MAILSFAILED"))
        .arg(intAt(rows, r, "MAILSOWED"));
}

}  // namespace

TShardLedger::TShardLedger(Database& db, qint64 run, const QDate& day, const TBatchShard& shard)
    : m_db(db),
      m_run(run),
      m_day(day),
      m_shard(shard) {}

// SHARD has to stay last: Begin, Totals and ShardLines remove the last value to address the whole
// run instead of one row.
SqlParams TShardLedger::key(int shard) const {
    return {{QStringLiteral("IDREPORT"), m_run},
            {QStringLiteral("DAN"), m_db.dialect().dayValue(m_day)},
            {QStringLiteral("SHARDS"), m_shard.count},
            {QStringLiteral("SHARD"), shard}};
}

// Uses exactly the names that key() binds; the two must change together.
QString TShardLedger::keyCondition() {
    return QStringLiteral("IDREPORT = :IDREPORT AND DAN = :DAN AND SHARDS = :SHARDS AND SHARD = :SHARD");
}

// Refuses a day already split differently, makes sure the run's row exists, then marks this shard
// as RUNNING. The caller must hold the shard's lock. A refusal comes before anything is written.
void TShardLedger::Begin(const QString& computer) {
    const QString now = m_db.dialect().serverUtcTime();
    // One count of shards a run and day: shards of another count would close the run a second time.
    SqlParams day = key(kRunRow);
    // The statement names the run's row itself with SHARD = -1, so only run, day and count of
    // shards are left to bind.
    day.removeLast();
    const DataSet other = m_db.select(QStringLiteral("SELECT SHARDS, STATE FROM RPT_SHARD WHERE IDREPORT = :IDREPORT "
                                                     "AND DAN = :DAN AND SHARDS <> :SHARDS AND SHARD = -1"),
                                      day);
    // A closed run refuses as well: a day recorded in 3 parts cannot be started in 4, whether or
    // not the 3 are finished.
    if (!other.isEmpty())
        throw EKymError(QStringLiteral("Obdelava %1 za dan %2 poteka v %3 delih (%4): del %5 ne spada "
                                       "vanjo. Zaženite njene dele.")
                            .arg(m_run)
                            .arg(m_day.toString(QStringLiteral("dd.MM.yyyy")))
                            .arg(other.fieldByName(QStringLiteral("SHARDS")).asInteger())
                            .arg(other.textAt(0, QStringLiteral("STATE")).trimmed() == QStringLiteral("CLOSED")
                                     ? QStringLiteral("zaključena")
                                     : QStringLiteral("še odprta"))
                            .arg(m_shard.Text()));
    // The run's row, made by whichever shard comes first; the others find it there.
    if (m_db.select(QStringLiteral("SELECT STATE FROM RPT_SHARD WHERE ") + keyCondition(), key(kRunRow)).isEmpty()) {
        // Another shard may insert the row between the select and this insert, which then fails.
        // The second select tells that harmless case from a real error. This happens before the
        // transaction below, so it cannot undo the shard's own row.
        try {
            m_db.execute(QStringLiteral("INSERT INTO RPT_SHARD (IDREPORT, DAN, SHARDS, SHARD, STATE, ATTEMPTS, "
                                        "STARTED) VALUES (:IDREPORT, :DAN, :SHARDS, :SHARD, 'OPEN', 0, ") +
                             now + u')',
                         key(kRunRow));
        } catch (const EDatabaseError&) {
            if (m_db.select(QStringLiteral("SELECT STATE FROM RPT_SHARD WHERE ") + keyCondition(), key(kRunRow))
                    .isEmpty())
                throw;  // not another shard's row: the database's own reason
        }
    }
    // The shard's own row: no other process writes it while this one holds the shard's lock.
    const SqlParams mine = key(m_shard.index) + SqlParams{{QStringLiteral("COMPUTER"), computer}};
    m_db.startTransaction();
    try {
        // An update that changes no row means a first start, so the row is inserted with ATTEMPTS
        // 1. A rerun adds 1 and clears the last exit code and end time, but the counts stay until
        // Finish overwrites them. Going back to RUNNING also keeps an OPEN run from being closed
        // before the rerun is done.
        if (m_db.execute(QStringLiteral("UPDATE RPT_SHARD SET STATE = 'RUNNING', COMPUTER = :COMPUTER, EXITCODE = "
                                        "NULL, ATTEMPTS = ATTEMPTS + 1, FINISHED = NULL, STARTED = ") +
                             now + QStringLiteral(" WHERE ") + keyCondition(),
                         mine) == 0)
            m_db.execute(QStringLiteral("INSERT INTO RPT_SHARD (IDREPORT, DAN, SHARDS, SHARD, STATE, COMPUTER, "
                                        "ATTEMPTS, STARTED) VALUES (:IDREPORT, :DAN, :SHARDS, :SHARD, 'RUNNING', "
                                        ":COMPUTER, 1, ") +
                             now + u')',
                         mine);
        m_db.commit();
    } catch (...) {
        m_db.rollback();
        throw;
    }
}

// DONE means that the shard has ended, whatever its exit code, so a shard that ended with an error
// does not hold up the closing.
void TShardLedger::Finish(int exitCode, const Counts& counts) {
    SqlParams values = key(m_shard.index) + SqlParams{{QStringLiteral("EXITCODE"), exitCode}};
    const QString sets = countSets(counts, values);
    m_db.startTransaction();  // fenced: a shard whose lock was taken over says nothing of its rows
    try {
        m_db.execute(QStringLiteral("UPDATE RPT_SHARD SET STATE = 'DONE', EXITCODE = :EXITCODE, ") + sets +
                         QStringLiteral(", FINISHED = ") + m_db.dialect().serverUtcTime() + QStringLiteral(" WHERE ") +
                         keyCondition(),
                     values);
        m_db.commit();
    } catch (...) {
        m_db.rollback();
        throw;
    }
}

bool TShardLedger::ClaimClosing() {
    // Each shard asks after its own DONE is committed, in a statement of its own: whichever asks
    // last sees every shard done, and the run's row changes from OPEN once.
    const SqlParams values = key(kRunRow) + SqlParams{{QStringLiteral("CLOSER"), m_shard.index}};
    // Test and change are one statement. With 3 shards, one that asks when only 2 are DONE changes
    // nothing; once all 3 are, the first to ask moves the row out of OPEN, and a later one no
    // longer matches.
    const int claimed = m_db.execute(
        QStringLiteral("UPDATE RPT_SHARD SET STATE = 'CLOSING', CLOSER = :CLOSER WHERE ") + keyCondition() +
            QStringLiteral(" AND STATE = 'OPEN' AND (SELECT COUNT(*) FROM RPT_SHARD s WHERE s.IDREPORT = :IDREPORT "
                           "AND s.DAN = :DAN AND s.SHARDS = :SHARDS AND s.SHARD >= 0 AND s.STATE = 'DONE') = :SHARDS"),
        values);
    // One changed row means that this shard took the closing just now.
    if (claimed == 1)
        return true;
    // A closer killed on its way: its rerun (this shard, holding the shard's lock) closes.
    const DataSet run =
        m_db.select(QStringLiteral("SELECT STATE, CLOSER FROM RPT_SHARD WHERE ") + keyCondition(), key(kRunRow));
    // CLOSER names the shard that took the closing, so only that shard gets true again. Once the
    // run is CLOSED, that shard gets false too.
    return !run.isEmpty() && run.textAt(0, QStringLiteral("STATE")).trimmed() == QStringLiteral("CLOSING") &&
           run.fieldByName(QStringLiteral("CLOSER")).asInteger() == m_shard.index;
}

// A run without a row counts as not closed.
bool TShardLedger::RunClosed() const {
    const DataSet run =
        m_db.select(QStringLiteral("SELECT STATE FROM RPT_SHARD WHERE ") + keyCondition(), key(kRunRow));
    return !run.isEmpty() && run.textAt(0, QStringLiteral("STATE")).trimmed() == QStringLiteral("CLOSED");
}

// Call it only after ClaimClosing gave true: the condition on CLOSING and CLOSER lets no other
// shard write the end. If it does not hold, no row changes and nothing is raised.
void TShardLedger::Closed(const Counts& totals) {
    SqlParams values = key(kRunRow) + SqlParams{{QStringLiteral("CLOSER"), m_shard.index}};
    const QString sets = countSets(totals, values);
    m_db.execute(QStringLiteral("UPDATE RPT_SHARD SET STATE = 'CLOSED', ") + sets + QStringLiteral(", FINISHED = ") +
                     m_db.dialect().serverUtcTime() + QStringLiteral(" WHERE ") + keyCondition() +
                     QStringLiteral(" AND STATE = 'CLOSING' AND CLOSER = :CLOSER"),
                 values);
}

// Adds up the shards' rows and leaves out the run's own, which receives these very sums in Closed
// and would otherwise be counted twice.
TShardLedger::Counts TShardLedger::Totals() const {
    QStringList sums;
    for (const char* column : kCountColumns)
        sums << QStringLiteral("SUM(%1)").arg(QString::fromLatin1(column));
    // The 0 is only a filler, as the SHARD value is removed again at once.
    SqlParams values = key(0);
    values.removeLast();
    const DataSet rows = m_db.select(QStringLiteral("SELECT ") + sums.join(QStringLiteral(", ")) +
                                         QStringLiteral(" FROM RPT_SHARD WHERE IDREPORT = :IDREPORT AND DAN = :DAN AND "
                                                        "SHARDS = :SHARDS AND SHARD >= 0"),
                                     values);
    Counts c;
    // Must follow the order of kCountColumns, from which the sums were built.
    int* fields[] = {&c.rows, &c.generated, &c.skipped, &c.failed, &c.mailsSent, &c.mailsFailed, &c.mailsOwed};
    // A SUM over no rows is NULL and is read as 0.
    for (int i = 0; i < 7 && !rows.isEmpty(); ++i)
        *fields[i] = rows.isNull(0, i) ? 0 : int(rows.fieldAt(0, i).asInteger());
    return c;
}

// Only the shards' rows, in the order of their numbers; StatusLines also shows the run's row.
QStringList TShardLedger::ShardLines() const {
    SqlParams values = key(0);
    values.removeLast();
    const DataSet rows = m_db.select(QStringLiteral("SELECT * FROM RPT_SHARD WHERE IDREPORT = :IDREPORT AND DAN = "
                                                    ":DAN AND SHARDS = :SHARDS AND SHARD >= 0 ORDER BY SHARD"),
                                     values);
    return shardLines(rows);
}

// Takes rows of both kinds, in the order given, and makes one line of each. The query must have
// selected all columns, since the start and end times are read by position without a check that
// the column is there.
QStringList TShardLedger::shardLines(const DataSet& rows) {
    QStringList lines;
    for (int r = 0; r < rows.recordCount(); ++r) {
        const qint64 shard = intAt(rows, r, "SHARD");
        const qint64 count = intAt(rows, r, "SHARDS");
        const QString state = rows.textAt(r, QStringLiteral("STATE")).trimmed();
        const QString started =
            TBatchLock::ServerTimeText(rows.fieldAt(r, rows.indexOf(QStringLiteral("STARTED"))).asDateTime());
        const QString finished =
            TBatchLock::ServerTimeText(rows.fieldAt(r, rows.indexOf(QStringLiteral("FINISHED"))).asDateTime());
        if (shard == kRunRow) {
            // CLOSER is set when the run leaves OPEN, so an open run is printed without the
            // closing part, and one closed by shard 2 with "(del 2)".
            lines << QStringLiteral("Obdelava v %1 delih: %2%3, začeto %4, končano %5; %6")
                         .arg(count)
                         .arg(stateText(state),
                              state == QStringLiteral("OPEN")
                                  ? QString()
                                  : QStringLiteral(" (del %1)").arg(rows.textAt(r, QStringLiteral("CLOSER"))),
                              started, finished, countsText(rows, r));
            continue;
        }
        const QString exit = rows.textAt(r, QStringLiteral("EXITCODE"));
        // The texts go in with a single arg call, which fills its markers in one pass, so a "%" in
        // a computer name is not taken for a marker. The exit code is left out while it is empty,
        // as during a run.
        lines << QStringLiteral("Del %1/%2: %3%4, računalnik %5, poskusov %6, začeto %7, končano %8; %9")
                     .arg(shard)
                     .arg(count)
                     .arg(stateText(state), exit.isEmpty() ? QString() : QStringLiteral(", izhod ") + exit,
                          rows.textAt(r, QStringLiteral("COMPUTER")), rows.textAt(r, QStringLiteral("ATTEMPTS")),
                          started, finished, countsText(rows, r));
    }
    return lines;
}

// Static, because it needs no shard of its own: it shows the day under every count of shards that
// has rows. The order puts the run's row, numbered -1, ahead of its shards.
QStringList TShardLedger::StatusLines(Database& db, qint64 run, const QDate& day, bool* closed) {
    const DataSet rows =
        db.select(QStringLiteral("SELECT * FROM RPT_SHARD WHERE IDREPORT = :IDREPORT AND DAN = :DAN "
                                 "ORDER BY SHARDS, SHARD"),
                  {{QStringLiteral("IDREPORT"), run}, {QStringLiteral("DAN"), db.dialect().dayValue(day)}});
    // Starts as false when the day has no rows, so a day never begun is not reported as closed.
    // After that, one run row in another state is enough to make it false; the shards' own states
    // do not matter.
    bool allClosed = !rows.isEmpty();
    for (int r = 0; r < rows.recordCount(); ++r)
        if (intAt(rows, r, "SHARD") == kRunRow &&
            rows.textAt(r, QStringLiteral("STATE")).trimmed() != QStringLiteral("CLOSED"))
            allClosed = false;
    if (closed)
        *closed = allClosed;
    QStringList lines{QStringLiteral("Vrsta izpisa %1 za dan %2:")
                          .arg(run)
                          .arg(Regional::system().formatDateTime(QStringLiteral("dd.mm.yyyy"), day))};
    if (rows.isEmpty())
        lines << QStringLiteral("Ta dan ni nobenega dela obdelave.");
    lines << shardLines(rows);
    return lines;
}
