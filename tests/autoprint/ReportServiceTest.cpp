// Generation on the server (JavaGen = D) against a real SOAP service on
// loopback: what the service receives, the PDF it answers stored by the run,
// and a Fault, a late answer, an answer that is no PDF and a missing address
// each failing their rows while the run goes on.
#include "autoprint/KymRptWS.h"

#include "AutoPrintRunFixture.h"
#include "QtPrinters.h"
#include "SoapTestService.h"

#include <QJsonArray>
#include <QRegularExpression>

namespace {

const QString kNamespace = QStringLiteral("http://ws.kym.example/porocila/");

class ReportServiceTest : public AutoPrintRunFixture {
protected:
    void SetUp() override {
        AutoPrintRunFixture::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone, so this check
        // keeps the settings below from being written to a half-prepared module.
        if (HasFatalFailure())
            return;
        setting(QStringLiteral("JavaGen"), QStringLiteral("D"));
        // The blanks around the address are deliberate: the runs reach the service only if the
        // setting is trimmed before use.
        setting(QStringLiteral("JavaWSDL"), QStringLiteral(" ") + service.url() + QStringLiteral(" "));
        setting(QStringLiteral("JavaNamespace"), kNamespace);
        // Narrows the work to contracts below 3004 in ascending order, which gives three rows
        // starting with 3001. The counts of 3 and the positions in ErrorLines below rest on this.
        module().exec(QStringLiteral(
            "UPDATE RPT_SQL SET SQL_QUERY = 'SELECT IDPOG, NZV FROM POG WHERE IDPOG < 3004 ORDER BY IDPOG'"));
    }
    std::unique_ptr<TAutoPrintPipeline> run(TAutoPrintJob& job) {
        auto pipeline = std::make_unique<TAutoPrintPipeline>(job);
        pipeline->Run(&AutoPrintRunFixture::paper);
        return pipeline;
    }
    // Turns the recorded name and value pairs of a call into "name=value" lines and keeps their
    // order, so that a test can check the position of a parameter as well as its text.
    static QStringList parameters(const QJsonObject& call) {
        QStringList found;
        for (const QJsonValue& pair : call.value(QStringLiteral("parameters")).toArray())
            found << pair.toArray().at(0).toString() + u'=' + pair.toArray().at(1).toString();
        return found;
    }

    // As a member it exists before SetUp asks for its address, and since GoogleTest builds a new
    // fixture object for each test, no calls or prepared answers carry over from another one.
    SoapTestService service{kNamespace};
};

TEST_P(ReportServiceTest, TheServiceGetsTheReportAndItsContextAndTheRunStoresItsPdf) {
    KymRptWS client = GetKymRptWS(false, service.url(), kNamespace, 30);
    EXPECT_EQ(client.echo(QStringLiteral("Živjo čšž")), QStringLiteral("Živjo čšž"));
    // The WSDL form finds the service's address in its description.
    KymRptWS described = GetKymRptWS(true, service.url() + QStringLiteral("?wsdl"), kNamespace, 30);
    EXPECT_EQ(described.url().port(), QUrl(service.url()).port());
    EXPECT_EQ(described.echo(QStringLiteral("wsdl")), QStringLiteral("wsdl"));
    // A redirect to another host is not followed.
    KymRptWS moved = GetKymRptWS(false, service.url() + QStringLiteral("preusmeri"), kNamespace, 30);
    EXPECT_THROW(moved.echo(QStringLiteral("drugam")), EKymError);
    // The two are the echoes that succeeded. Neither fetching the description nor the redirected
    // request is recorded as a call, so the calls of the run below start at index 2.
    ASSERT_EQ(service.calls().size(), 2) << "nothing reached the other host";

    module().exec(QStringLiteral("UPDATE RPT_OBDELAVE SET OPIS = 'Izpisek naročil – čšž'"));
    auto job = gathered();
    job->Unit = QStringLiteral("LJ");
    const auto pipeline = run(*job);
    EXPECT_EQ(pipeline->Generated, 3) << pipeline->ErrorLines.join(u'\n').toStdString();
    const QList<QJsonObject> calls = service.calls();
    ASSERT_EQ(calls.size(), 5);
    const QStringList sent = parameters(calls[2]);
    ASSERT_EQ(sent.size(), 8);
    EXPECT_EQ(sent[0], QStringLiteral("reportName=Izpisek naročil – čšž"));
    EXPECT_EQ(sent[1], QStringLiteral("reportFilename=Izpisek.rpt"));
    // The computer name is escaped because it may hold characters that mean something in a
    // pattern. The sequence number is matched as any digits, since its value is up to the run.
    EXPECT_TRUE(
        QRegularExpression(
            QStringLiteral("^reportFilter=\\{report_sql\\.computer\\} = '%1' AND \\{report_sql\\.rptseq\\} = \\d+$")
                .arg(QRegularExpression::escape(D->ComputerName)))
            .match(sent[2])
            .hasMatch())
        << sent[2].toStdString();
    // After the three parameters that describe the report come five of context, compared as one
    // list, so a changed order fails as surely as a changed value.
    EXPECT_EQ(sent.mid(3),
              (QStringList{QStringLiteral("sfOrg=LJ"), QStringLiteral("dan=31.03.2024"),
                           QStringLiteral("uporabnik=") + D->User, QStringLiteral("uporabnikIme=") + D->UserFullName,
                           QStringLiteral("computer=") + D->ComputerName}));
    const DataSet stored = history();
    ASSERT_EQ(stored.recordCount(), 3);
    expectReadableArchive(stored.fieldAt(0, stored.indexOf(QStringLiteral("FILEDATA"))).asBytes());
}

TEST_P(ReportServiceTest, AFaultALateAnswerAndAnAnswerThatIsNoPdfFailTheirRowsAndTheRunGoesOn) {
    setting(QStringLiteral("JavaTimeout"), QStringLiteral("1"));
    // The answers are used up in the order of the rows: a Fault for 3001, an answer later than the
    // one-second limit for the second, and plain text for the third.
    service.answer(QStringLiteral("fault,late,text"));
    auto job = gathered();
    const auto pipeline = run(*job);
    EXPECT_EQ(pipeline->Failed, 3);
    // Each failed row adds two lines, so the messages of the three rows stand at 0, 2 and 4.
    ASSERT_EQ(pipeline->ErrorLines.size(), 6);
    EXPECT_EQ(pipeline->ErrorLines[0], QStringLiteral("Napaka pri generiranju poročila, IdPog 3001, napaka: Poročila "
                                                      "ni mogoče pripraviti: Datoteka Izpisek.rpt ne obstaja"));
    EXPECT_TRUE(pipeline->ErrorLines[2].contains(QStringLiteral("ni odgovoril v 1 s")))
        << pipeline->ErrorLines[2].toStdString();
    EXPECT_TRUE(pipeline->ErrorLines[4].contains(QStringLiteral("ni vrnila PDF dokumenta")))
        << pipeline->ErrorLines[4].toStdString();
    EXPECT_EQ(history().recordCount(), 0) << "nothing stored";

    setting(QStringLiteral("JavaWSDL"), QStringLiteral("  "));
    auto unaddressed = gathered();
    const auto without = run(*unaddressed);
    EXPECT_EQ(without->Failed, 3);
    // value(0) gives an empty text for an empty list, so a run without error lines fails this
    // comparison instead of reading past the end.
    EXPECT_EQ(
        without->ErrorLines.value(0),
        QStringLiteral(
            "Napaka pri generiranju poročila, IdPog 3001, napaka: Neveljaven naslov WSDL. Preverite nastavitve."));
}

// A missing, non-numeric, zero or negative setting falls back to 600, while " 30 " is trimmed to
// 30 and 1 is the smallest value tried that is kept.
TEST(ServiceTimeout, FromTheSetting) {
    const QList<std::pair<QString, int>> cases = {{QString(), 600},
                                                  {QStringLiteral("abc"), 600},
                                                  {QStringLiteral("0"), 600},
                                                  {QStringLiteral("-5"), 600},
                                                  {QStringLiteral(" 30 "), 30},
                                                  {QStringLiteral("1"), 1}};
    for (const auto& [setting, seconds] : cases)
        EXPECT_EQ(ServiceTimeout(setting), seconds) << setting.toStdString();
}

CRPRINT_ON_BOTH_DATA_MODULES(ReportServiceTest);

}  // namespace
