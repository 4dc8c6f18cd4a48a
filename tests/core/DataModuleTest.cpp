/*
 * Starts a TD on a temporary program folder and a SQLite database, and checks what start-up reads,
 * writes, shows and refuses. The fixture supplies the folder, the database and the scripted
 * dialogs; a test first writes ini files or rows and then constructs TD, because most settings are
 * taken in during construction. Results are read from the public fields of TD, from the files left
 * in the folder and from the dialogs recorded. Failed starts differ: a bad trace level leaves an
 * unopened module behind, while bad usage or a missing database throws ProgramExit.
 */
#include "core/Data.h"
#include "core/LogRoutines.h"
#include "platform/Errors.h"
#include "platform/IniFile.h"
#include "uikit/ACComboBox.h"

#include "QtPrinters.h"
#include "ScriptedDialogPresenter.h"
#include "TempProgramFolder.h"
#include "TestDatabases.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// A program folder, its demo-like database and the scripted dialogs.
class DataModule : public ::testing::Test {
protected:
    // Declared first, so the folder exists before the database and the dialogs and is removed
    // after them.
    TempProgramFolder folder;
    TestDatabase database{TestServer::Sqlite, QStringLiteral("fixture")};
    ScriptedDialogPresenter dialogs;

    // Tests change this list by position: index 1 is the program's user, the last entry is the
    // database server. The password is a distinctive word, so the tests can search logs and texts
    // for it.
    QStringList arguments(const QString& password = QStringLiteral("skrivno")) const {
        return {QStringLiteral("/LOG"), QStringLiteral("ana"),      QStringLiteral("lbuser"), password,
                QStringLiteral("/PRG"), QStringLiteral("POROCILA"), QStringLiteral("/CR"),    QStringLiteral("SQLITE"),
                database.serverName()};
    }
    QString fileText(const QString& name) const { return QString::fromUtf8(folder.readFile(name)); }
    // Runs on the fixture's own connection, so rows can be put in before a TD exists.
    void exec(const QString& sql) { database.db().execute(sql); }
};

TEST_F(DataModule, StartsOnTheDatabaseAndTracesAtLevelOne) {
    folder.writeFile(QStringLiteral("CrConf.ini"), "[CRPRINT]\nLOG=1\n");
    TD data(arguments());
    // D points to the living module; see the usage test below for its value after a failed start.
    EXPECT_EQ(D, &data);
    EXPECT_TRUE(data.DB.isOpen());
    EXPECT_FALSE(data.terminateRequested());
    EXPECT_EQ(data.User, QStringLiteral("ana"));
    EXPECT_EQ(data.DbUser, QStringLiteral("lbuser"));
    EXPECT_EQ(data.ProgramIdent, QStringLiteral("POROCILA"));
    EXPECT_EQ(data.CrystalVersion, QStringLiteral("8.5"));
    EXPECT_EQ(data.ReportDir, folder.path() + QStringLiteral("Report/"));
    EXPECT_EQ(data.IniFileName, folder.path() + QStringLiteral("Tolvix.ini"));
    EXPECT_EQ(data.DialectName(), QStringLiteral("SQLITE"));
    EXPECT_FALSE(data.FileVersion.isEmpty());
    // The markers are the steps of start-up in order. A step that is skipped, moved or added
    // changes this text, and the spelling, "0b3" included, is part of it.
    EXPECT_EQ(fileText(QStringLiteral("Crprint.log")),
              QStringLiteral("d1\nd2\nd3\nd4\nob1\nob2\n0b3\nob3a\nob4\nob5\n"));
    EXPECT_TRUE(dialogs.shown.isEmpty());
    EXPECT_FALSE(data.CommandLine.contains(QStringLiteral("skrivno")));
}

TEST_F(DataModule, WritesNoTraceAtLevelZeroAndShowsStartupMessagesWhenAsked) {
    folder.writeFile(QStringLiteral("CrConf.ini"), "[CRPRINT]\nSPOROCILA=1\n");
    TD data(arguments());
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("Crprint.log"))));
    // The messages nest: creation begins, the database is opened and done, creation ends. That is
    // why the list reads the same from both ends.
    EXPECT_EQ(dialogs.texts(), (QStringList{QStringLiteral("Data.Create"), QStringLiteral("Data.Odpribazo"),
                                            QStringLiteral("Data.Odpribazo"), QStringLiteral("Data.Create")}));
}

TEST_F(DataModule, ANonNumericTraceLevelAbandonsTheStartup) {
    folder.writeFile(QStringLiteral("CrConf.ini"), "[CRPRINT]\nLOG=veliko\n");
    // The constructor returns normally here. Nothing is thrown, so only the closed database and
    // the empty user tell that start-up was given up.
    TD data(arguments());
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("'veliko' is not a valid integer value")});
    EXPECT_FALSE(data.DB.isOpen());
    EXPECT_TRUE(data.User.isEmpty()) << "the command line was never read";
}

TEST_F(DataModule, ForcedServerReplacesServerAndDatabaseAtTheEnd) {
    // The /test argument below makes the module read this file. Without it the settings come from
    // Tolvix.ini.
    folder.writeFile(QStringLiteral("Tolvix85test.ini"),
                     "[FORCESERVER]\nCUSTOMSERVER=YES\nSERVERNAME=REPSRV\nDATABASENAME=REPDB\n[EMAIL]\nLOG=D\n");
    TD data(arguments() << QStringLiteral("/test"));
    EXPECT_TRUE(data.DB.isOpen()) << "the connection was opened before the override";
    EXPECT_EQ(data.ServerName, QStringLiteral("REPSRV"));
    EXPECT_EQ(data.DbName, QStringLiteral("REPDB"));
    EXPECT_TRUE(data.MailLog);
}

TEST_F(DataModule, BrokenUsageEndsWithCodeZeroAndLogsTheMaskedCommandLine) {
    QStringList broken = arguments();
    // The server is the last argument, so the message ends with an empty SERVERNAME and DATABASE
    // while the driver is still known.
    broken.removeLast();  // no server
    try {
        TD data(broken);
        FAIL() << "expected ProgramExit";
    } catch (const ProgramExit& exit) {
        EXPECT_EQ(exit.code, 0);
    }
    // The constructor threw, so no module exists and D must not be left pointing to it.
    EXPECT_EQ(D, nullptr);
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].caption, QStringLiteral("Napaka"));
    EXPECT_TRUE(dialogs.shown[0].text.endsWith(QStringLiteral("\rDRIVER=SQLITE\rSERVERNAME=\rDATABASE=")));
    const QString log = fileText(QStringLiteral("Log/Tolvix.log"));
    // The password is replaced by six asterisks, and the words around it stay readable.
    EXPECT_TRUE(log.contains(QStringLiteral("/LOG ana lbuser ****** /PRG POROCILA /CR SQLITE"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("skrivno")));
}

TEST_F(DataModule, ADatabaseThatCannotBeOpenedIsLoggedShownAndEndsTheProgram) {
    folder.writeFile(QStringLiteral("CrConf.ini"), "[CRPRINT]\nLOG=1\n");
    QStringList wrong = arguments();
    // A path in the temporary folder where no file was ever written.
    wrong.last() = folder.filePath(QStringLiteral("nima.db"));
    try {
        TD data(wrong);
        FAIL() << "expected ProgramExit";
    } catch (const ProgramExit& exit) {
        EXPECT_EQ(exit.code, 0);
    }
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_TRUE(dialogs.shown[0].text.startsWith(QStringLiteral("Napaka pri odpiranju podatkovne povezave: \r\r\r")));
    EXPECT_TRUE(dialogs.shown[0].text.contains(QStringLiteral("nima.db")));
    const QString errors = fileText(QStringLiteral("Crerror.log"));
    EXPECT_TRUE(errors.contains(QStringLiteral(" : Datoteka baze ne obstaja: "))) << errors.toStdString();
    const QString trace = fileText(QStringLiteral("Crprint.log"));
    EXPECT_TRUE(trace.contains(QStringLiteral("uporabnika lbuser zgeslom ****** niuspelaprijava")));
    EXPECT_FALSE(trace.contains(QStringLiteral("skrivno")));
    // SQLite by default creates a missing database file when it opens it. A mistyped path must
    // give an error and not a new, empty database.
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("nima.db"))));
}

TEST_F(DataModule, ReadsTheUserRightsAndTheOneRunRestriction) {
    // The full name is found through the number: user ana has SFOSB 10, and person 10 is Ana
    // Novak.
    exec(QStringLiteral("INSERT INTO OSB (SFOSB, IME, NZV) VALUES (10, 'Ana', 'Novak')"));
    exec(QStringLiteral("INSERT INTO USR (USR, SFOSB, SFORG) VALUES ('ana', 10, 1)"));
    // Report 7 is denied to the user directly and again through group 3, report 8 through the
    // group alone. The merged list must name 7 once, giving 7 and 8.
    exec(QStringLiteral("INSERT INTO RGTUSRDATA (IDDATA, SFRGT, USR) VALUES ('7', '220', 'ana')"));
    exec(QStringLiteral("INSERT INTO GRPUSR (IDGRP, USR) VALUES (3, 'ana')"));
    exec(QStringLiteral("INSERT INTO RGTGRPDATA (IDDATA, SFRGT, IDGRP) VALUES ('8', '220', 3)"));
    exec(QStringLiteral("INSERT INTO RGTGRPDATA (IDDATA, SFRGT, IDGRP) VALUES ('7', '220', 3)"));
    // An id counts when it stands between two semicolons. In "5;;9;" the text ";9;" is found,
    // ";5;" is not because nothing precedes the 5, and ";19;" doesn't occur at all.
    folder.writeFile(QStringLiteral("Report.ini"), "[REPORT]\nNOT_ALLOWED=5;;9;\n");
    TD data(arguments());
    EXPECT_EQ(data.UserFullName, QStringLiteral("Ana Novak"));
    EXPECT_EQ(data.DeniedReports, (QStringList{QStringLiteral("7"), QStringLiteral("8")}));
    EXPECT_FALSE(data.ReportAllowed(QStringLiteral("9")));
    EXPECT_TRUE(data.ReportAllowed(QStringLiteral("5"))) << "no semicolon before it";
    EXPECT_TRUE(data.ReportAllowed(QStringLiteral("19")));
    EXPECT_FALSE(data.ReportAllowed(QStringLiteral("8")));
    // The restriction holds for one run: start-up empties the value but keeps the key. Reading it
    // back therefore gives an empty text and not the default "x".
    EXPECT_TRUE(IniFile(folder.filePath(QStringLiteral("Report.ini")))
                    .valueExists(QStringLiteral("REPORT"), QStringLiteral("NOT_ALLOWED")));
    EXPECT_EQ(ReadIniString(folder.filePath(QStringLiteral("Report.ini")), QStringLiteral("REPORT"),
                            QStringLiteral("NOT_ALLOWED"), QStringLiteral("x")),
              QString());
}

TEST_F(DataModule, ASingleQuoteInTheUserNameCannotChangeTheQuery) {
    QStringList quoted = arguments();
    // Pasted into the statement as it is, this name would make the condition true for ana's row
    // and yield "Ana Novak". An empty full name shows that the text was compared as one value.
    quoted[1] = QStringLiteral("x' OR '1'='1");
    exec(QStringLiteral("INSERT INTO OSB (SFOSB, IME, NZV) VALUES (10, 'Ana', 'Novak')"));
    exec(QStringLiteral("INSERT INTO USR (USR, SFOSB) VALUES ('ana', 10)"));
    TD data(quoted);
    EXPECT_TRUE(data.UserFullName.isEmpty());
}

TEST_F(DataModule, LoadsTheSequenceMapWithUpperCasedNames) {
    exec(QStringLiteral("INSERT INTO KYMSEQ (IDNAME, SEQNAME) VALUES ('IdRptHst', 'RPTHST_SEQ')"));
    // The id name is turned to upper case on loading, so look-ups in SequenceMap have to use upper
    // case. The sequence name is kept as stored.
    exec(QStringLiteral("INSERT INTO KYMSEQ (IDNAME, SEQNAME) VALUES ('idact', 'ACT_IDACT_SEQ')"));
    TD data(arguments());
    EXPECT_EQ(data.SequenceMap.value(QStringLiteral("IDRPTHST")), QStringLiteral("RPTHST_SEQ"));
    EXPECT_EQ(data.SequenceMap.value(QStringLiteral("IDACT")), QStringLiteral("ACT_IDACT_SEQ"));
}

TEST_F(DataModule, WritesConnectionInfoWithoutThePassword) {
    TD data(arguments());
    data.WriteConnectionInfo();
    const QString info = fileText(QStringLiteral("Bde.txt"));
    EXPECT_TRUE(info.contains(QStringLiteral("USER NAME=lbuser")));
    EXPECT_TRUE(info.contains(QStringLiteral("/LOG ana lbuser ******")));
    EXPECT_FALSE(info.contains(QStringLiteral("skrivno")));
}

TEST_F(DataModule, PreparesTheSignatoryPicturesOfAnOrganisationalUnit) {
    TD data(arguments());
    folder.writeFile(QStringLiteral("Report/PodpisnikL_3.bmp"), "L3");
    // A picture left over from an earlier unit. Unit 3 has no right-hand picture, so this one has
    // to go, or a report would show the wrong signatory.
    folder.writeFile(QStringLiteral("Report/Podpisnik_desni.bmp"), "old");
    data.PrepareSignatoryImages(QStringLiteral("3"));
    EXPECT_EQ(folder.readFile(QStringLiteral("Report/Podpisnik_levi.bmp")), QByteArray("L3"));
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("Report/Podpisnik_desni.bmp"))));
    // Without a unit no signatory applies, and the left picture copied a moment ago is removed as
    // well.
    data.PrepareSignatoryImages(QString());
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("Report/Podpisnik_levi.bmp"))));
}

TEST_F(DataModule, UpdatesReportFilesThatAreNewerInTheInstallFolder) {
    const QString install = folder.filePath(QStringLiteral("central/install"));
    // The update folder is a sibling of the install folder and not inside it, so it has to be
    // derived from the parent of INSTALLDIR.
    const QString update = folder.filePath(QStringLiteral("central/Update"));  // beside the install folder
    QDir().mkpath(install);
    // Three cases: Nov.rpt is missing locally and gets copied, Star.rpt is newer locally and
    // stays, Zaklenjen.rpt is older locally and read-only and still gets replaced.
    folder.writeFile(QStringLiteral("central/Update/Nov.rpt"), "new");
    folder.writeFile(QStringLiteral("central/Update/Star.rpt"), "server");
    folder.writeFile(QStringLiteral("Report/Star.rpt"), "local");
    folder.writeFile(QStringLiteral("central/Update/Zaklenjen.rpt"), "server");
    const QString locked = folder.writeFile(QStringLiteral("Report/Zaklenjen.rpt"), "local");
    const QDateTime past = QDateTime::currentDateTime().addDays(-2);
    QFile serverOld(update + QStringLiteral("/Star.rpt"));
    // setFileTime works on an open file. Star.rpt on the server is set two days back, which makes
    // the local copy the newer one.
    ASSERT_TRUE(serverOld.open(QIODevice::ReadWrite));
    serverOld.setFileTime(past, QFileDevice::FileModificationTime);
    serverOld.close();
    QFile localOld(locked);
    ASSERT_TRUE(localOld.open(QIODevice::ReadWrite));
    localOld.setFileTime(past, QFileDevice::FileModificationTime);
    localOld.close();
    // Done after the time is set, because a read-only file couldn't be opened for writing above.
    QFile::setPermissions(locked, QFile::ReadOwner);
    // The stored folder ends with a backslash while the rest of the path uses slashes, so the
    // module has to accept both.
    exec(QStringLiteral("INSERT INTO INI (INSTALLDIR) VALUES ('%1\\')").arg(install));

    TD data(arguments());
    EXPECT_EQ(folder.readFile(QStringLiteral("Report/Nov.rpt")), QByteArray("new"));
    EXPECT_EQ(folder.readFile(QStringLiteral("Report/Star.rpt")), QByteArray("local")) << "the local copy is newer";
    EXPECT_EQ(folder.readFile(QStringLiteral("Report/Zaklenjen.rpt")), QByteArray("server")) << "read-only is replaced";
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

TEST_F(DataModule, DictionaryHoldsAllFieldsAndDressesColumns) {
    TD data(arguments());
    EXPECT_EQ(data.fld.count(), 686 + 2 + 4)
        << "the dictionary's fields, two columns of persons (EMAIL, DZ) and four of the order confirmations";
    EXPECT_EQ(data.fld.find(QStringLiteral("NZV"))->displayLabel, QStringLiteral("Naziv"));
    EXPECT_EQ(data.fld.find(QStringLiteral("email"))->displayLabel, QStringLiteral("E-pošta"));
    const FieldDef* cas = data.fld.find(QStringLiteral("CAS"));
    ASSERT_NE(cas, nullptr);
    EXPECT_EQ(cas->displayLabel, QStringLiteral("Čas posla"));
    EXPECT_EQ(data.fld.find(QStringLiteral("sfbrkspr"))->displayLabel, QStringLiteral("SfBrkSpr"));

    FieldDef lot{QStringLiteral("LOT"), FieldKind::Float};
    // applyDefaults comes first and dress then puts the dictionary's values over the defaults. The
    // Cen column shows the other side: with no width in the dictionary, its 8 is kept.
    lot.applyDefaults();
    data.fld.dress(lot);
    EXPECT_EQ(lot.displayLabel, QStringLiteral("St.Lotov"));
    EXPECT_EQ(lot.displayWidth, 15);
    EXPECT_EQ(lot.displayFormat, QStringLiteral("#,##0.########"));
    FieldDef cen{QStringLiteral("Cen"), FieldKind::Text, 8};
    cen.applyDefaults();
    data.fld.dress(cen);
    EXPECT_EQ(cen.displayWidth, 8) << "no width in the dictionary";
    EXPECT_TRUE(cen.displayFormat.isEmpty()) << "a text column takes no number format";

    // A site completes the dictionary with its own file.
    folder.writeFile(QStringLiteral("FieldLabels.ini"),
                     QStringLiteral("[Polja]\r\n; NAME=label|width|format\r\nSfBrkSpr=Borzni posrednik|20\r\n"
                                    "NovoPolje=Novo polje|12|#,##0.00\r\nNzv=Priimek in ime\r\n")
                         .toUtf8());
    data.fld.loadSiteLabels(folder.path());
    EXPECT_EQ(data.fld.find(QStringLiteral("SFBRKSPR"))->displayLabel, QStringLiteral("Borzni posrednik"));
    EXPECT_EQ(data.fld.find(QStringLiteral("SFBRKSPR"))->displayWidth, 20);
    EXPECT_EQ(data.fld.find(QStringLiteral("novopolje"))->displayFormat, QStringLiteral("#,##0.00"));
    EXPECT_EQ(data.fld.find(QStringLiteral("NZV"))->displayLabel, QStringLiteral("Priimek in ime"));
    EXPECT_EQ(data.fld.find(QStringLiteral("NZV"))->displayWidth, 30) << "a width left out stays";
    // Of the three entries only NovoPolje was unknown, so the count grows by one, from 692 to 693.
    EXPECT_EQ(data.fld.count(), 686 + 2 + 4 + 1);

    EXPECT_EQ(data.DeliveryModeText(QStringLiteral("EMAIL_DA")), QStringLiteral("Email - Pošlji"));
    // An unknown code gives an empty text and no error.
    EXPECT_EQ(data.DeliveryModeText(QStringLiteral("X")), QString());
    TACComboBox combo;
    // This overload also fills the combo box with the four delivery modes before it returns the
    // text.
    EXPECT_EQ(data.DeliveryModeText(&combo, QStringLiteral("POSTA_NE")), QStringLiteral("Pošta - Ne Pošlji"));
    ASSERT_EQ(combo.count(), 4);
    EXPECT_EQ(combo.itemSifra(2).Sifra, QStringLiteral("EMAIL_DA"));
}

TEST_F(DataModule, SqlLogDirComesFromLoginIni) {
    // No TD is built in this test. The folder is worked out again on each call, so the second one
    // sees the Login.ini written in between.
    EXPECT_EQ(SqlLogDir(), folder.path() + QStringLiteral("Log/"));
    folder.writeFile(QStringLiteral("Login.ini"), "[SQL_LOG]\nPATH=/tmp/sqllog\\\n");
    // The backslash at the end of PATH becomes a slash, so callers can append a file name
    // directly.
    EXPECT_EQ(SqlLogDir(), QStringLiteral("/tmp/sqllog/"));
    // With no text stored for the name the default comes back unchanged, its %s still unfilled.
    EXPECT_EQ(ConstText(QStringLiteral("ecVersionResouceExceedsBytes"),
                        QStringLiteral("Version resource exceeds %s bytes !")),
              QStringLiteral("Version resource exceeds %s bytes !"));
}

}  // namespace
