// What a batch promises whatever goes wrong: one batch a computer and run
// (a second refused, a dead one taken over), every delivery a stored report
// owes made up once by a rerun, the old PDF kept until the new one is stored,
// kept files of failed rows made again, no stale signatures, the run's own
// log; against a real SMTP server on loopback, on SQLite and PostgreSQL.
#include "autoprint/BatchLock.h"
#include "autoprint/DeliveryJournal.h"
#include "execution/Runner.h"

#include "AutoPrintRunFixture.h"
#include "QtPrinters.h"
#include "SmtpTestServer.h"
#include "WhenModal.h"

#include "platform/Errors.h"
#include "platform/Processes.h"
#include "reportengine/PrintDialog.h"
#include "uikit/SloDial3.h"

#include <QDirIterator>
#include <QJsonArray>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

// Each test drives a real pipeline over six contracts, 3001 to 3006, and then compares three
// records that have to agree: the run's counters, the RPTHST and RPT_DELIVERY tables, and what the
// SMTP server received. Reruns are simulated by gathering a new job over the same database, so
// what one run knows of an earlier one comes from the tables and the files.
class BatchPromisesTest : public AutoPrintRunFixture {
protected:
    void SetUp() override {
        AutoPrintRunFixture::SetUp();
        // A fatal assertion inside the base SetUp leaves only that function, so without this check
        // the settings below would be written to a half-built installation.
        if (HasFatalFailure())
            return;
        setting(QStringLiteral("title"), QStringLiteral("Kym d.d."));
        // The sender's domain matters later: the first test expects the journal's Message-ID to
        // end in "@kym.example>".
        setting(QStringLiteral("email"), QStringLiteral("izpisi@kym.example"));
        module().folder.writeFile(QStringLiteral("Email.html"), "<p>Izpisek za <#IDPOG></p>");
    }
    // Gives one contract of report 1 an active instruction to be mailed. A contract without such a
    // row is just stored. The address is pasted into the SQL text as it is, so it must hold no
    // single quote; it may be malformed otherwise, which some tests rely on.
    void instruction(int id, int contract, const QString& email) {
        module().exec(QStringLiteral("INSERT INTO RPT_POG (IDRPTPOG, IDREPORT, IDPOG, NAVODILO, EMAIL, AKT) VALUES "
                                     "(%1, 1, %2, 'EMAIL_DA', '%3', 'D')")
                          .arg(id)
                          .arg(contract)
                          .arg(email));
    }
    // What is left of a run once its job and pipeline are gone. runOnce() fills it by position,
    // and seven neighbouring ints would take a swapped order without a compile error, so keep both
    // lists in step.
    struct Ran {
        int generated, skipped, failed, sent, mailFailed, owed, exitCode;
        QString log;
    };
    // One unattended run from a freshly gathered job, so settings and instructions changed between
    // two calls take effect. An exception from Run, such as a refused lock, is not caught here and
    // fails the test.
    Ran runOnce() {
        auto job = gathered();
        job->AutomaticMode = true;
        TAutoPrintPipeline run(*job);
        run.Run(&AutoPrintRunFixture::paper);
        return {run.Generated,   run.Skipped,   run.Failed,     run.MailsSent,
                run.MailsFailed, run.MailsOwed, run.ExitCode(), job->Messages().join(u'\n')};
    }
    // Contract: the state of its mail.
    QMap<QString, QString> journal() {
        // The map is keyed by contract, so a contract with several deliveries would show just the
        // last one read. A stored report that owes no mail has no entry: with instructions for
        // 3001 to 3004 the map has four entries, though six reports are stored. States are trimmed
        // so that padding from the column cannot spoil a comparison.
        QMap<QString, QString> states;
        const DataSet rows = module().select(QStringLiteral(
            "SELECT h.IDPOG, d.STATE FROM RPT_DELIVERY d JOIN RPTHST h ON h.IDRPTHST = d.IDRPTHST ORDER BY h.IDPOG"));
        for (int r = 0; r < rows.recordCount(); ++r)
            states[rows.textAt(r, QStringLiteral("IDPOG"))] = rows.textAt(r, QStringLiteral("STATE")).trimmed();
        return states;
    }
};

// Four runs over the same six contracts follow a debt until it is paid: server down, server up but
// refusing one address, addresses corrected, nothing left to do.
TEST_P(BatchPromisesTest, AMailThatFailedIsOwedAndEachRerunMakesUpExactlyWhatIsStillOwed) {
    instruction(1, 3001, QStringLiteral("ana@example.com"));
    instruction(2, 3002, QStringLiteral("bojan@example.com"));
    instruction(3, 3003, QStringLiteral("cene.example.com"));        // no "@"
    instruction(4, 3004, QStringLiteral("zavrnjen@example.com"));    // the server refuses it
    setting(QStringLiteral("smtp"), QStringLiteral("127.0.0.1:1"));  // the server is down

    Ran first = runOnce();
    // The six rows split into 3005 and 3006, which owe no mail and succeed, and the four with an
    // instruction, which fail. The history still holds six, because a failed mail does not undo
    // the stored PDF.
    EXPECT_EQ(first.generated, 2) << first.log.toStdString();
    EXPECT_EQ(first.failed, 4) << "a stored report whose mail failed is a failed row";
    EXPECT_EQ(first.exitCode, 2);
    EXPECT_EQ(history().recordCount(), 6) << "every PDF stored once";
    EXPECT_EQ(journal(), (QMap<QString, QString>{{QStringLiteral("3001"), TDeliveryJournal::kFailed},
                                                 {QStringLiteral("3002"), TDeliveryJournal::kFailed},
                                                 {QStringLiteral("3003"), TDeliveryJournal::kFailed},
                                                 {QStringLiteral("3004"), TDeliveryJournal::kFailed}}));
    EXPECT_TRUE(first.log.contains(QStringLiteral("127.0.0.1:1"))) << "the server named: " << first.log.toStdString();
    EXPECT_TRUE(first.log.contains(QStringLiteral("cene.example.com"))) << "the address without \"@\" named";
    EXPECT_TRUE(first.log.contains(QStringLiteral("še dolgovane: 4"))) << first.log.toStdString();

    SmtpTestServer server{{{}, {}, false, {QStringLiteral("zavrnjen@example.com")}}};
    setting(QStringLiteral("smtp"), server.hostSetting());
    Ran second = runOnce();
    // Again six rows: 3001 and 3002 have their mail made up, 3005 and 3006 owe nothing, and these
    // four count as skipped because no PDF is made. 3003 (no "@") and 3004 (refused) stay failed.
    EXPECT_EQ(second.generated, 0) << "nothing generated again";
    EXPECT_EQ(second.skipped, 4);
    EXPECT_EQ(second.sent, 2);
    EXPECT_EQ(second.failed, 2) << second.log.toStdString();
    EXPECT_EQ(second.exitCode, 2);
    ASSERT_TRUE(server.waitForMessages(2));
    EXPECT_FALSE(server.waitForMessages(3, 300)) << "nothing for the refused address";
    EXPECT_EQ(server.recipients(),
              (QStringList{QStringLiteral("ana@example.com"), QStringLiteral("bojan@example.com")}));
    EXPECT_TRUE(second.log.contains(QStringLiteral("zavrnjen@example.com"))) << "the refused recipient named";

    // The message carries the journal's Message-ID, and the server's reply is kept.
    const DataSet sent =
        module().select(QStringLiteral("SELECT d.MESSAGEID, d.REPLY, d.ATTEMPTS FROM RPT_DELIVERY d JOIN RPTHST h ON "
                                       "h.IDRPTHST = d.IDRPTHST WHERE h.IDPOG = 3001"));
    // The Message-ID is read from the journal and then looked for among the headers that arrived,
    // so a mail can be traced back to its RPT_DELIVERY row.
    const QString messageId = sent.textAt(0, QStringLiteral("MESSAGEID"));
    EXPECT_TRUE(messageId.startsWith(QStringLiteral("<rpthst.")) && messageId.endsWith(QStringLiteral("@kym.example>")))
        << messageId.toStdString();
    QStringList ids;
    for (const QJsonObject& mail : server.messages())
        ids << mail.value(QStringLiteral("headers")).toObject().value(QStringLiteral("Message-ID")).toString();
    EXPECT_TRUE(ids.contains(messageId));
    // 250 is SMTP's reply code for a completed request.
    EXPECT_TRUE(sent.textAt(0, QStringLiteral("REPLY")).startsWith(QStringLiteral("250")))
        << sent.textAt(0, QStringLiteral("REPLY")).toStdString();
    // The two attempts are the first run against the dead port and the second run, which
    // delivered. The failed attempt counts in the same row; it does not start another one.
    EXPECT_EQ(sent.fieldByName(QStringLiteral("ATTEMPTS")).asInteger(), 2);

    // The instructions corrected: the rerun makes up those two, and a third run nothing.
    module().exec(QStringLiteral("UPDATE RPT_POG SET EMAIL = 'cene@example.com' WHERE IDPOG = 3003"));
    module().exec(QStringLiteral("UPDATE RPT_POG SET EMAIL = 'dora@example.com' WHERE IDPOG = 3004"));
    Ran third = runOnce();
    // The two sent now are cene's and dora's. With ana's and bojan's from the second run the
    // server has four messages in all, which is why the waits below ask for four and then rule out
    // a fifth.
    EXPECT_EQ(third.sent, 2);
    EXPECT_EQ(third.failed, 0) << third.log.toStdString();
    EXPECT_EQ(third.exitCode, 0);
    ASSERT_TRUE(server.waitForMessages(4));
    Ran fourth = runOnce();
    EXPECT_EQ(fourth.sent, 0);
    EXPECT_EQ(fourth.exitCode, 0);
    EXPECT_FALSE(server.waitForMessages(5, 500)) << "a delivered mail is never sent again";
    EXPECT_EQ(server.recipients().count(QStringLiteral("ana@example.com")), 1);
    for (const QString& state : journal())
        EXPECT_EQ(state, TDeliveryJournal::kSent);
    EXPECT_EQ(history().recordCount(), 6);
}

// A debt is kept per recipient, not just per mail. Contract 3001 has one accepted and one refused
// address, so its row stays failed while ana must not be written to again on any rerun.
TEST_P(BatchPromisesTest, EachRecipientGetsOneCopyWhateverItsCoRecipientsFate) {
    SmtpTestServer server{{{}, {}, false, {QStringLiteral("zavrnjen@example.com")}}};
    setting(QStringLiteral("smtp"), server.hostSetting());
    instruction(1, 3001, QStringLiteral("ana@example.com; zavrnjen@example.com"));
    instruction(2, 3002, QStringLiteral("Novak <>"));  // no address at all
    // Counts recipients over all messages received so far, so the expected numbers are totals for
    // the whole test, not for the latest run.
    const auto copies = [&server](const QString& address) { return server.recipients().count(address); };

    const Ran first = runOnce();
    EXPECT_EQ(first.exitCode, 2);
    // Both rows fail, for different reasons: 3001 because one of its two recipients was refused,
    // 3002 because its list yields no address. One message still arrives, the copy for ana.
    EXPECT_EQ(first.failed, 2) << first.log.toStdString();
    EXPECT_TRUE(first.log.contains(QStringLiteral("Novak <>"))) << "the unusable list named";
    ASSERT_TRUE(server.waitForMessages(1));
    EXPECT_EQ(copies(QStringLiteral("ana@example.com")), 1);

    // A rerun: the refused one is refused again; the one the mail reached gets nothing more.
    const Ran second = runOnce();
    EXPECT_EQ(second.exitCode, 2);
    EXPECT_FALSE(server.waitForMessages(2, 500));
    EXPECT_EQ(copies(QStringLiteral("ana@example.com")), 1) << "no second copy for the accepted recipient";

    // The address corrected: the new recipient is owed once, under the Message-ID the mail was owed under.
    module().exec(QStringLiteral("UPDATE RPT_POG SET EMAIL = 'ana@example.com; zoran@example.com' WHERE IDPOG = 3001"));
    module().exec(QStringLiteral("UPDATE RPT_POG SET EMAIL = 'novak@example.com' WHERE IDPOG = 3002"));
    const Ran third = runOnce();
    EXPECT_EQ(third.exitCode, 0) << third.log.toStdString();
    // Three in total: ana's copy from the first run, then zoran's for 3001 and novak's for 3002
    // from this one.
    ASSERT_TRUE(server.waitForMessages(3)) << server.recipients().join(u' ').toStdString();
    const Ran fourth = runOnce();
    EXPECT_EQ(fourth.exitCode, 0);
    EXPECT_FALSE(server.waitForMessages(4, 500)) << "nothing sent twice";
    for (const char* address : {"ana@example.com", "zoran@example.com", "novak@example.com"})
        EXPECT_EQ(copies(QString::fromLatin1(address)), 1) << address;
    // Leaving out novak's mail keeps the two that belong to contract 3001, ana's and zoran's. They
    // were sent in different runs and must still share one Message-ID.
    QStringList ids;
    for (const QJsonObject& mail : server.messages())
        if (mail.value(QStringLiteral("rcpt_tos")).toArray().first().toString() != QStringLiteral("novak@example.com"))
            ids << mail.value(QStringLiteral("headers")).toObject().value(QStringLiteral("Message-ID")).toString();
    ASSERT_EQ(ids.size(), 2);
    EXPECT_EQ(ids[0], ids[1]) << "one statement, one Message-ID, wherever it went";
    ExpectEachStatementIsItsContracts(module(), &server);
}

// Goes through the ways a lock can be met: held and fresh, gone silent, left by a dead process of
// this computer, and held by a live batch elsewhere.
TEST_P(BatchPromisesTest, ASecondBatchIsRefusedNamingTheHolderAndADeadHoldersLockIsTakenOver) {
    QStringList told;
    const auto log = [&told](const QString& line) { told << line; };
    const QString name = TBatchLock::RunLock(1, QDate(2024, 3, 31), {});
    // Both locks work over the same database connection under different computer names. What keeps
    // the second one out is therefore the row in RPT_LOCK, which is also why the test can age or
    // forge a holder with plain SQL.
    TBatchLock first(D->DB, QStringLiteral("PISARNA-1"), log);
    first.Take(name, QStringLiteral("Vrsta izpisa 1"));
    TBatchLock second(D->DB, QStringLiteral("PISARNA-2"), log);
    try {
        second.Take(name, QStringLiteral("Vrsta izpisa 1"));
        // Reached just when Take returns instead of throwing. ADD_FAILURE records the failure
        // without throwing, so the catch below cannot swallow it.
        ADD_FAILURE() << "a held run is not taken";
    } catch (const EKymError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("Vrsta izpisa 1 je že v obdelavi")) &&
                    e.message().contains(QStringLiteral("PISARNA-1")))
            << e.message().toStdString();
    }
    // A heartbeat silent for longer than the limit: the holder is taken for dead.
    module().exec(QStringLiteral("UPDATE RPT_LOCK SET HEARTBEAT = '2020-01-01 00:00:00'"));
    second.Take(name, QStringLiteral("Vrsta izpisa 1"));
    // One line in all: neither the first plain take nor the refused attempt logs anything, only
    // the takeover does.
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told.first().startsWith(QStringLiteral("Prevzemam zaklep"))) << told.first().toStdString();
    first.Release();  // the old holder lets go of nothing that is no longer its own
    EXPECT_EQ(module().select(QStringLiteral("SELECT COMPUTER FROM RPT_LOCK")).textAt(0, QStringLiteral("COMPUTER")),
              QStringLiteral("PISARNA-2"));
    second.Release();
    EXPECT_TRUE(module().select(QStringLiteral("SELECT * FROM RPT_LOCK")).isEmpty());

    // A holder on this computer whose process is gone, however fresh its heartbeat.
    module().exec(QStringLiteral("INSERT INTO RPT_LOCK (LOCKNAME, COMPUTER, PID, TOKEN, HOLDER, STARTED, HEARTBEAT) "
                                 "VALUES ('%1', '%2', 999999999, 'x', "
                                 "'mrtev', CURRENT_TIMESTAMP, CURRENT_TIMESTAMP)")
                      .arg(TBatchLock::ComputerLock(D->ComputerName), D->ComputerName));
    // The row above names this computer and process id 999999999, far beyond the largest id Linux
    // hands out (4194304), so no such process can be alive. Its heartbeat is fresh, so the
    // takeover here rests on the missing process and not on silence.
    auto job = gathered();
    TAutoPrintPipeline run(*job);
    run.Run(&AutoPrintRunFixture::paper);
    EXPECT_EQ(run.Generated, 6);
    EXPECT_TRUE(job->Messages().join(u'\n').contains(QStringLiteral("Prevzemam zaklep")));
    EXPECT_TRUE(module().select(QStringLiteral("SELECT * FROM RPT_LOCK")).isEmpty()) << "released after the run";

    // A live holder of the computer: the window's run is refused with the holder's name.
    module().exec(QStringLiteral("INSERT INTO RPT_LOCK (LOCKNAME, COMPUTER, PID, TOKEN, HOLDER, STARTED, HEARTBEAT) "
                                 "VALUES ('%1', 'DRUGI', 1, 'y', "
                                 "'drugi', CURRENT_TIMESTAMP, CURRENT_TIMESTAMP)")
                      .arg(TBatchLock::ComputerLock(D->ComputerName)));
    // CURRENT_TIMESTAMP follows the session's time zone on PostgreSQL, while heartbeats are
    // written in the server's UTC time. Setting it again makes this holder beat now on both
    // servers; an hour's offset could make it look silent and let the run in.
    module().exec(QStringLiteral("UPDATE RPT_LOCK SET HEARTBEAT = ") + D->DB.dialect().serverUtcTime());
    auto refused = gathered();
    TAutoPrintPipeline blocked(*refused);
    EXPECT_THROW(blocked.Run(&AutoPrintRunFixture::paper), EKymError);
    // Zero shows that the refusal comes before the first row is made.
    EXPECT_EQ(blocked.Generated, 0);
}

TEST_P(BatchPromisesTest, ARunWhoseLockWasTakenOverStopsAndWritesNothingMore) {
    SmtpTestServer server;
    setting(QStringLiteral("smtp"), server.hostSetting());
    // Every contract gets a mail of its own, so the number of messages tells how many rows were
    // completed.
    for (int i = 0; i < 6; ++i)
        instruction(i + 1, 3001 + i, QStringLiteral("stranka%1@example.com").arg(3001 + i));
    auto job = gathered();
    job->AutomaticMode = true;
    // As the second row is about to be stored, another batch takes the run over (it
    // found the heartbeat aged): from then on the first one writes nothing.
    int saves = 0;
    // The hook runs inside the pipeline, at the log line written just before a row is stored. The
    // counter moves only on such lines, so the second one falls between the first row's finished
    // save and the second row's. The LIKE pattern changes the token of the run's lock and leaves
    // the computer's lock alone.
    job->OnLogLine = [&](const QString& line) {
        if (line.contains(QStringLiteral("Save: IdPog=")) && ++saves == 2)
            module().exec(
                QStringLiteral("UPDATE RPT_LOCK SET TOKEN = 'prevzel', HOLDER = 'PISARNA-9, proces 1' "
                               "WHERE LOCKNAME LIKE 'RUN %'"));
    };
    {
        // The inner block ends the pipeline's life before the tables are checked, so the lock rows
        // counted below are those left after it is gone.
        TAutoPrintPipeline run(*job);
        try {
            run.Run(&AutoPrintRunFixture::paper);
            ADD_FAILURE() << "the run goes on without its lock";
        } catch (const ELockLost& lost) {
            // The name comes from the HOLDER text the takeover wrote, so the log can say who has
            // the run now.
            EXPECT_TRUE(lost.message().contains(QStringLiteral("PISARNA-9"))) << lost.message().toStdString();
        }
    }
    // The rows after it were reserved before the lock was lost, each by its script: a later run knows the day owes them.
    EXPECT_EQ(module().select(QStringLiteral("SELECT * FROM RPTHST WHERE FILEDATA IS NOT NULL")).recordCount(), 1)
        << "the first row alone, stored before the lock was lost";
    EXPECT_EQ(
        module().select(QStringLiteral("SELECT * FROM RPTHST WHERE FILENAME IS NULL OR FILENAME = ''")).recordCount(),
        2);
    // The one delivery belongs to the first row. The second lost the lock before it was stored, so
    // no mail was entered for it.
    EXPECT_EQ(module().select(QStringLiteral("SELECT * FROM RPT_DELIVERY")).recordCount(), 1);
    EXPECT_EQ(module().select(QStringLiteral("SELECT COMPUTER FROM RPT_LOCK")).recordCount(), 1)
        << "the computer let go, the run left to its new holder";
    EXPECT_FALSE(server.waitForMessages(2, 500));

    // The new holder ends; the next run makes up the rest, each client once.
    module().exec(QStringLiteral("DELETE FROM RPT_LOCK"));
    const Ran rerun = runOnce();
    EXPECT_EQ(rerun.exitCode, 0) << rerun.log.toStdString();
    EXPECT_EQ(history().recordCount(), 6);
    ExpectEachStatementIsItsContracts(module(), &server);
    ASSERT_TRUE(server.waitForMessages(6));
    QStringList recipients = server.recipients();
    recipients.sort();
    // removeDuplicates returns how many entries it dropped and shortens the list, so the size
    // checked next counts distinct recipients: six contracts, six clients.
    EXPECT_EQ(recipients.removeDuplicates(), 0) << "nobody mailed twice";
    EXPECT_EQ(recipients.size(), 6);
}

// The script files and the clearing of key rows write to REPORT_SQL, which the batch that took the
// computer over is using by then. Both must check the lock before they write.
TEST_P(BatchPromisesTest, ARunThatLostItsLockTouchesNoKeyRows) {
    TBatchLock lock(D->DB, D->ComputerName, {});
    lock.TakeComputer();
    // Must outlive the calls below: while this object exists the runner's writes are tied to the
    // lock, and they throw ELockLost once the token in RPT_LOCK is no longer the lock's own.
    const FencedWrites fenced(D->DB, lock);
    // The script has no WHERE clause, so a single unchecked run of it would empty the table for
    // every computer. The row inserted next is the marker that must survive.
    module().folder.writeFile(QStringLiteral("Report/Brisi.sql"), "delete from report_sql;\n");
    module().exec(QStringLiteral("INSERT INTO REPORT_SQL (COMPUTER, RPTSEQ, TXT1) VALUES ('%1', 1, 'prevzemnikova')")
                      .arg(D->ComputerName));
    module().exec(QStringLiteral("UPDATE RPT_LOCK SET TOKEN = 'prevzel', HOLDER = 'PISARNA-9, proces 7'"));
    TDMrpt runner;
    runner.RunnerComputer = D->ComputerName;
    EXPECT_THROW(runner.DMRPT_RunSqlFile(QStringLiteral("Brisi.sql")), ELockLost) << "the run's own script";
    EXPECT_THROW(runner.DMRPT_ClearReportSql(), ELockLost);
    EXPECT_EQ(module().select(QStringLiteral("SELECT TXT1 FROM REPORT_SQL")).textAt(0, QStringLiteral("TXT1")),
              QStringLiteral("prevzemnikova"))
        << "the new holder's key rows stay";
}

// A process id alone proves little, as ids are reused and repeat across containers and machines. A
// holder may be judged dead by its process only when it comes from this same place; otherwise its
// heartbeat decides.
TEST_P(BatchPromisesTest, AHolderIsKnownByItsProcessStartAndItsSilenceByTheServersClock) {
    const qint64 pid = QCoreApplication::applicationPid();
    const QString me = Processes::identity(pid);
    // Without an identity for this process the cases below would have nothing to compare with.
    ASSERT_FALSE(me.isEmpty());
    const QString here = Processes::placeOf(me);  // this boot and process namespace
    const QString name = TBatchLock::RunLock(1, QDate(2024, 3, 31), {});
    const QString now = D->DB.dialect().serverUtcTime();
    // Replaces the lock with a forged one. The process identity goes in as a quoted string, but
    // the two times are SQL expressions put in unquoted, so the server's own clock works them out
    // when the row is inserted.
    const auto held = [&](qint64 holderPid, const QString& process, const QString& heartbeat) {
        module().exec(QStringLiteral("DELETE FROM RPT_LOCK"));
        module().exec(QStringLiteral("INSERT INTO RPT_LOCK (LOCKNAME, COMPUTER, PID, TOKEN, HOLDER, PROCESS, STARTED, "
                                     "HEARTBEAT) VALUES ('%1', 'POD', %2, 'drugi', 'POD, proces %2', '%3', %4, %5)")
                          .arg(name)
                          .arg(holderPid)
                          .arg(process, now, heartbeat));
    };
    // One forged holder and whether Take may have its lock. The heartbeat is an SQL expression,
    // not a timestamp, and the text is shown when the case fails.
    struct Case {
        const char* what;
        qint64 pid;
        QString process, heartbeat;
        bool taken;
    };
    // As these values show, an identity reads boot/namespace/start. The first case keeps this
    // place but gives start 1, so the live process with that id is not the holder. The second
    // keeps only the boot part and changes the namespace. The last two differ just in silence: 60
    // seconds past the limit is taken, 60 seconds in all is not.
    const QList<Case> cases = {
        {"an earlier process of this place: the same id, another start", pid, here + QStringLiteral("/1"), now, true},
        {"another container of this machine, beating: its ids are not ours to judge", pid,
         here.section(u'/', 0, 0) + QStringLiteral("/4026530000/1"), now, false},
        {"this very process: alive", pid, me, now, false},
        {"another machine under the same name, beating", 999999999, QStringLiteral("drugi-zagon/5"), now, false},
        {"another machine, silent by the server's clock", 999999999, QStringLiteral("drugi-zagon/5"),
         D->DB.dialect().serverUtcTimeBefore(TBatchLock::kStaleSeconds + 60), true},
        {"beating a minute ago: alive", 999999999, QStringLiteral("drugi-zagon/5"),
         D->DB.dialect().serverUtcTimeBefore(60), false},
    };
    for (const Case& c : cases) {
        held(c.pid, c.process, c.heartbeat);
        // The taker has the same computer name as the forged holder, so the name cannot settle any
        // of the cases.
        TBatchLock taker(D->DB, QStringLiteral("POD"), {});
        // Stays true unless Take refuses with ELockHeld. Any other exception leaves the loop and
        // fails the test, so an error is not mistaken for a refusal.
        bool taken = true;
        try {
            taker.Take(name, QStringLiteral("Vrsta izpisa 1"));
        } catch (const ELockHeld& e) {
            taken = false;
            EXPECT_TRUE(e.message().contains(QStringLiteral("POD"))) << e.message().toStdString();
        }
        EXPECT_EQ(taken, c.taken) << c.what;
    }
}

TEST_P(BatchPromisesTest, TheWindowsPreviewAndResendLeaveAComputerABatchHoldsAlone) {
    SmtpTestServer server;
    setting(QStringLiteral("smtp"), server.hostSetting());
    instruction(1, 3001, QStringLiteral("ana@example.com"));
    auto job = gathered();
    // Has to come before the lock is forged: the run itself would be refused, and ResendRow needs
    // a stored report that was already mailed.
    generateAll(*job);
    ASSERT_TRUE(server.waitForMessages(1));
    module().exec(QStringLiteral("INSERT INTO RPT_LOCK (LOCKNAME, COMPUTER, PID, TOKEN, HOLDER, STARTED, HEARTBEAT) "
                                 "VALUES ('%1', 'DRUGI', 1, 't', 'DRUGI, proces 1', %2, %2)")
                      .arg(TBatchLock::ComputerLock(D->ComputerName), D->DB.dialect().serverUtcTime()));
    module().exec(QStringLiteral("INSERT INTO REPORT_SQL (COMPUTER, RPTSEQ, TXT1) VALUES ('%1', 1, 'paketova')")
                      .arg(D->ComputerName));
    TAutoPrintPipeline window(*job);
    // Both commands must refuse before they touch anything, which the untouched key row and the
    // missing second mail confirm.
    EXPECT_THROW(window.GenerateRow(0, true), ELockHeld) << "the preview's script would empty the batch's key rows";
    EXPECT_THROW(window.ResendRow(0), ELockHeld) << "the journal is the batch's";
    EXPECT_EQ(module().select(QStringLiteral("SELECT TXT1 FROM REPORT_SQL")).textAt(0, QStringLiteral("TXT1")),
              QStringLiteral("paketova"));
    EXPECT_FALSE(server.waitForMessages(2, 300));
}

TEST_P(BatchPromisesTest, ARegenerationMailsAStatementAgainOnlyWhenTheClerkSaysSo) {
    SmtpTestServer server;
    setting(QStringLiteral("smtp"), server.hostSetting());
    instruction(1, 3001, QStringLiteral("ana@example.com"));
    ASSERT_EQ(runOnce().exitCode, 0);
    ASSERT_TRUE(server.waitForMessages(1));
    // Makes all six reports again although they are stored, since OnlyUncreated is off. The
    // callback is the clerk's answer to whether statements already mailed should go out again.
    const auto regenerate = [this](bool unattended, std::function<bool()> confirm) {
        auto job = gathered();
        job->OnlyUncreated = false;
        job->AutomaticMode = unattended;
        job->ConfirmMailingAgain = std::move(confirm);
        TAutoPrintPipeline run(*job);
        run.Run(&AutoPrintRunFixture::paper);
        return run.Generated;
    };
    int asked = 0;
    // Builds a callback with a fixed answer that counts how often it is asked. The inner lambda
    // refers to the test's own counter, so the count carries on from run to run.
    const auto answer = [&asked](bool yes) {
        return [&asked, yes] {
            ++asked;
            return yes;
        };
    };
    // The callback would say yes, so a mail sent after this run would show that it was consulted.
    // The wait for a second message further down covers both this run and the one answered no.
    EXPECT_EQ(regenerate(true, answer(true)), 6) << "unattended: nobody asked";
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(regenerate(false, answer(false)), 6);
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(server.waitForMessages(2, 500)) << "the client already had it";
    EXPECT_EQ(regenerate(false, answer(true)), 6);
    EXPECT_EQ(asked, 2);
    ASSERT_TRUE(server.waitForMessages(2)) << "asked and answered yes";
    ExpectEachStatementIsItsContracts(module(), &server);
}

// Two things could go wrong when every report has the same name: one row's file could overwrite
// another's, or a row could point to another's file. The names are therefore counted and the text
// of each PDF is read as well.
TEST_P(BatchPromisesTest, KeptFilesWhoseNameLacksTheirIdAreEachTheirOwnContracts) {
    module().exec(QStringLiteral("UPDATE RPT_OBDELAVE SET REPORT_NAME = 'Izpisek'"));  // the same name for every row
    setting(QStringLiteral("kopija"), QStringLiteral("D"));                            // "Ne shranjuj v bazi"
    auto job = gathered();
    TAutoPrintPipeline run(*job);
    run.Run(&AutoPrintRunFixture::paper);
    ASSERT_EQ(run.Generated, 6) << run.ErrorLines.join(u'\n').toStdString();
    const DataSet rows = history();
    QSet<QString> names;
    for (int r = 0; r < rows.recordCount(); ++r) {
        const QString name = rows.textAt(r, QStringLiteral("FILENAME"));
        names << name;
        QString kept;
        // Searches the whole installation folder, so the check does not depend on which folder the
        // settings resolve to.
        for (QDirIterator it(module().folder.path(), {name}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
            kept = it.next();
        ASSERT_FALSE(kept.isEmpty()) << name.toStdString();
        QProcess text;
        // Needs the pdftotext tool on the PATH; the "-" sends the text to standard output. If the
        // tool cannot be started, the wait returns false and the test stops here.
        text.start(QStringLiteral("pdftotext"), {kept, QStringLiteral("-")});
        ASSERT_TRUE(text.waitForFinished(30000));
        const QString shown = QString::fromUtf8(text.readAllStandardOutput());
        EXPECT_TRUE(shown.contains(orderOf(rows.fieldAt(r, 1).asInteger()))) << kept.toStdString();
    }
    EXPECT_EQ(names.size(), 6) << "no row's kept file overwritten by another's";
}

TEST_P(BatchPromisesTest, TheStoredPdfStaysUntilItsNewOneIsStoredAndKeptFilesOfFailedRowsAreMadeAgain) {
    auto job = gathered();
    generateAll(*job);
    // Taken before the failing regeneration, so the PDFs can be compared byte by byte afterwards.
    // The count is asserted first because the loop reads six rows by index.
    const DataSet before = history();
    // A regeneration that fails in its script: every old PDF is still there.
    module().folder.writeFile(QStringLiteral("Report/Priprava.sql"), "insert into neobstaja values (1);\n");
    auto again = gathered();
    again->OnlyUncreated = false;
    TAutoPrintPipeline failing(*again);
    failing.Run(&AutoPrintRunFixture::paper);
    EXPECT_EQ(failing.Failed, 6);
    const DataSet after = history();
    ASSERT_EQ(after.recordCount(), 6);
    for (int r = 0; r < 6; ++r)
        EXPECT_EQ(after.fieldAt(r, 3).asBytes(), before.fieldAt(r, 3).asBytes()) << "row " << r;

    // Kept files ("Ne shranjuj v bazi") with an empty PDF folder setting: a row
    // that failed after its first write is made again by the next process.
    module().exec(QStringLiteral("DELETE FROM RPTHST"));
    // Puts back a working script, as the one above fails every row. It fills REPORT_SQL with the
    // orders of one contract, under the computer and sequence number the run passes in.
    module().folder.writeFile(
        QStringLiteral("Report/Priprava.sql"),
        "insert into report_sql (computer, rptseq, idpog, numid, kontrola, txt1, num1)\n"
        "select {?COMPUTER}, {?RPTSEQ}, n.idpog, n.idnrc, 'K', n.stnrc, n.lot from nrc n where n.idpog = {?IDPOG};\n");
    setting(QStringLiteral("kopija"), QStringLiteral("D"));
    setting(QStringLiteral("PDFPath"), QString());
    // The trigger fires on updates alone, so the row for 3003 can be inserted but fails at its
    // next write. That leaves the state wanted here: a history row that exists without a finished
    // report.
    if (GetParam() == TestServer::Sqlite) {
        module().exec(
            QStringLiteral("CREATE TRIGGER RPTHST_ZAPRTO BEFORE UPDATE ON RPTHST WHEN NEW.IDPOG = 3003 BEGIN SELECT "
                           "RAISE(ABORT, 'zaprto'); END"));
    } else {
        // PostgreSQL needs a trigger function of its own. RETURN NEW lets the other five rows
        // through; a BEFORE trigger that returned null would silently drop their updates.
        module().exec(
            QStringLiteral("CREATE FUNCTION RPTHST_ZAPRTO() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                           "IF NEW.IDPOG = 3003 THEN RAISE EXCEPTION 'zaprto'; END IF; RETURN NEW; END $$"));
        module().exec(QStringLiteral(
            "CREATE TRIGGER RPTHST_ZAPRTO BEFORE UPDATE ON RPTHST FOR EACH ROW EXECUTE FUNCTION RPTHST_ZAPRTO()"));
    }
    Ran kept = runOnce();
    EXPECT_EQ(kept.generated, 5);
    EXPECT_EQ(kept.failed, 1) << kept.log.toStdString();
    // PostgreSQL wants the table named when a trigger is dropped, while SQLite's syntax has no
    // such clause.
    module().exec(QStringLiteral("DROP TRIGGER RPTHST_ZAPRTO") +
                  (GetParam() == TestServer::Sqlite ? QString() : QStringLiteral(" ON RPTHST")));
    Ran made = runOnce();  // a new job, as a new process would read the settings
    // Five skipped and one made account for all six: the rerun recognises the kept files on disk
    // and makes only 3003 again.
    EXPECT_EQ(made.skipped, 5) << "the kept files are found under the resolved folder: " << made.log.toStdString();
    EXPECT_EQ(made.generated, 1);
    EXPECT_TRUE(QFileInfo(module().folder.filePath(QStringLiteral("PDF/PDF"))).isDir());
}

TEST_P(BatchPromisesTest, EachRunLogsItselfAloneAndItsPdfsCarryTheirOwnUnitsSignaturesOrNone) {
    // A stale signature of another unit's interactive print.
    module().folder.writeFile(QStringLiteral("Report/Podpisnik_levi.bmp"), "drug");
    auto job = gathered();
    job->Unit = QStringLiteral("7");
    TAutoPrintPipeline run(*job);
    run.Run(&AutoPrintRunFixture::paper);
    EXPECT_EQ(run.Generated, 6);
    // Unit 7 has no signature file yet, so the shared Podpisnik_levi.bmp must be removed. Left in
    // place, it would put the other unit's signature on these PDFs.
    EXPECT_FALSE(QFile::exists(module().folder.filePath(QStringLiteral("Report/Podpisnik_levi.bmp"))))
        << "no stale signature";

    module().folder.writeFile(QStringLiteral("Report/PodpisnikL_7.bmp"), "enota7");
    // The same job is run a second time on purpose: its message list already holds the first run's
    // lines, so the count of one below shows that a run starts its log afresh.
    job->OnlyUncreated = false;  // made again, with the unit's own signature now
    TAutoPrintPipeline second(*job);
    second.Run(&AutoPrintRunFixture::paper);
    EXPECT_EQ(module().folder.readFile(QStringLiteral("Report/Podpisnik_levi.bmp")), QByteArray("enota7"));
    EXPECT_EQ(job->Messages().join(u'\n').count(QStringLiteral("Start obdelave")), 1)
        << "the second run's log holds the second run only";
}

// The clerk sees what became of each row's mail, cannot start row commands
// while a run holds the computer, and sends a stored report again on request.
TEST_P(BatchPromisesTest, TheWorkListShowsEachRowsDeliveryAndPonovnoPosljiSendsAgainWhenAsked) {
    instruction(1, 3001, QStringLiteral("ana@example.com"));
    instruction(2, 3002, QStringLiteral("bojan.example.com"));
    SmtpTestServer server;
    setting(QStringLiteral("smtp"), server.hostSetting());
    TFAutoPrinting window;
    openWithWorkList(window);
    // Fatal assertions inside openWithWorkList return only from that helper, so the test has to
    // stop itself.
    if (HasFatalFailure())
        return;
    bool offeredDuringTheRun = false;
    // The window's own handler is kept and called from the new one, because the log shown in mMsg
    // is checked at the end.
    const auto shown = window.Job.OnLogLine;
    window.Job.OnLogLine = [&](const QString& line) {
        shown(line);
        // Contract 3004 is the fourth of six, so the run is certainly under way. sendEvent
        // delivers the click before it returns, so the menu's visibility can be read at once.
        if (line.endsWith(QStringLiteral("Gen PDF: IdPog=3004"))) {  // right-click while the run goes on
            QWidget* viewport = window.DBGrid1->viewport();
            QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(5, 5), viewport->mapToGlobal(QPoint(5, 5)));
            QApplication::sendEvent(viewport, &menu);
            offeredDuringTheRun = window.PopupMenu1->isVisible();
        }
    };
    // Has to be set up before the click, because the print dialog opens while the click is being
    // handled and would otherwise wait for an answer.
    WhenModal<PrintDialog> printer([](PrintDialog& dialog) { dialog.accept(); });
    QTest::mouseClick(window.bGenRpt, Qt::LeftButton);
    EXPECT_FALSE(offeredDuringTheRun) << "the row commands wait for the run's end";
    ASSERT_TRUE(server.waitForMessages(1));

    const QAbstractItemModel* model = window.DBGrid1->model();
    // The delivery state is the last column. Rows 0 to 2 are contracts 3001 to 3003: one mailed,
    // one with an address that has no "@", and one without an instruction, which shows as merely
    // stored.
    const int column = model->columnCount() - 1;
    EXPECT_EQ(model->headerData(column, Qt::Horizontal).toString(), QStringLiteral("Dostava"));
    EXPECT_EQ(model->index(0, column).data().toString(), QStringLiteral("e-pošta: poslano"));
    EXPECT_EQ(model->index(1, column).data().toString(), QStringLiteral("e-pošta: ni poslano"));
    EXPECT_TRUE(model->index(1, column).data(Qt::ToolTipRole).toString().contains(QStringLiteral("bojan.example.com")));
    EXPECT_EQ(model->index(2, column).data().toString(), QStringLiteral("shranjeno"));

    // Sent once already: "Ponovno pošlji" asks, sends it again under a new Message-ID, and says so.
    module().dialogs.answers = {mrYes};
    popUpCommand(window, 0, QStringLiteral("Ponovno pošlji"));
    ASSERT_TRUE(server.waitForMessages(2));
    const QList<QJsonObject> mails = server.messages();
    const auto messageId = [](const QJsonObject& mail) {
        return mail.value(QStringLiteral("headers")).toObject().value(QStringLiteral("Message-ID")).toString();
    };
    // This differs from making up an owed mail, which keeps the Message-ID it was owed under. A
    // copy asked for on purpose is a new message, and mail systems that drop repeated Message-IDs
    // could otherwise hide it.
    EXPECT_NE(messageId(mails[0]), messageId(mails[1]));
    EXPECT_EQ(server.recipients(), (QStringList{QStringLiteral("ana@example.com"), QStringLiteral("ana@example.com")}));
    const QStringList texts = module().dialogs.texts();
    EXPECT_TRUE(texts.contains(QStringLiteral("Ponovno pošljem shranjeno poročilo pogodbe 3001 na ana@example.com?")))
        << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("Poslano.")));
    EXPECT_TRUE(window.mMsg->toPlainText().contains(QStringLiteral("Ponovno pošiljanje: IdPog=3001")));
    EXPECT_EQ(model->index(0, column).data().toString(), QStringLiteral("e-pošta: poslano"));
}

TEST_P(BatchPromisesTest, AFormulaThatCannotBeFilledFailsItsRowUnattendedToo) {
    QByteArray report = module().folder.readFile(QStringLiteral("Report/Izpisek.rpt"));
    // Adds a formula the runner has no value for, so every row meets the error. In an unattended
    // run nobody sees a message box, so the failure has to show in the counters, the exit code and
    // the log.
    report.replace("<formulas>", "<formulas>\n        <formula name=\"F_EUROOBD_NEOBSTAJA\">''</formula>");
    module().folder.writeFile(QStringLiteral("Report/Izpisek.rpt"), report);
    Ran run = runOnce();
    EXPECT_EQ(run.generated, 0);
    EXPECT_EQ(run.failed, 6) << run.log.toStdString();
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.log.contains(QStringLiteral("Internal error DMRPT:"))) << run.log.toStdString();
    // Looks for stored content and not for history rows, since a failed row may have left its
    // reservation behind.
    EXPECT_TRUE(module().select(QStringLiteral("SELECT * FROM RPTHST WHERE FILEDATA IS NOT NULL")).isEmpty())
        << "no report stored without its value";
}

// Parameterized tests need to be instantiated to run; this line does it for the suite, with the
// server that GetParam() names.
CRPRINT_ON_BOTH_DATA_MODULES(BatchPromisesTest);

}  // namespace
