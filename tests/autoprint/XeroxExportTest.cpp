// The file for the external print house after an order-confirmation run:
// blocks per run of rows of one contract, no block for a contract whose
// paper mail is not sent, addresses from the free text or the person, and
// every field of the records; compared byte for byte.
#include "autoprint/XeroxExport.h"

#include "AutoPrintRunFixture.h"
#include "QtPrinters.h"
#include "WhenModal.h"

#include "platform/TextCodec.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QTableView>

namespace {

// Builds a small set of orders in which each row exercises some rule of the export, and compares
// the file with kExpected. Record 01 opens a block with the contract's address, each order adds a
// 02 and a 03, and 04 closes the block with the signatories. Seven orders are in the work list, in
// the order of IDNRC, and the tests address them by their position from 0 to 6. gathered() gives
// each test a job of its own on these rows.
class XeroxExportTest : public OnBothDataModules {
protected:
    void SetUp() override {
        OnBothDataModules::SetUp();
        // The addresses cover four cases. 4001 has no free text, so the person's fields are used,
        // with their blanks trimmed. 4002 has four lines: name, street, a third that is dropped,
        // and "2000 Maribor" split into code and place. 4003 has three lines, which leave code and
        // place empty. 4004 has a POSTA_NE instruction and no block at all. Person 10, with DZ
        // 'D', gets SI before the tax number and a P at the end of record 01; person 11, with 'N',
        // gets the bare number and an F.
        const char* const rows[] = {
            "INSERT INTO OSB (SFOSB, IME, NZV, NSL, PST, MST, DVS, DZ, SFDRZ) VALUES (10, 'Ana', 'Novak', ' Trubarjeva "
            "3 ', '1000', 'Ljubljana', '12345678', 'D', 'SI')",
            "INSERT INTO OSB (SFOSB, IME, NZV, NSL, PST, MST, DVS, DZ, SFDRZ) VALUES (11, 'Marko', 'Kovač', 'Glavni "
            "trg 7', '2000', 'Maribor', '23456789', 'N', 'SI')",
            "INSERT INTO OSB (SFOSB, IME, NZV) VALUES (12, 'Borut', 'Borzni')",
            "INSERT INTO BRK (SFBRK, SFOSB) VALUES ('B1', 12)",
            "INSERT INTO DJV (SFDJV, NZV) VALUES ('U', 'Upravljanje premoženja')",
            "INSERT INTO DJV (SFDJV, NZV) VALUES ('B', 'Borzno posredovanje')",
            "INSERT INTO TRG (SFTRG, NZV) VALUES (1, 'Ljubljanska borza')",
            "INSERT INTO VLT (SFVLT, KRT) VALUES (978, 'EUR')",
            "INSERT INTO SFVP (SFVP, KRT, SFVLTNMN) VALUES (55, 'KRKG', 978)",
            "INSERT INTO SIF (SSF, SIF, NZV) VALUES ('NRC', 'N', 'Nakup')",
            "INSERT INTO SIF (SSF, SIF, NZV) VALUES ('NRCTCJ', 'L', 'Limitirana')",
            "INSERT INTO SIF (SSF, SIF, NZV) VALUES ('NRCTCJ', 'T', 'Tržna')",
            "INSERT INTO SIF (SSF, SIF, NZV) VALUES ('NRCPGJ', 'X', 'Brez pogojev')",
            "INSERT INTO SIF (SSF, SIF, NZV) VALUES ('NRCTRM', 'D', 'Dnevno')",
            "INSERT INTO SIF (SSF, SIF, NZV) VALUES ('PRO', '1', 'Prodajni kanal')",
            "INSERT INTO SIF (SSF, SIF, NZV) VALUES ('PRI', '2', 'Prioriteta')",
            "INSERT INTO SIF (SSF, SIF, NZV) VALUES ('PIR', '3', 'Najboljša izvedba')",
            "INSERT INTO POG (IDPOG, SFOSB, SFDJV, KRTKDD, TXTNSL) VALUES (4001, 10, 'U', ' KDD4001 ', '')",
            "INSERT INTO POG (IDPOG, SFOSB, SFDJV, KRTKDD, TXTNSL) VALUES (4002, 11, 'B', 'KDD4002', 'Marko "
            "Kovač\r\nGlavni trg 7\r\nposlovalnica\r\n2000 Maribor')",
            "INSERT INTO POG (IDPOG, SFOSB, SFDJV, KRTKDD, TXTNSL) VALUES (4003, 11, 'U', 'KDD4003', ' Podjetje "
            "d.o.o.\nCesta 1\n3000 Celje')",
            "INSERT INTO POG (IDPOG, SFOSB, SFDJV, KRTKDD) VALUES (4004, 10, 'U', 'KDD4004')",
            "INSERT INTO RPT_POG (IDRPTPOG, IDREPORT, IDPOG, NAVODILO, AKT) VALUES (1, 2, 4004, 'POSTA_NE', 'D')",
            // three of 4001; a limit order in a currency (status P) and one in % executed (O, a memo with a line break)
            "INSERT INTO NRC (IDNRC, IDPOG, STNRC, DOGNRC, SPR, SFTRG, SFNRC, LOT, SFVP, SFNRCTCJ, SFGLVENT, GLVTCJ, "
            "SFNRCPGJ, LOTMIN, SFNRCTRM, ROK, SFBRK, "
            "SFPRO, SFPRI, BESTEXEC, LOTZPR) VALUES (1, 4001, 'N-1', 'P', '2024-03-05 10:11:12', 1, 'N', 1234.5, 55, "
            "'L', 'EUR', 12.5, 'X', 10, 'D', "
            "'2024-03-31', 'B1', '1', '2', '3', 5)",
            "INSERT INTO NRC (IDNRC, IDPOG, STNRC, DOGNRC, SFSNR, SPR, STN, LOT, SFVP, SFNRCTCJ, SFGLVENT, GLVTCJ, "
            "NVD) VALUES "
            "(2, 4001, 'N-2', 'O', 'K', '2024-03-06 08:30:00', '2024-03-06 09:00:00', 100, 55, 'L', '%', 101.25, "
            "'Izvršeno na borzi\r\nv celoti')",
            "INSERT INTO NRC (IDNRC, IDPOG, STNRC, DOGNRC, SFSNR, SPR, STN, SFNRC, LOT, SFVP, SFNRCTCJ, LOTZPR) VALUES "
            "(3, 4001, 'N-3', 'O', 'C', '2024-03-07 11:00:00', '2024-03-07 12:00:00', 'N', 50, 55, 'T', 0)",
            // 4002 splits 4001; a kind other than O (status S)
            "INSERT INTO NRC (IDNRC, IDPOG, STNRC, DOGNRC, SPR, SFTRG, SFNRC, LOT, SFVP) VALUES (4, 4002, 'N-4', 'S', "
            "'2024-03-08 10:00:00', 1, 'N', 7, 55)",
            "INSERT INTO NRC (IDNRC, IDPOG, STNRC, DOGNRC, SFSNR, SPR, STN, LOT, SFVP) VALUES (5, 4001, 'N-5', 'O', "
            "'s', '2024-03-09 10:00:00', '2024-03-09 11:00:00', 1, 55)",
            // no paper mail for 4004; the last, an O in another state (status S)
            "INSERT INTO NRC (IDNRC, IDPOG, STNRC, DOGNRC, SPR, LOT, SFVP) VALUES (6, 4004, 'N-6', 'P', '2024-03-09 "
            "12:00:00', 3, 55)",
            "INSERT INTO NRC (IDNRC, IDPOG, STNRC, DOGNRC, SFSNR, SPR, STN, LOT, SFVP) VALUES (7, 4003, 'N-7', 'O', "
            "'X', '2024-03-10 10:00:00', '2024-03-10 12:30:45', 2, 55)",
            "INSERT INTO RPT_OBDELAVE (IDREPORT, OPIS, RPT_FILE, SQL_FILE, GENRPT, SAVEPDF, VRSTA) VALUES (2, "
            "'Potrdilo o naročilu', 'P.rpt', 'P.sql', 'N', 'D', 'POTRDILO')",
            "INSERT INTO RPT_SQL (IDREPORT, SQL_QUERY) VALUES (2, 'SELECT n.IDPOG, p.SFOSB, p.TXTNSL, p.KRTKDD, n.SPR "
            "AS DAN, n.STNRC, n.DOGNRC, n.SPR, n.STN, "
            "n.SFTRG, n.SFNRC, n.LOT, n.SFVP, n.SFNRCTCJ, n.SFGLVENT, n.GLVTCJ, n.SFNRCPGJ, n.LOTMIN, n.SFNRCTRM, "
            "n.ROK, p.SFDJV, n.SFBRK, n.SFPRO, "
            "n.SFPRI, n.BESTEXEC, n.LOTZPR, n.SFSNR, n.NVD FROM NRC n JOIN POG p ON p.IDPOG = n.IDPOG ORDER BY "
            "n.IDNRC')",
        };
        // The statements hold č, š and ž as UTF-8 bytes, so they must be decoded as such.
        for (const char* sql : rows)
            module().exec(QString::fromUtf8(sql));
        // The two names end up in every 04 record. The file is written in the ANSI code page,
        // which the expected bytes also use, so that Žnidaršič comes through unharmed.
        module().folder.writeFile(
            QStringLiteral("AutoPrint.ini"),
            TextCodec::toAnsi(QStringLiteral("[XEROX]\r\nPodpisnik1=Janez Žnidaršič\r\nPodpisnik2=Mojca Kranjc\r\n")));
        // Started last, when the rows and the ini file are already in place.
        module().start();
    }
    // Only inserts. To change a setting that is already there a test has to use an UPDATE, as one
    // below does.
    void setting(const QString& name, const QString& value) {
        module().exec(QStringLiteral("INSERT INTO RPT_SETTINGS (COMPUTER, NAME, VALUE) VALUES ('%1', '%2', '%3')")
                          .arg(D->ComputerName, name, value));
    }
    // Settings are read here, so those a test needs must be written before the call. The order
    // inside matters as well: the options of report 2 and the day have to be set before Gather()
    // fills the work list. The day, 10 March 2024, is also the one that appears in the file's
    // name.
    std::unique_ptr<TAutoPrintJob> gathered() {
        auto job = std::make_unique<TAutoPrintJob>(D->DB);
        job->LoadSettings(D->ComputerName);
        job->ApplyReportOptions(2);
        job->Dan = QDate(2024, 3, 10);
        job->Gather();
        return job;
    }
};

// What the rules of the records give for the fixture, line by line.
const QString kExpected = QStringLiteral(
    "01;Ana Novak;Trubarjeva 3;1000;Ljubljana;KDD4001;KDD4001;SI12345678;Ljubljana;05.03.2024;01;P;\r\n"
    "02;N-1/2024;05.03.2024 10:11:12;Ljubljanska borza;P;\r\n"
    "03;Nakup;1.234,5 lotov KRKG;Limitirana;12,500 EUR;Brez pogojev;10;Dnevno;31.03.2024;U Upravljanje "
    "premoženja;05.03.2024 10:11:12;"
    "Borut Borzni l.r.;Prodajni kanal;Prioriteta;Najboljša izvedba;Transakcije smo sklepali skladno s prejetimi "
    "naročili.;;;\r\n"
    "02;N-2/2024;06.03.2024 09:00:00;;O;\r\n"
    "03;;100 lotov KRKG;Limitirana;101,250 %;;;;;U Upravljanje premoženja;06.03.2024 08:30:00;;;;;;Izvršeno na borziv "
    "celoti;06.03.2024 09:00:00;\r\n"
    "02;N-3/2024;07.03.2024 12:00:00;;C;\r\n"
    "03;Nakup;50 lotov KRKG;Tržna;;;;;;U Upravljanje premoženja;07.03.2024 11:00:00;;;;;;;;\r\n"
    "04;Janez Žnidaršič;Direktor sektorja;Mojca Kranjc;Vodja oddelka;\r\n"
    "01;Marko Kovač;Glavni trg 7;2000;Maribor;KDD4002;KDD4002;23456789;Ljubljana;08.03.2024;01;F;\r\n"
    "02;N-4/2024;08.03.2024 10:00:00;Ljubljanska borza;S;\r\n"
    "03;Nakup;7 lotov KRKG;;;;;;;B Borzno posredovanje;08.03.2024 10:00:00;;;;;;;;\r\n"
    "04;Janez Žnidaršič;Direktor sektorja;Mojca Kranjc;Vodja oddelka;\r\n"
    "01;Ana Novak;Trubarjeva 3;1000;Ljubljana;KDD4001;KDD4001;SI12345678;Ljubljana;09.03.2024;01;P;\r\n"
    "02;N-5/2024;09.03.2024 11:00:00;;D;\r\n"
    "03;;1 lotov KRKG;;;;;;;U Upravljanje premoženja;09.03.2024 10:00:00;;;;;;;;\r\n"
    "04;Janez Žnidaršič;Direktor sektorja;Mojca Kranjc;Vodja oddelka;\r\n"
    "01;Podjetje d.o.o.;Cesta 1;;;KDD4003;KDD4003;23456789;Ljubljana;10.03.2024;01;F;\r\n"
    "02;N-7/2024;10.03.2024 12:30:45;;S;\r\n"
    "03;;2 lotov KRKG;;;;;;;U Upravljanje premoženja;10.03.2024 10:00:00;;;;;;;;\r\n"
    "04;Janez Žnidaršič;Direktor sektorja;Mojca Kranjc;Vodja oddelka;\r\n");

TEST_P(XeroxExportTest, ARunWritesTheFileOfItsDayByteForByte) {
    // The three settings work together: the first switches external printing on, the second names
    // the system, the third is the pattern of the path.
    setting(QStringLiteral("zunanjetiskanje"), QStringLiteral("D"));
    setting(QStringLiteral("vrstatiskanja"), QStringLiteral("XEROX"));
    // The pattern is filled from the job's day, so %YYYY%, %MM% and %D% give 2024, 03 and 10.
    setting(QStringLiteral("datotekatiskanja"),
            module().folder.filePath(QStringLiteral("Xerox/potrdila_%YYYY%%MM%%D%.txt")));
    auto job = gathered();
    // All seven orders are gathered, the one of 4004 included. It is left out only when the file
    // is written.
    ASSERT_EQ(job->WorkList()->recordCount(), 7);
    TAutoPrintPipeline run(*job);
    run.Run([] { return std::optional<QString>(QStringLiteral("Papir")); });
    EXPECT_EQ(run.Generated, 0) << "GENRPT N: nothing generated, the file all the same";
    const QByteArray written = module().folder.readFile(QStringLiteral("Xerox/potrdila_20240310.txt"));
    // Some values to follow when this fails: LOT 1234.5 becomes "1.234,5 lotov KRKG" and the price
    // 12.5 becomes "12,500 EUR". Record 02 shows the time in STN for an order of kind O and the
    // one in SPR otherwise, so N-2 has 09:00:00 there and 08:30:00 in its 03. SFSNR 's' comes out
    // as D and 'X' as S. The line break in the memo of N-2 is removed with nothing put in its
    // place. Contract 4001 gets two blocks, because 4002 stands between N-3 and N-5.
    EXPECT_EQ(written, TextCodec::toAnsi(kExpected));
    // The log names the complete path, with the date filled in.
    EXPECT_TRUE(
        job->Messages().join(u'\n').contains(QStringLiteral("Uspešno generirana datoteka: ") +
                                             module().folder.filePath(QStringLiteral("Xerox/potrdila_20240310.txt"))));
}

TEST_P(XeroxExportTest, WithoutAFileNameARunStopsAndAnUnattendedOneTellsItsCallerAndAsksNobody) {
    setting(QStringLiteral("zunanjetiskanje"), QStringLiteral("D"));
    setting(QStringLiteral("vrstatiskanja"), QStringLiteral("XEROX"));
    auto job = gathered();
    // Called directly, the export raises the same error in both modes. The modes differ only in
    // what the whole run does with it, which is checked next.
    for (const bool unattended : {false, true}) {
        job->AutomaticMode = unattended;
        try {
            TXeroxExport(*job).WriteExternalPrintFile();
            ADD_FAILURE() << "a run without a file name must stop";
        } catch (const EKymError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Datoteka za zunanji izvoz Xerox ne obstaja."));
        }
    }
    // Unattended, the run's rows stay done and the exit code says the file is missing.
    TAutoPrintPipeline run(*job);
    run.Run([] { return std::optional<QString>(QStringLiteral("Papir")); });
    // 1 tells the caller that something must be put right first, here the missing file name. A
    // repeat alone would end the same way.
    EXPECT_EQ(run.ExitCode(), 1);
    EXPECT_TRUE(job->Messages().join(u'\n').contains(QStringLiteral("Datoteka za zunanji izvoz Xerox ne obstaja.")));

    // A file that cannot be written (its folder is a file here; a full disk, a read-only
    // folder alike) is what a retry mends: exit code 2.
    module().folder.writeFile(QStringLiteral("ni_mapa"), "x");
    setting(QStringLiteral("datotekatiskanja"), module().folder.filePath(QStringLiteral("ni_mapa/tisk.txt")));
    // A new job, because the path was added after the first one had read its settings.
    auto blocked = gathered();
    blocked->AutomaticMode = true;
    TAutoPrintPipeline retry(*blocked);
    retry.Run([] { return std::optional<QString>(QStringLiteral("Papir")); });
    EXPECT_EQ(retry.ExitCode(), 2) << blocked->Messages().join(u'\n').toStdString();
    EXPECT_TRUE(blocked->Messages().join(u'\n').contains(QStringLiteral("ni mogoče zapisati")));

    // Empties the existing row; setting() would try to add a second one.
    module().exec(QStringLiteral("UPDATE RPT_SETTINGS SET VALUE = '' WHERE NAME = 'vrstatiskanja'"));
    auto other = gathered();
    // The path that cannot be written is still set, so any attempt to create the file would raise
    // an error. A plain false shows that none was made.
    EXPECT_FALSE(TXeroxExport(*other).WriteExternalPrintFile())
        << "no external system named: nothing, and nothing said";
    EXPECT_TRUE(other->Messages().isEmpty());
}

// The day's name is already taken when the export starts, and only two of the seven rows are
// handed over. The new file must take another name and hold those two blocks alone.
TEST_P(XeroxExportTest, TheDaysEarlierFileIsNeverReplacedAndACancelledRunWritesOnlyItsRows) {
    setting(QStringLiteral("zunanjetiskanje"), QStringLiteral("D"));
    setting(QStringLiteral("vrstatiskanja"), QStringLiteral("XEROX"));
    setting(QStringLiteral("datotekatiskanja"),
            module().folder.filePath(QStringLiteral("Xerox/potrdila_%YYYY%%MM%%DD%.txt")));
    // Lies exactly where the pattern leads for 10 March 2024.
    const QString earlier =
        module().folder.writeFile(QStringLiteral("Xerox/potrdila_20240310.txt"), "prejsnja datoteka\r\n");
    auto job = gathered();
    // The rows of 4002 and 4003 only (a run cancelled after them): their blocks alone.
    ASSERT_TRUE(TXeroxExport(*job).WriteExternalPrintFile(QList<int>{3, 6}));
    EXPECT_EQ(module().folder.readFile(QStringLiteral("Xerox/potrdila_20240310.txt")),
              QByteArray("prejsnja datoteka\r\n"));
    // The next free name gets _2 before the extension.
    const QString written =
        TextCodec::fromAnsi(module().folder.readFile(QStringLiteral("Xerox/potrdila_20240310_2.txt")));
    // The file ends with a line break, so the empty piece after the last one has to be skipped for
    // the count to be right.
    const QStringList lines = written.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // Two contracts with one order each: 2 blocks of 4 records (01, 02, 03, 04) make 8 lines.
    ASSERT_EQ(lines.size(), 8) << written.toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("01;Marko Kovač;")) &&
                lines[4].startsWith(QStringLiteral("01;Podjetje d.o.o.;")));
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("04;")) && lines[7].startsWith(QStringLiteral("04;")));
    EXPECT_TRUE(job->Messages().join(u'\n').contains(earlier)) << "the log says the earlier file stays";
}

// Each export here gets a new job, so which rows have been handed over cannot be remembered in
// memory. It has to be found in what the earlier export recorded.
TEST_P(XeroxExportTest, EachRowGoesToThePrintHouseOnceWhileTheClerksExportWritesTheWholeDay) {
    setting(QStringLiteral("zunanjetiskanje"), QStringLiteral("D"));
    setting(QStringLiteral("vrstatiskanja"), QStringLiteral("XEROX"));
    setting(QStringLiteral("datotekatiskanja"),
            module().folder.filePath(QStringLiteral("Xerox/potrdila_%YYYY%%MM%%DD%.txt")));
    // Reads a file from the export folder as text, so it can be searched and joined.
    const auto written = [this](const char* name) {
        return TextCodec::fromAnsi(module().folder.readFile(QStringLiteral("Xerox/") + QLatin1StringView(name)));
    };
    // A cancelled run hands over its rows (4002 and 4003); the next run the rest alone.
    ASSERT_TRUE(TXeroxExport(*gathered()).WriteExternalPrintFile(QList<int>{3, 6}));
    // No list of rows means the whole work list, from which those already handed over are left
    // out. What remains are the orders of 4001.
    ASSERT_TRUE(TXeroxExport(*gathered()).WriteExternalPrintFile());
    const QString rest = written("potrdila_20240310_2.txt");
    EXPECT_TRUE(rest.contains(QStringLiteral("01;Ana Novak;")) && !rest.contains(QStringLiteral("Marko Kovač")) &&
                !rest.contains(QStringLiteral("Podjetje d.o.o.")))
        << rest.toStdString();
    // Both files are joined and each order is counted over the whole, so a row missing from both
    // and a row present in both are caught alike. N-6 is not in the list because its contract gets
    // no paper mail.
    const QString both = written("potrdila_20240310.txt") + rest;
    for (const QString& order : {QStringLiteral("02;N-1/"), QStringLiteral("02;N-2/"), QStringLiteral("02;N-3/"),
                                 QStringLiteral("02;N-4/"), QStringLiteral("02;N-5/"), QStringLiteral("02;N-7/")})
        EXPECT_EQ(both.count(order), 1) << "every row once in all: " << order.toStdString();

    // A rerun of the day hands over nothing: no file.
    auto rerun = gathered();
    // With nothing left the answer is false and no empty file is made; _3 is the name it would
    // have had. The log still says why, unlike the case where no external system is named.
    EXPECT_FALSE(TXeroxExport(*rerun).WriteExternalPrintFile());
    EXPECT_FALSE(QFile::exists(module().folder.filePath(QStringLiteral("Xerox/potrdila_20240310_3.txt"))));
    EXPECT_TRUE(rerun->Messages().join(u'\n').contains(QStringLiteral("že predane")));

    // The clerk's own export still writes the whole day where asked.
    const QString chosen = module().folder.filePath(QStringLiteral("Xerox/na_zahtevo.txt"));
    // The clerk's export neither skips the rows handed over nor uses the pattern: the same job
    // that has just written nothing gives all the blocks, in the file named here.
    ASSERT_TRUE(TXeroxExport(*rerun).BuildXeroxFile(chosen));
    EXPECT_EQ(written("na_zahtevo.txt"), kExpected);
}

// The clerk makes the file from the work list's pop-up and names it.
TEST_P(XeroxExportTest, ThePopUpCommandSavesTheFileWhereTheClerkSays) {
    // For the clerk's command this setting is only the name the dialog proposes. The other two
    // settings of external printing are left out, and the command must be enabled without them.
    setting(QStringLiteral("datotekatiskanja"), module().folder.filePath(QStringLiteral("predlog.txt")));
    TFAutoPrinting window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The report has to be chosen before the button gathers its rows, and the command needs a
    // filled work list.
    window.Idreport->SelectByKey(QStringLiteral("2"));
    QTest::mouseClick(window.bGetData, Qt::LeftButton);
    ASSERT_EQ(window.Job.WorkList()->recordCount(), 7);
    // Given without an extension, to see that the saving adds one.
    const QString chosen = module().folder.filePath(QStringLiteral("izvoz/za_tiskarno"));
    QString proposed;
    // Prepared before the command is given: the dialog is modal, so the click that opens it does
    // not return until the dialog is closed, and only this handler can act in the meantime.
    WhenModal<QFileDialog> save([&](QFileDialog& dialog) {
        // Read before the name is overwritten, as it is checked after the dialog has gone.
        proposed = dialog.selectedFiles().value(0);
        // fileNameEdit is the object name of the input field in Qt's own file dialog; a native
        // dialog of the system would have no such child.
        auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        // The folder is created first, so that the dialog can accept a file name inside it.
        QDir().mkpath(QFileInfo(chosen).absolutePath());
        name->setText(chosen);
        QTest::keyClick(name, Qt::Key_Return);
    });
    QWidget* viewport = window.DBGrid1->viewport();
    const QPoint at = window.DBGrid1->visualRect(window.DBGrid1->model()->index(0, 0)).center();
    // A simulated right click does not bring a context menu event with it, so the event is built
    // and sent by hand, with the position both in the viewport and on the screen.
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
    QApplication::sendEvent(viewport, &menuEvent);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.PopupMenu1));
    QAction* command = nullptr;
    // The command is looked up by its text, so its place in the menu may change. If the text is
    // not found the pointer stays null and the ASSERT below stops the test.
    for (QAction* action : window.PopupMenu1->actions())
        if (action->text() == QStringLiteral("Generiraj Xerox izvozno datoteko"))
            command = action;
    ASSERT_TRUE(command && command->isEnabled());
    // Clicks the entry itself instead of triggering the action. The file dialog opens and closes
    // within this call, so the checks after it already see the result.
    QTest::mouseClick(window.PopupMenu1, Qt::LeftButton, {}, window.PopupMenu1->actionGeometry(command).center());
    EXPECT_EQ(proposed, module().folder.filePath(QStringLiteral("predlog.txt")));
    // The name given ended in za_tiskarno, and the file is found with .TXT added. Its bytes are
    // the same as those a run writes.
    EXPECT_EQ(module().folder.readFile(QStringLiteral("izvoz/za_tiskarno.TXT")), TextCodec::toAnsi(kExpected));
}

// Instantiates the suite, so each export test runs once for each data module and both must give
// the same bytes.
CRPRINT_ON_BOTH_DATA_MODULES(XeroxExportTest);

}  // namespace
