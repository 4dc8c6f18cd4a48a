// The mail of the automatic printing against a real SMTP server: each
// contract's PDF to the addresses of its active "EMAIL_DA" instruction, the
// text from the run's template, the run's log to the notification address,
// and a mail that fails failing its row while the PDF stays stored.
#include "autoprint/MailDistribution.h"
#include "autoprint/SettingSecret.h"

#include "AutoPrintRunFixture.h"
#include "QtPrinters.h"
#include "SmtpTestServer.h"
#include "WhenModal.h"

#include "platform/TextCodec.h"
#include "reportengine/PrintDialog.h"

#include <QJsonArray>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTextBrowser>

namespace {

// Runs the mail distribution against a live server owned by the fixture, so the tests judge what
// arrived and not what was asked for. SetUp points the settings at that server and writes two
// templates; a test then adds its instructions, takes a job from gathered() and either runs the
// pipeline over it or calls TMailDistribution on one row. The helpers html(), recipients() and
// storedPdf() turn a received mail and a stored row into values that compare directly.
class MailDistributionTest : public AutoPrintRunFixture {
protected:
    void SetUp() override {
        AutoPrintRunFixture::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function. Without this check
        // the lines below would go on with a module that is not ready.
        if (HasFatalFailure())
            return;
        // The server is a member, so it is constructed before SetUp runs and its address is
        // already known here.
        setting(QStringLiteral("smtp"), server.hostSetting());
        setting(QStringLiteral("title"), QStringLiteral("Kym d.d."));
        setting(QStringLiteral("email"), QStringLiteral("izpisi@kym.example"));
        // The general template. The run's own one hides it until the first test removes
        // Email1.html.
        module().folder.writeFile(QStringLiteral("Email.html"), "<p>Splošno obvestilo za <#IDPOG></p>");
        // The placeholders are written in mixed case on purpose: <#nzv> and <#IdPog> must still
        // find the columns NZV and IDPOG. <#NEOBSTAJA> matches no column, and the expected text of
        // the first test shows that it leaves nothing behind.
        module().folder.writeFile(
            QStringLiteral("Email1.html"),
            "<html><body><p><#POROCILO> za <#nzv> (<#IdPog>, <#DAN>)</p><p><#USERTEXT></p><#NEOBSTAJA></body></html>");
    }
    // Adds one "EMAIL_DA" row for report 1. An address left out becomes an empty string in the
    // table, not NULL. The values are pasted into the SQL as they are, so they may carry blanks
    // around them but no single quote.
    void instruction(int id, int contract, const QString& active, const QString& email, const QString& email1 = {},
                     const QString& email2 = {}) {
        // The two numbers fill %1 and %2 first; the last arg() then fills the four texts in one
        // step, so a percent sign inside an address would not be taken for another place marker.
        // The active flag comes first among the parameters but last in the row.
        module().exec(
            QStringLiteral("INSERT INTO RPT_POG (IDRPTPOG, IDREPORT, IDPOG, NAVODILO, EMAIL, EMAIL1, EMAIL2, AKT) "
                           "VALUES (%1, 1, %2, 'EMAIL_DA', '%3', '%4', '%5', '%6')")
                .arg(id)
                .arg(contract)
                .arg(email, email1, email2, active));
    }
    // The text is decoded from the ANSI code page, so a mail written in another encoding would
    // fail the comparisons wherever it has a č, š or ž.
    static QString html(const QJsonObject& mail) {
        return TextCodec::fromAnsi(SmtpTestServer::bytes(SmtpTestServer::part(mail, QStringLiteral("text/html"))));
    }
    // Reads the envelope's recipients, not a header of the mail. An address the server refused is
    // therefore not in the list, which the test of the failing mail relies on.
    static QVariantList recipients(const QJsonObject& mail) {
        return mail.value(QStringLiteral("rcpt_tos")).toArray().toVariantList();
    }
    // The PDF stored for a contract, as a standard unzip tool reads it.
    QByteArray storedPdf(const QString& contract) {
        // Takes the first record without any ORDER BY, so it suits a contract that has a single
        // row in the history.
        const DataSet row =
            module().select(QStringLiteral("SELECT FILEDATA FROM RPTHST WHERE IDPOG = %1").arg(contract));
        const QString archive = module().folder.writeFile(QStringLiteral("stored.zip"), row.field(0).asBytes());
        QProcess unzip;
        // With -p the tool writes the contents of the entries to its standard output and no names,
        // so for an archive of one entry the output is the PDF byte for byte.
        unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), archive});
        // Waits up to 30 seconds. If the tool cannot start, the output stays empty and the
        // callers' checks of the PDF fail.
        unzip.waitForFinished(30000);
        return unzip.readAllStandardOutput();
    }

    SmtpTestServer server{{{}, {}, false, {QStringLiteral("zavrnjen@example.com")}}};
};

// Six rows are generated but only three mails leave: 3001 and 3003 have an active instruction,
// 3002 has an inactive one, the other rows have none, and the third mail is the log.
TEST_P(MailDistributionTest, ARunMailsEachContractsPdfToItsAddressesAndItsLogToTheNotificationAddress) {
    // Gives <#DAN> a value to show: stored as 2024-03-05, it has to appear in the mail as
    // 05.03.2024.
    module().exec(QStringLiteral("UPDATE POG SET DAN = '2024-03-05'"));
    // The template can use only columns that the query returns, hence NZV and DAN. The ORDER BY
    // fixes the order of the rows and so that of the mails, on which mails[0] and mails[1] below
    // depend.
    module().exec(QStringLiteral("UPDATE RPT_SQL SET SQL_QUERY = 'SELECT IDPOG, NZV, DAN FROM POG ORDER BY IDPOG'"));
    // Blanks around both addresses and an empty EMAIL1 between them: the mail must go to exactly
    // two recipients, trimmed, with no empty one in the middle.
    instruction(1, 3001, QStringLiteral("D"), QStringLiteral(" ana@example.com "), QString(),
                QStringLiteral(" ana2@example.com "));
    instruction(2, 3002, QStringLiteral("N"), QStringLiteral("neaktiven@example.com"));
    // Contract 3003 has two active instructions. Only the row with the lower IDRPTPOG counts, so
    // neither drugi nor tretji may receive anything.
    instruction(3, 3003, QStringLiteral("D"), QStringLiteral("prvi@example.com"));
    instruction(4, 3003, QStringLiteral("D"), QStringLiteral("drugi@example.com"),
                QStringLiteral("tretji@example.com"));
    // These two settings belong together: the first switches the mailing of the log on, the second
    // says where it goes.
    setting(QStringLiteral("porocilo_sendemail"), QStringLiteral("D"));
    setting(QStringLiteral("porocilo_email"), QStringLiteral("nadzor@kym.example"));
    auto job = gathered();
    job->UserText = QStringLiteral("Lep pozdrav, Ana");
    TAutoPrintPipeline run(*job);
    run.Run(&AutoPrintRunFixture::paper);
    EXPECT_EQ(run.Failed, 0) << run.ErrorLines.join(u'\n').toStdString();
    // An ASSERT, because the checks below index mails[0] to mails[2].
    ASSERT_TRUE(server.waitForMessages(3));
    // Here false is the good result: a fourth mail is given 300 ms to turn up and must not.
    EXPECT_FALSE(server.waitForMessages(4, 300)) << "nothing for the inactive instruction";
    const QList<QJsonObject> mails = server.messages();

    EXPECT_EQ(recipients(mails[0]),
              (QVariantList{QStringLiteral("ana@example.com"), QStringLiteral("ana2@example.com")}));
    EXPECT_EQ(mails[0].value(QStringLiteral("headers")).toObject().value(QStringLiteral("Subject")).toString(),
              QStringLiteral("Izpisek"));
    EXPECT_EQ(html(mails[0]),
              QStringLiteral(
                  "<html><body><p>Izpisek za Pogodba 3001 (3001, 05.03.2024)</p><p>Lep pozdrav, Ana</p></body></html>"))
        << "the run's own template, columns as the grid shows them";
    const QJsonObject pdf = SmtpTestServer::part(mails[0], QStringLiteral("application/pdf"));
    EXPECT_TRUE(SmtpTestServer::bytes(pdf).startsWith("%PDF-"));
    // Compares the attachment with what unzip takes out of the database, so the mailed and the
    // stored PDF cannot come from two different renderings.
    EXPECT_EQ(SmtpTestServer::bytes(pdf), storedPdf(QStringLiteral("3001"))) << "the attachment is the stored PDF";
    EXPECT_EQ(recipients(mails[1]), QVariantList{QStringLiteral("prvi@example.com")})
        << "two active instructions: the first one's columns";

    const QString notification = html(mails[2]);
    EXPECT_EQ(recipients(mails[2]), QVariantList{QStringLiteral("nadzor@kym.example")});
    EXPECT_EQ(mails[2].value(QStringLiteral("headers")).toObject().value(QStringLiteral("Subject")).toString(),
              QStringLiteral("KYM auto printing system"));
    EXPECT_TRUE(SmtpTestServer::part(mails[2], QStringLiteral("application/pdf")).isEmpty());
    EXPECT_TRUE(notification.startsWith(QStringLiteral("<BODY>")));
    // The messages are counted after the run, so the log must not grow once the mail has been
    // built, or the two numbers would differ.
    EXPECT_EQ(notification.count(QStringLiteral("<br>")), job->Messages().size())
        << "every line of the log, each followed by <br>";
    // The summary counts two mails for six rows, those of 3001 and 3003. The mail that carries the
    // log is not in its own count.
    for (const QString& line : {QStringLiteral("Email: IdPog=3003<br>"), QStringLiteral("END GENRPT<br>"),
                                QStringLiteral("Vrstic: 6, generiranih: 6, že shranjenih: 0, neuspelih: 0; pošte "
                                               "poslane: 2, neuspele: 0, še dolgovane: 0<br>")})
        EXPECT_TRUE(notification.contains(line)) << line.toStdString();

    // The run's own template gone, the general one takes its place.
    QFile::remove(module().folder.filePath(QStringLiteral("Email1.html")));
    // Asks for the text of row 0, which is contract 3001, without running or sending anything. The
    // template must be looked for again at this call, since the run has already used the one just
    // removed.
    EXPECT_EQ(TMailDistribution(*job).ReportMailText(0), QStringLiteral("<p>Splošno obvestilo za 3001</p>"));
}

// Two rows fail for different reasons: 3001 has one good and one refused address, 3002 has only a
// blank one. The remaining four of the six rows need no mail and must still be generated.
TEST_P(MailDistributionTest, AMailThatFailsFailsItsRowTheRunGoesOnAndThePdfStaysStored) {
    instruction(1, 3001, QStringLiteral("D"), QStringLiteral("ana@example.com"),
                QStringLiteral("zavrnjen@example.com"));
    instruction(2, 3002, QStringLiteral("D"), QStringLiteral(" "));
    auto job = gathered();
    TAutoPrintPipeline run(*job);
    run.Run(&AutoPrintRunFixture::paper);
    EXPECT_EQ(run.Failed, 2);
    EXPECT_EQ(run.Generated, 4);
    // Each of the two failures adds two lines, so they begin at index 0 and index 2. The ASSERT
    // guards that indexing.
    ASSERT_EQ(run.ErrorLines.size(), 4);
    EXPECT_TRUE(run.ErrorLines[0].startsWith(QStringLiteral("Napaka pri generiranju poročila, IdPog 3001")) &&
                run.ErrorLines[0].contains(QStringLiteral("zavrnjen@example.com")))
        << run.ErrorLines[0].toStdString();
    EXPECT_EQ(
        run.ErrorLines[2],
        QStringLiteral(
            "Napaka pri generiranju poročila, IdPog 3002, napaka: Ne najdem email naslova. Pogodba: Pogodba 3002"));
    // One refused recipient does not hold the mail back from the other, yet the row still counts
    // as failed.
    ASSERT_TRUE(server.waitForMessages(1));
    EXPECT_EQ(recipients(server.messages().first()), QVariantList{QStringLiteral("ana@example.com")})
        << "the accepted recipient got it";
    EXPECT_TRUE(storedPdf(QStringLiteral("3001")).startsWith("%PDF-")) << "the PDF of the row stays stored";

    // A server that is down fails each mailed row; the others are generated.
    setting(QStringLiteral("smtp"), QStringLiteral("127.0.0.1:1"));
    // The first run has already stored PDFs for this list. With the flag off those rows are
    // generated again instead of being passed over, so the counts can be compared with the first
    // run's.
    job->OnlyUncreated = false;
    job->ConfirmMailingAgain = [] { return true; };  // the clerk wants the new PDFs mailed again
    TAutoPrintPipeline down(*job);
    down.Run(&AutoPrintRunFixture::paper);
    // The same split as before, 2 + 4 = 6: only the two rows with an instruction depend on mail,
    // so a dead server cannot touch the others.
    EXPECT_EQ(down.Failed, 2);
    EXPECT_EQ(down.Generated, 4);
}

// A stop asked for while a mail is on its way (the clerk's Preklic, the
// scheduler's SIGTERM) lets that mail finish: it is sent once and recorded,
// and the rerun sends only the contract that was left.
TEST_P(MailDistributionTest, AStopWhileAMailIsOnItsWayLetsItFinishAndTheRerunSendsOnlyTheRest) {
    // The last value, 1.5, delays the server's answer. That leaves time between the arrival of the
    // first mail and the end of its sending, in which the timer below can ask for the stop.
    SmtpTestServer slow({{}, {}, false, {}, 1.5});
    setting(QStringLiteral("smtp"), slow.hostSetting());
    module().exec(QStringLiteral("UPDATE POG SET DAN = '2024-03-05'"));
    module().exec(QStringLiteral("UPDATE RPT_SQL SET SQL_QUERY = 'SELECT IDPOG, NZV, DAN FROM POG ORDER BY IDPOG'"));
    instruction(1, 3001, QStringLiteral("D"), QStringLiteral("ana@example.com"));
    instruction(2, 3002, QStringLiteral("D"), QStringLiteral("marko@example.com"));
    instruction(3, 3003, QStringLiteral("D"), QStringLiteral("spela@example.com"));
    auto job = gathered();
    QTimer stop;  // the stop comes while the server holds its answer to the first mail
    // The timer lives in this thread, so it can fire only while the pipeline lets events through
    // as it waits for the server. It must also stop itself: left running, it would set
    // CancelRequested again during the rerun.
    QObject::connect(&stop, &QTimer::timeout, [&] {
        if (!slow.messages().isEmpty()) {
            job->CancelRequested = true;
            stop.stop();
        }
    });
    stop.start(5);
    TAutoPrintPipeline first(*job);
    first.Run(&AutoPrintRunFixture::paper);
    // A stop is not a failure: the rows that were not reached are not counted as failed.
    EXPECT_EQ(first.Failed, 0) << first.ErrorLines.join(u'\n').toStdString();
    // the row begun beside the mailed one is finished too, then the run stops
    EXPECT_EQ(slow.recipients(), (QStringList{QStringLiteral("ana@example.com"), QStringLiteral("marko@example.com")}));

    // The same job is used again, so the request must be cleared or the rerun would stop too.
    // Nothing else is reset: which contracts have had their mail must come from what the first run
    // recorded.
    job->CancelRequested = false;
    TAutoPrintPipeline rerun(*job);
    rerun.Run(&AutoPrintRunFixture::paper);
    ASSERT_TRUE(slow.waitForMessages(3));
    EXPECT_FALSE(slow.waitForMessages(4, 500)) << "nobody's statement mailed twice";
    EXPECT_EQ(slow.recipients(), (QStringList{QStringLiteral("ana@example.com"), QStringLiteral("marko@example.com"),
                                              QStringLiteral("spela@example.com")}));
}

// The password is stored sealed and opened only for the log-in.
TEST_P(MailDistributionTest, TheReportMailLogsInWithTheStoredPasswordOpened) {
    // This server wants a user name and a password, so the mail arrives only if the sealed value
    // is opened correctly on the way.
    SmtpTestServer guarded({QStringLiteral("izpisi"), QStringLiteral("Skrivno-geslo 1"), true, {}});
    D->MailCaFile = guarded.certificateFile();  // the site's authority: the log-in goes over TLS only
    instruction(1, 3001, QStringLiteral("D"), QStringLiteral("ana@example.com"));
    auto job = gathered();
    // The password is sealed before it is saved, with the module's folder, ending in a slash, as
    // the second argument.
    job->Settings.Save({{QStringLiteral("smtp"), guarded.hostSetting()},
                        {QStringLiteral("avtorizacija"), QStringLiteral("D")},
                        {QStringLiteral("email_username"), QStringLiteral("izpisi")},
                        {TAutoPrintSettings::kPassword,
                         SettingSecret::seal(QStringLiteral("Skrivno-geslo 1"), module().folder.path() + u'/')}});
    // Reads the table directly, past the settings object, to see what is really stored.
    ASSERT_FALSE(module()
                     .select(QStringLiteral("SELECT VALUE FROM RPT_SETTINGS WHERE NAME = 'email_password'"))
                     .field(0)
                     .asString()
                     .contains(QStringLiteral("Skrivno")));
    // One row is mailed without the pipeline. A few bytes in a file are enough as the attachment,
    // because only the log-in is under test.
    TMailDistribution(*job).SendReportMail(0, module().folder.writeFile(QStringLiteral("izpis.pdf"), "%PDF-1.4"));
    ASSERT_TRUE(guarded.waitForMessages(1));
    EXPECT_EQ(guarded.messages().first().value(QStringLiteral("login")).toString(), QStringLiteral("izpisi"));
    EXPECT_FALSE(job->Messages().join(u'\n').contains(QStringLiteral("Skrivno"))) << "never in the log";
}

// The clerk reads the mail of the current contract on the "Email" page.
TEST_P(MailDistributionTest, TheEmailPageShowsTheMailOfTheCurrentRowWithTheClerksText) {
    TFAutoPrinting window;
    // openWithWorkList() can fail with an ASSERT of its own, which ends only that helper, hence
    // the check after it.
    openWithWorkList(window);
    if (HasFatalFailure())
        return;
    // Moves to the second row, contract 3002. On the first row a page that ignored the current row
    // would pass unnoticed.
    QTest::mouseClick(window.DBGrid1->viewport(), Qt::LeftButton, {},
                      window.DBGrid1->visualRect(window.DBGrid1->model()->index(1, 0)).center());
    QTabBar* tabs = window.Pages->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    ASSERT_EQ(window.Pages->currentIndex(), 1);
    QTest::mouseClick(window.UserText->viewport(), Qt::LeftButton);
    QTest::keyClicks(window.UserText, QStringLiteral("Hvala za zaupanje"));
    // The button is pressed only after the text has been typed, since the page is built from what
    // the field holds at that moment.
    QTest::mouseClick(window.findChild<QToolButton*>(QStringLiteral("sbEmailLoad")), Qt::LeftButton);
    // No date is set in this test, so <#DAN> leaves nothing between the comma and the bracket.
    EXPECT_TRUE(window.Web->toPlainText().contains(QStringLiteral("Izpisek za Pogodba 3002 (3002, )")))
        << window.Web->toPlainText().toStdString();
    EXPECT_TRUE(window.Web->toPlainText().contains(QStringLiteral("Hvala za zaupanje")));

    // The shortcut shows the source of the same mail in a message. The module records such
    // messages, so the tags can be checked here while the page above shows only the rendered text.
    QTest::keyClick(&window, Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(module().dialogs.texts().size(), 1);
    EXPECT_TRUE(module().dialogs.texts().first().startsWith(QStringLiteral("<html><body><p>Izpisek za Pogodba 3002")))
        << "the text unrendered";
}

// A TEST_P runs only once its suite is instantiated; this line does it, giving every test above
// one run for each data module.
CRPRINT_ON_BOTH_DATA_MODULES(MailDistributionTest);

}  // namespace
