/*
 * Exercises the activity log in ACT and the drawing of ids against real databases. The fixture's
 * tests prepare rows through module().exec, call the TD that start() returns and read the tables
 * back with module().select, so the log is judged by what was stored. User and sequence rows go in
 * before start(), triggers and dropped columns after it. The tests outside the fixture let
 * separate processes compete for ids on PostgreSQL, or follow report ids through deletions and
 * foreign rows on both servers.
 */
#include "core/CatalogueCodes.h"
#include "core/Data.h"
#include "core/NamedCounters.h"
#include "uikit/DialogPresenter.h"
#include "uikit/SloDial3.h"

#include "QtPrinters.h"
#include "TestDataModule.h"

#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Adds nothing to the shared fixture; a class of its own gives the suite the name under which the
// macro below instantiates it.
class ActivityLogTest : public OnBothDataModules {};

TEST_P(ActivityLogTest, LogRecordChangeWritesTheWholeRow) {
    // This row is the source of the 4 expected in ACT's SFORG below: the POG row leaves its own
    // SFORG null.
    module().exec(QStringLiteral("INSERT INTO USR (USR, SFOSB, SFORG) VALUES ('ana', 10, 4)"));
    TD& d = start();
    module().exec(QStringLiteral("INSERT INTO POG (IDPOG, SFOSB, DAN, KRTKDD) VALUES (55, 7, '2024-03-05', 'K''5')"));
    // LogRecordChange reads the row from d.Act, so the query must be open on that one record first
    // and is closed only after the logging.
    d.OpenActQuery(QStringLiteral("POG"), QStringLiteral("IDPOG=55"));
    d.LogRecordChange(d.Act.data(), QStringLiteral("^"), QStringLiteral("IDPOG"), QStringLiteral("pog"));
    d.CloseActQuery();

    DataSet act = module().select(QStringLiteral("SELECT * FROM ACT"));
    ASSERT_EQ(act.recordCount(), 1);
    EXPECT_EQ(act.fieldByName(QStringLiteral("SFACT")).asString(), QStringLiteral("^"));
    EXPECT_EQ(act.fieldByName(QStringLiteral("DB")).asString(), QStringLiteral("LB"));
    EXPECT_EQ(act.fieldByName(QStringLiteral("TBL")).asString(), QStringLiteral("POG"));
    EXPECT_EQ(act.fieldByName(QStringLiteral("USR")).asString(), QStringLiteral("ana"));
    EXPECT_EQ(act.fieldByName(QStringLiteral("CMP")).asString(), d.ComputerName);
    EXPECT_EQ(act.fieldByName(QStringLiteral("ID")).asString(), QStringLiteral("55"));
    EXPECT_EQ(act.fieldByName(QStringLiteral("SFAPP")).asString(), QStringLiteral("I"));
    EXPECT_EQ(act.fieldByName(QStringLiteral("SFORG")).asInteger(), 4);
    // Columns that ACT has in common with the logged table get the row's values as well, beside
    // the text in CNT.
    EXPECT_EQ(act.fieldByName(QStringLiteral("IDPOG")).asInteger(), 55);
    EXPECT_TRUE(act.fieldByName(QStringLiteral("SFVP")).isNull()) << "a null column is not copied";
    EXPECT_EQ(act.fieldByName(QStringLiteral("DAN")).asDate(), QDate(2024, 3, 5));
    EXPECT_EQ(act.fieldByName(QStringLiteral("IDACT")).asInteger(), 1);
    EXPECT_LE(qAbs(act.fieldByName(QStringLiteral("CAS")).asDateTime().secsTo(QDateTime::currentDateTime())), 60);
    // CNT holds value#|NAME#| for each column in the table's order. A null gives an empty value
    // but keeps its name, as SFORG does, and the date 2024-03-05 is written in the regional form
    // 05.03.2024.
    EXPECT_EQ(act.fieldByName(QStringLiteral("CNT")).asString(),
              QStringLiteral(
                  "55#|IDPOG#|7#|SFOSB#|#|SFORG#|#|SFDJV#|05.03.2024#|DAN#|K'5#|KRTKDD#|#|TXTNSL#|#|SFVP#|#|NZV#|"));
}

TEST_P(ActivityLogTest, ActWithoutACmpColumnIsStillLogged) {
    TD& d = start();
    // The column disappears after start() has run, so the logging must cope with the ACT it finds
    // when it writes.
    module().exec(QStringLiteral("ALTER TABLE ACT DROP COLUMN CMP"));
    module().exec(QStringLiteral("INSERT INTO KATEGORIJE (ID_KATEGORIJA, OPIS_KATEGORIJE) VALUES (10000001, 'Nova')"));
    d.OpenActQuery(QStringLiteral("KATEGORIJE"), QStringLiteral("ID_KATEGORIJA=10000001"));
    d.LogRecordChange(d.Act.data(), QStringLiteral("+"), QStringLiteral("ID_KATEGORIJA"), QStringLiteral("KATEGORIJE"));
    EXPECT_EQ(module().select(QStringLiteral("SELECT CNT FROM ACT")).field(0).asString(),
              QStringLiteral("10000001#|ID_KATEGORIJA#|Nova#|OPIS_KATEGORIJE#|#|PROGRAM#|"));
}

TEST_P(ActivityLogTest, LogActivityUsesTheServerClockAndTheSequence) {
    TD& d = start();
    d.LogActivity(QStringLiteral("P"), QStringLiteral("AUTOPRINT"), QStringLiteral("PRINT-a-very-long-key-of-thirty"),
                  QStringLiteral("Začetek \"obdelave\" O'Brien"));
    DataSet act = module().select(QStringLiteral("SELECT * FROM ACT"));
    ASSERT_EQ(act.recordCount(), 1);
    EXPECT_EQ(act.fieldByName(QStringLiteral("IDACT")).asInteger(), 1);
    EXPECT_EQ(act.fieldByName(QStringLiteral("SFAPP")).asString(), QStringLiteral("N"));
    // ID keeps the first 20 characters of the 31-character key, while CNT below keeps the key
    // whole. In CNT double quotes are doubled and the apostrophe stays single.
    EXPECT_EQ(act.fieldByName(QStringLiteral("ID")).asString(), QStringLiteral("PRINT-a-very-long-ke"));
    EXPECT_EQ(act.fieldByName(QStringLiteral("CNT")).asString(),
              QStringLiteral("Začetek \"\"obdelave\"\" O'Brien#|PRINT-a-very-long-key-of-thirty#|"));
    EXPECT_LE(qAbs(act.fieldByName(QStringLiteral("CAS")).asDateTime().secsTo(QDateTime::currentDateTime())), 60);
    // The check of CAS would also pass with this computer's clock, so the statement itself is
    // examined: its fourth line must contain the dialect's expression for the server's time.
    EXPECT_EQ(d.qAct.SQL().value(3).contains(d.dialect().serverTime()), true) << d.qAct.SQL().join(u'|').toStdString();
}

TEST_P(ActivityLogTest, CountersAndSequences) {
    // The name is stored in small letters and asked for in capitals below, so the mapping must be
    // found whatever the case.
    module().exec(QStringLiteral("INSERT INTO KYMSEQ (IDNAME, SEQNAME) VALUES ('idrpthst', 'REPORT_SQL_RPTSEQ_SEQ')"));
    TD& d = start();
    EXPECT_EQ(d.GetId(QStringLiteral("IDRPTPOG")), 1) << "a null counter yields 1";
    EXPECT_EQ(d.GetId(QStringLiteral("IdRptPog")), 2);
    EXPECT_EQ(module().select(QStringLiteral("SELECT IDRPTPOG FROM ID")).field(0).asInteger(), 2);
    EXPECT_EQ(d.GetId(QStringLiteral("IDRPTHST")), 1) << "mapped to a sequence in KYMSEQ";
    EXPECT_EQ(d.GetId(QStringLiteral("IDRPTHST")), 2);
    // A counter mapped to a sequence leaves its column in ID untouched, although two values have
    // been drawn by now.
    EXPECT_TRUE(module().select(QStringLiteral("SELECT IDRPTHST FROM ID")).field(0).isNull());
    EXPECT_EQ(d.GetId(QStringLiteral("idact")), 1);
    try {
        d.NextSequenceValue(QStringLiteral("NO_SUCH_SEQ"));
        FAIL() << "expected an error";
    } catch (const EKymError& e) {
        // Only the beginning is compared, because the server's own reason follows it and differs
        // between the two servers.
        EXPECT_TRUE(
            e.message().startsWith(QStringLiteral("EDatabaseError: napaka pri sekvenci NO_SUCH_SEQ. Sporočilo: ")))
            << e.message().toStdString();
    }
    // Without a row an UPDATE changes nothing, which looks the same as a conflict lost to another
    // process; the call must still come to an end.
    module().exec(QStringLiteral("DELETE FROM ID"));
    EXPECT_THROW(d.GetId(QStringLiteral("IDRPTPOG")), EKymError) << "no counter row: an error, not an endless retry";
}

// Every update of the counter loses against another process: a trigger lets no row change.
TEST_P(ActivityLogTest, EndlessCounterConflictsEndWithAnErrorWhenNoPersonCanAnswer) {
    TD& d = start();
    if (GetParam() == TestServer::Sqlite) {
        // RAISE(IGNORE) drops the row's update without an error, so the statement succeeds with
        // zero rows changed, as if another process had been faster.
        module().exec(QStringLiteral("CREATE TRIGGER ID_TAKEN BEFORE UPDATE ON ID BEGIN SELECT RAISE(IGNORE); END"));
    } else {
        // In PostgreSQL a BEFORE row trigger that returns NULL skips the row, again with zero rows
        // changed and no error. The function has to exist before the trigger that names it.
        module().exec(
            QStringLiteral("CREATE FUNCTION ID_TAKEN() RETURNS trigger LANGUAGE plpgsql AS 'BEGIN RETURN NULL; END'"));
        module().exec(
            QStringLiteral("CREATE TRIGGER ID_TAKEN BEFORE UPDATE ON ID FOR EACH ROW EXECUTE FUNCTION ID_TAKEN()"));
    }
    const QString refusal =
        QStringLiteral("Napaka pri posodabljanju zapisa v tabeli ID. Polje: IDRPTPOG, RowsAffected: 0");
    {
        // The block limits the unattended presenter: scope is destroyed before the presenter it
        // refers to, and the questions of the second half reach module().dialogs again.
        HeadlessDialogPresenter unattended;
        ScopedDialogPresenter scope(unattended);
        try {
            d.GetId(QStringLiteral("IDRPTPOG"));
            ADD_FAILURE() << "no id can be drawn";
        } catch (const EKymError& e) {
            EXPECT_EQ(e.message(), refusal);
        }
    }
    // A person is asked from the hundredth conflict on: once more, then no.
    module().dialogs.answers = {mrYes, mrNo};
    try {
        d.GetId(QStringLiteral("IDRPTPOG"));
        ADD_FAILURE() << "no id can be drawn";
    } catch (const EKymError& e) {
        EXPECT_EQ(e.message(), refusal);
    }
    // Exactly two questions, one for each queued answer: yes lets the drawing go on until it asks
    // again, no ends it with the same error as the unattended run.
    EXPECT_EQ(module().dialogs.texts(),
              QStringList(
                  2, QStringLiteral(
                         "Posodabljanje zapisa v tabeli ID - kolona IDRPTPOG ni uspelo. Želite poskusiti ponovno ?")));
}

TEST_P(ActivityLogTest, AnActivityIdThatCannotBeDrawnLeavesTheIdToTheDatabase) {
    // The mapping points to a sequence that does not exist, so drawing an IDACT fails for both
    // ways of logging used below.
    module().exec(QStringLiteral("INSERT INTO KYMSEQ (IDNAME, SEQNAME) VALUES ('IDACT', 'NO_SUCH_SEQ')"));
    TD& d = start();
    d.LogActivity(QStringLiteral("P"), QStringLiteral("AUTOPRINT"), QStringLiteral("PRINT"), QStringLiteral("Začetek"));
    module().exec(QStringLiteral("INSERT INTO KATEGORIJE (ID_KATEGORIJA, OPIS_KATEGORIJE) VALUES (10000001, 'Nova')"));
    d.LogWrittenRecord(QStringLiteral("+"), QStringLiteral("ID_KATEGORIJA"), 10000001, QStringLiteral("KATEGORIJE"));
    const DataSet act = module().select(QStringLiteral("SELECT IDACT, TBL FROM ACT ORDER BY IDACT"));
    ASSERT_EQ(act.recordCount(), 2) << "both records written";
    EXPECT_FALSE(act.fieldAt(0, 0).isNull());
    // The numbers themselves are left open; it matters that each record has an id and that the two
    // differ.
    EXPECT_NE(act.fieldAt(0, 0).asInteger(), act.fieldAt(1, 0).asInteger());
}

TEST_P(ActivityLogTest, NamedCountersCountUpWithPrefixAndSuffix) {
    TD& d = start();
    // NextKey takes no data module as an argument, so start() is called for its effect and its
    // result is not needed.
    Q_UNUSED(d);
    EXPECT_EQ(NextKey(QStringLiteral("Porocila"), true), QStringLiteral("1"));
    EXPECT_EQ(NextKey(QStringLiteral("Porocila"), true), QStringLiteral("2"));
    // With false the next key is shown but not used up: 3 comes twice here, and the drawing after
    // the UPDATE still gets 3, now between prefix and suffix as P-3/24.
    EXPECT_EQ(NextKey(QStringLiteral("Porocila"), false), QStringLiteral("3"));
    EXPECT_EQ(NextKey(QStringLiteral("Porocila"), false), QStringLiteral("3"));
    module().exec(QStringLiteral("UPDATE S_KLJUCI SET PREDPONA = 'P-', PRIPONA = '/24'"));
    EXPECT_EQ(NextKey(QStringLiteral("Porocila"), true), QStringLiteral("P-3/24"));
    // The whole text is one counter name, quote and semicolons included. It gets its own row
    // starting at 1, which makes two rows in S_KLJUCI.
    EXPECT_EQ(NextKey(QStringLiteral("O'Brien'); DROP TABLE ID;--"), true), QStringLiteral("1"));
    EXPECT_EQ(module().select(QStringLiteral("SELECT COUNT(*) FROM S_KLJUCI")).field(0).asInteger(), 2);
}

CRPRINT_ON_BOTH_DATA_MODULES(ActivityLogTest);

// Two processes draw 500 ids each from one counter at the same moment.
TEST(ActivityLogContention, TwoProcessesDrawDifferentIds) {
    TestDataModule module(TestServer::PostgreSql);
    const QString helper = QStringLiteral(CRPRINT_COUNTER_DRAW);
    // The helper draws by GetId for "id", by NextKey for "key" and by NextCustomReportId with an
    // inserted row for "report".
    for (const QString& kind : {QStringLiteral("id"), QStringLiteral("key"), QStringLiteral("report")}) {
        QList<QProcess*> processes;
        for (int i = 0; i < 2; ++i) {
            auto* p = new QProcess;
            p->setProgram(helper);
            p->setArguments(QStringList{kind, QStringLiteral("500")} + module.arguments());
            p->start();
            processes << p;
        }
        QStringList all;
        // Waiting begins only when both processes have been started, so that their drawing can
        // overlap.
        for (QProcess* p : processes) {
            ASSERT_TRUE(p->waitForFinished(120000));
            EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
            all << QString::fromUtf8(p->readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
            delete p;
        }
        SCOPED_TRACE(kind.toStdString());
        EXPECT_EQ(all.size(), 1000);
        // 1000 lines show that no draw was missed, and 1000 different ones in the set that no
        // value was given to both.
        EXPECT_EQ(QSet<QString>(all.begin(), all.end()).size(), 1000);
    }
}

// Two clerks make a new report at the same moment, the gap between reading
// and writing the counter widened by a third connection holding the counter
// table: both reports are made, with different ids.
TEST(CatalogueIds, TwoNewReportsAtOnceBehindAHeldLockGetDifferentIds) {
    TestDataModule module(TestServer::PostgreSql);
    Database& holder = module.database.db();
    holder.startTransaction();
    // EXCLUSIVE mode still lets plain SELECTs through but holds back writers, so a clerk can read
    // the counter and then has to wait. The lock lasts until the transaction's commit.
    holder.execute(QStringLiteral("LOCK TABLE S_KLJUCI IN EXCLUSIVE MODE"));
    std::vector<std::unique_ptr<QProcess>> clerks;
    for (int i = 0; i < 2; ++i) {
        auto& p = clerks.emplace_back(std::make_unique<QProcess>());
        p->setProgram(QStringLiteral(CRPRINT_COUNTER_DRAW));
        p->setArguments(QStringList{QStringLiteral("report"), QStringLiteral("1")} + module.arguments());
        p->start();
    }
    const auto waiting = [&] {
        holder.select(QStringLiteral("SELECT pg_stat_clear_snapshot()"));  // the view is read anew in the transaction
        return holder
            .select(QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock' AND "
                                   "datname = current_database()"))
            .field(0)
            .asInteger();
    };
    // Releasing the lock earlier could let one clerk finish before the other had begun. A timeout
    // is only recorded, so the commit below still frees the clerks.
    EXPECT_TRUE(QTest::qWaitFor([&] { return waiting() == 2; }, 60000)) << "both clerks wait on the counter";
    holder.commit();
    QStringList ids;
    for (auto& p : clerks) {
        ASSERT_TRUE(p->waitForFinished(60000));
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
        ids << QString::fromUtf8(p->readAllStandardOutput()).trimmed();
    }
    // Which clerk gets the lower id is left to chance, so the order is removed before comparing.
    ids.sort();
    EXPECT_EQ(ids, (QStringList{QStringLiteral("10000001"), QStringLiteral("10000002")}));
    EXPECT_EQ(
        module.select(QStringLiteral("SELECT COUNT(*) FROM POROCILA WHERE NASLOV_POR = 'Novo'")).field(0).asInteger(),
        2);
}

// A new report's id is never one given before: not after the highest was
// deleted, and past what another program wrote into the table meanwhile.
TEST(CatalogueIds, ANewReportNeverGetsAnIdGivenBefore) {
    for (const TestServer server : {TestServer::Sqlite, TestServer::PostgreSql}) {
        SCOPED_TRACE(testServerName(server).toStdString());
        // Each server gets a new database, so the expected numbers start from the beginning both
        // times.
        TestDataModule module(server);
        module.start();
        const qint64 first = NextCustomReportId();
        EXPECT_EQ(first, 10000001);
        module.exec(QStringLiteral("INSERT INTO POROCILA (ID_POROCILA, NASLOV_POR) VALUES (%1, 'Prvo')").arg(first));
        const qint64 second = NextCustomReportId();
        EXPECT_EQ(second, 10000002);
        module.exec(QStringLiteral("INSERT INTO POROCILA (ID_POROCILA, NASLOV_POR) VALUES (%1, 'Drugo')").arg(second));
        // Taking the table's highest id plus one would now give 10000002 a second time, so the
        // counter has to remember what it gave.
        module.exec(QStringLiteral("DELETE FROM POROCILA WHERE ID_POROCILA = %1").arg(second));  // the highest
        EXPECT_EQ(NextCustomReportId(), 10000003) << "the deleted id is not given again";
        // The counter stands at 10000003 and knows nothing of this row. The next id must clear the
        // higher of the two, hence 10000051.
        module.exec(QStringLiteral("INSERT INTO POROCILA (ID_POROCILA, NASLOV_POR) VALUES (10000050, 'Uvoz')"));
        EXPECT_EQ(NextCustomReportId(), 10000051) << "past an id another program wrote";
        // Standard reports count in a range of their own from 1, undisturbed by the high ids
        // already in the same table.
        EXPECT_EQ(NextStandardReportId(), 1);
        EXPECT_EQ(NextStandardReportId(), 2);
    }
}

}  // namespace
