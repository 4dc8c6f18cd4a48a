/*
 * Checks how a started TD answers three questions: whether the user may edit the catalogue,
 * whether a report may be run, and whether report files are refreshed from the install folder. The
 * rights tests run against both data modules, write rows straight into the rights tables and then
 * compare the answer with the boxes recorded in dialogs. The report file tests use SQLite with a
 * folder of their own and set INSTALLDIR in INI before TD is built, because the constructor
 * already copies the files.
 */
#include "core/Data.h"

#include "QtPrinters.h"
#include "TestDataModule.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

class RightsTest : public OnBothDataModules {};

// An undefined right allows editing. Once SFRGT holds '090', a grant must reach ana through RGT or
// through a group of hers in GRPRGT. In the refused case the grant belongs to marko, and ana's
// group 4 has none.
TEST_P(RightsTest, EditingTheCatalogueNeedsRight090) {
    const QString refusal = QStringLiteral("Ni pravice za vnos (Porocila crystal vnos).");
    const struct {
        const char* name;
        QStringList rows;
        // Also decides the expected boxes: none when allowed, exactly the refusal text when not.
        bool allowed;
    } cases[] = {
        {"right undefined", {}, true},
        {"granted to the user",
         {"INSERT INTO SFRGT (SFRGT) VALUES ('090')", "INSERT INTO RGT (IDRGT, USR, SFRGT) VALUES (1, 'ana', '090')"},
         true},
        {"granted to a group",
         {"INSERT INTO SFRGT (SFRGT) VALUES ('090')", "INSERT INTO GRPUSR (IDGRP, USR) VALUES (4, 'ana')",
          "INSERT INTO GRPUSR (IDGRP, USR) VALUES (5, 'ana')", "INSERT INTO GRPRGT (SFRGT, IDGRP) VALUES ('090', 5)"},
         true},
        {"refused",
         {"INSERT INTO SFRGT (SFRGT) VALUES ('090')", "INSERT INTO RGT (IDRGT, USR, SFRGT) VALUES (1, 'marko', '090')",
          "INSERT INTO GRPUSR (IDGRP, USR) VALUES (4, 'ana')"},
         false},
    };
    TD& d = start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one database, so rows left from the case before could grant or define
        // the right.
        for (const char* table : {"SFRGT", "RGT", "GRPUSR", "GRPRGT"})
            module().exec(QStringLiteral("DELETE FROM ") + QLatin1StringView(table));
        for (const QString& sql : c.rows)
            module().exec(sql);
        module().dialogs.shown.clear();
        EXPECT_EQ(d.CanEditCatalogue(), c.allowed);
        EXPECT_EQ(module().dialogs.texts(), c.allowed ? QStringList() : QStringList{refusal});
    }
}

// A rights table that cannot be read denies the right and says why, in the box and the error log.
TEST_P(RightsTest, ARightsLookUpThatFailsDenies) {
    const QString why = QStringLiteral("Pravic za vnos ni mogoče prebrati, zato vnos ni dovoljen.\r\r");
    TD& d = start();
    module().exec(QStringLiteral("INSERT INTO SFRGT (SFRGT) VALUES ('090')"));
    // Membership in a group without a grant keeps the look-up from being settled early, so a
    // failure in any of the four tables must show.
    module().exec(QStringLiteral("INSERT INTO GRPUSR (IDGRP, USR) VALUES (5, 'ana')"));
    for (const char* table : {"SFRGT", "RGT", "GRPUSR", "GRPRGT"}) {
        SCOPED_TRACE(table);
        const QString name = QLatin1StringView(table);
        // Renaming makes the SELECT fail while the rows stay intact for the next round.
        module().exec(QStringLiteral("ALTER TABLE %1 RENAME TO %1_GONE").arg(name));
        module().dialogs.shown.clear();
        EXPECT_FALSE(d.CanEditCatalogue());
        const QStringList texts = module().dialogs.texts();
        // Stops here unless there is exactly one box, since texts[0] is read below.
        ASSERT_EQ(texts.size(), 1) << texts.join(u'|').toStdString();
        EXPECT_TRUE(texts[0].startsWith(why)) << texts[0].toStdString();
        EXPECT_GT(texts[0].size(), why.size()) << "the database's message follows";
        // What follows the fixed opening is the database's own message, and the same words must be
        // in the log.
        EXPECT_TRUE(QString::fromUtf8(module().folder.readFile(QStringLiteral("Crerror.log")))
                        .contains(texts[0].mid(why.size())));
        module().exec(QStringLiteral("ALTER TABLE %1_GONE RENAME TO %1").arg(name));
    }
}

// A list of denied reports that cannot be read denies every report.
TEST_P(RightsTest, DeniedReportsThatCannotBeReadDenyEveryReport) {
    // Renamed before start(), so the list cannot have been read successfully earlier.
    module().exec(QStringLiteral("ALTER TABLE RGTGRPDATA RENAME TO RGTGRPDATA_GONE"));
    TD& d = start();
    EXPECT_FALSE(d.ReportAllowed(QStringLiteral("5")));
    EXPECT_TRUE(module().dialogs.texts().join(u'|').contains(
        QStringLiteral("Prepovedanih poročil ni mogoče prebrati, zato nobeno poročilo ni dovoljeno.")))
        << module().dialogs.texts().join(u'|').toStdString();
    module().exec(QStringLiteral("ALTER TABLE RGTGRPDATA_GONE RENAME TO RGTGRPDATA"));
    // Loads the restored, empty table. An empty list allows report 5, while a failed read denied
    // it.
    d.LoadDeniedReports();
    EXPECT_TRUE(d.ReportAllowed(QStringLiteral("5"))) << "read again, the list allows it";
}

// An id is denied when it stands in NotAllowed with a semicolon on both sides. So ";5;" denies 5
// but not 15 or 50, and "5;15;" denies 15 but not 5, which has no semicolon before it.
TEST_P(RightsTest, OneRunRestrictionMatchesWholeIdsBetweenSemicolons) {
    const struct {
        const char* notAllowed;
        const char* id;
        bool allowed;
    } cases[] = {
        {";5;", "5", false},    {";5;", "15", true},    {";5;", "50", true}, {"5;15;", "5", true},
        {"5;15;", "15", false}, {";7;;9;", "9", false}, {"", "5", true},
    };
    TD& d = start();
    for (const auto& c : cases) {
        d.NotAllowed = QString::fromLatin1(c.notAllowed);
        EXPECT_EQ(d.ReportAllowed(QString::fromLatin1(c.id)), c.allowed) << c.notAllowed << " / " << c.id;
    }
    // DeniedReports denies by itself: NotAllowed is emptied first, so it cannot be the cause.
    d.DeniedReports = {QStringLiteral("12")};
    d.NotAllowed.clear();
    EXPECT_FALSE(d.ReportAllowed(QStringLiteral("12")));
}

CRPRINT_ON_BOTH_DATA_MODULES(RightsTest);

// The install folder's "Update" folder beside or below InstallDir.
class ReportFileUpdateTest : public ::testing::Test {
protected:
    TestDataModule module{TestServer::Sqlite};
    // Gives an absolute path inside the test's own folder; the folder itself is not created here.
    QString installDir(const char* relative) { return module.folder.filePath(QString::fromLatin1(relative)); }
};

TEST_F(ReportFileUpdateTest, FindsTheUpdateFolderWithOrWithoutATrailingSeparator) {
    // The suffix also goes into the file's content, giving "/a", "a" and "\a", so a copy left from
    // an earlier round cannot pass for the new one.
    for (const QString& suffix : {QStringLiteral("/"), QString(), QStringLiteral("\\")}) {
        module.exec(QStringLiteral("DELETE FROM INI"));
        module.exec(QStringLiteral("INSERT INTO INI (INSTALLDIR) VALUES ('%1')").arg(installDir("inst") + suffix));
        module.folder.writeFile(QStringLiteral("inst/Update/A.rpt"), suffix.toUtf8() + "a");
        // With no local copy, the file read below must come from this round's constructor.
        QFile::remove(module.folder.filePath(QStringLiteral("Report/A.rpt")));
        TD d(module.arguments());
        EXPECT_EQ(module.folder.readFile(QStringLiteral("Report/A.rpt")), suffix.toUtf8() + "a")
            << suffix.toStdString();
    }
}

TEST_F(ReportFileUpdateTest, AServerFileWithoutATimeShowsABoxAndKeepsTheLocalCopy) {
    module.exec(QStringLiteral("INSERT INTO INI (INSTALLDIR) VALUES ('%1')").arg(installDir("inst")));
    QDir().mkpath(installDir("inst/Update"));
    // The link's target does not exist, so the folder lists a B.rpt whose time cannot be read.
    QFile::link(installDir("nowhere/B.rpt"), installDir("inst/Update/B.rpt"));  // cannot be opened
    module.folder.writeFile(QStringLiteral("Report/B.rpt"), "local");
    TD d(module.arguments());
    ASSERT_FALSE(module.dialogs.texts().isEmpty());
    EXPECT_EQ(module.dialogs.texts().first(),
              QStringLiteral("Error reading server file timestamp.\r") + installDir("inst/Update/B.rpt"));
    EXPECT_EQ(module.folder.readFile(QStringLiteral("Report/B.rpt")), QByteArray("local"));
    // The double negative expects true: the result tells that the Update folder was found, even
    // though B.rpt was not copied.
    EXPECT_FALSE(d.UpdateReportFiles() == false) << "the folder was found and walked";
}

// Covers INI without an INSTALLDIR and then one naming a folder that does not exist. Both give
// false, and neither shows a box.
TEST_F(ReportFileUpdateTest, NoInstallFolderDoesNothing) {
    TD d(module.arguments());
    EXPECT_FALSE(d.UpdateReportFiles());
    module.exec(QStringLiteral("INSERT INTO INI (INSTALLDIR) VALUES ('%1')").arg(installDir("missing")));
    EXPECT_FALSE(d.UpdateReportFiles());
    EXPECT_TRUE(module.dialogs.shown.isEmpty());
}

}  // namespace
