/*
 * Tests what TKymPrevod does with the commands in KymTranslation.ini, deleting windows'
 * translations and importing SQL scripts, and how its hot key records texts. Most tests follow one
 * path: start the data module, seed rows or write files into its folder, build a TKymPrevod on a
 * TestWindow, then read tables, ini and logs back. A command is a key set to 1, and a 0 found
 * afterwards means it was dealt with. The ini must be written before the object is built, or
 * before InitTranslationData() is called, because those are the moments the commands are carried
 * out.
 */
#include "TestWindow.h"
#include "TranslatorScript.h"

#include "TestDataModule.h"

#include "translation/KymPrevod.h"

#include "platform/IniFile.h"

#include <QFile>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class TranslationTransferTest : public OnBothDataModules {
protected:
    // Seeds one row per window in each of the three tables, so the row counts equal the number of
    // windows. Numbering restarts on every call: the first name gets id 11, the next 12. A second
    // call in the same test therefore needs the earlier low ids to be gone.
    void forms(const QStringList& names) {
        int id = 10;
        for (const QString& name : names) {
            ++id;
            module().exec(
                QStringLiteral(
                    "INSERT INTO PREVOD_FORME (ID_PREVODA, FORMNAME, PROGRAMNAME) VALUES (%1, '%2', 'TOLVIX')")
                    .arg(id)
                    .arg(name));
            // One number serves as form, text and translation id, which ties the three rows
            // together.
            module().exec(QStringLiteral("INSERT INTO PREVOD_ORG (ID_PREVODA, ID_PREVOD_ORG, NAME, ORGTEXT) VALUES "
                                         "(%1, %1, 'Title', 'Okno')")
                              .arg(id));
            module().exec(QStringLiteral("INSERT INTO PREVOD_DATA (ID_PREVODA, ID_PREVOD_ORG, ID_PREVOD_DATA, NAME, "
                                         "KODA_JEZIKA, TRANSLTEXT, TRANSLATED) "
                                         "VALUES (%1, %1, %1, 'Title', 'ENG', 'Window', 'Y')")
                              .arg(id));
        }
    }
    int count(const char* table) {
        return module().select(QStringLiteral("SELECT * FROM ") + QLatin1StringView(table)).recordCount();
    }
    // Sorted by name, so expected lists are alphabetical and not in the order of seeding: FPrva,
    // FDruga comes back as FDruga, FPrva.
    QStringList formNames() {
        const DataSet rows = module().select(QStringLiteral("SELECT FORMNAME FROM PREVOD_FORME ORDER BY FORMNAME"));
        QStringList names;
        for (int r = 0; r < rows.recordCount(); ++r)
            names << rows.value(r, 0).toString();
        return names;
    }
};

TEST_P(TranslationTransferTest, DeletingAWindowThenAllStopsTheWalk) {
    start();
    forms({QStringLiteral("FPrva"), QStringLiteral("FDruga"), QStringLiteral("FTretja")});
    // The keys are upper case while the stored names are FPrva and FDruga, so the deletion has to
    // match without regard to case. FDRUGA=0 is no command and its window must stay.
    module().folder.writeFile(QStringLiteral("KymTranslation.ini"),
                              "[DELETE]\r\nFPRVA=1\r\nFNEZNANA=1\r\nFDRUGA=0\r\n");
    {
        // Nothing is called on the object: its lifetime alone must carry out the commands.
        TestWindow window;
        TKymPrevod prevod(&window);
    }
    EXPECT_EQ(formNames(), (QStringList{QStringLiteral("FDruga"), QStringLiteral("FTretja")}));
    EXPECT_EQ(count("PREVOD_DATA"), 2);
    EXPECT_EQ(count("PREVOD_ORG"), 2);
    IniFile commands(module().folder.filePath(QStringLiteral("KymTranslation.ini")));
    EXPECT_EQ(commands.readString(QStringLiteral("DELETE"), QStringLiteral("FPRVA")), QStringLiteral("0"));
    EXPECT_EQ(commands.readString(QStringLiteral("DELETE"), QStringLiteral("FNEZNANA")), QStringLiteral("0"))
        << "an unknown window is done too";

    module().folder.writeFile(QStringLiteral("KymTranslation.ini"), "[DELETE]\r\nALL=1\r\nFDRUGA=1\r\n");
    // FCetrta gets id 11, free again since FPrva was deleted above. With FDruga (12) and FTretja
    // (13) three windows are there for ALL to remove.
    forms({QStringLiteral("FCetrta")});
    {
        TestWindow window;
        TKymPrevod prevod(&window);
    }
    EXPECT_EQ(count("PREVOD_FORME"), 0);
    EXPECT_EQ(count("PREVOD_ORG"), 0);
    EXPECT_EQ(count("PREVOD_DATA"), 0);
    // The file was rewritten since the first read, so a new IniFile is made from it.
    commands = IniFile(module().folder.filePath(QStringLiteral("KymTranslation.ini")));
    EXPECT_EQ(commands.readString(QStringLiteral("DELETE"), QStringLiteral("ALL")), QStringLiteral("0"));
    EXPECT_EQ(commands.readString(QStringLiteral("DELETE"), QStringLiteral("FDRUGA")), QStringLiteral("1"))
        << "left for the next start";
}

// The forms' table behind a view that refuses deletes: a window's data and
// texts go first, the form last, and the form's delete fails.
TEST_P(TranslationTransferTest, ADeleteThatFailsLeavesTheRowsAndTheCommandToDo) {
    start();
    forms({QStringLiteral("FPrva"), QStringLiteral("FDruga")});
    module().exec(QStringLiteral("ALTER TABLE PREVOD_FORME RENAME TO PREVOD_FORME_T"));
    // DISTINCT is what makes the view refuse deletes everywhere: PostgreSQL, for one, would pass a
    // delete on a plain one-table view through to the table. Selects still work, so formNames()
    // can go on reading it.
    module().exec(QStringLiteral("CREATE VIEW PREVOD_FORME AS SELECT DISTINCT * FROM PREVOD_FORME_T"));
    // A single window and ALL are both tried on the same rows, which works because the first
    // failure must leave everything as it was.
    for (const char* command : {"FPRVA", "ALL"}) {
        SCOPED_TRACE(command);
        const QString key = QLatin1StringView(command);
        module().folder.writeFile(QStringLiteral("KymTranslation.ini"), "[DELETE]\r\n" + key.toLatin1() + "=1\r\n");
        {
            TestWindow window;
            TKymPrevod prevod(&window);
        }
        EXPECT_EQ(formNames(), (QStringList{QStringLiteral("FDruga"), QStringLiteral("FPrva")}));
        EXPECT_EQ(count("PREVOD_ORG"), 2) << "rolled back with the form";
        EXPECT_EQ(count("PREVOD_DATA"), 2);
        const IniFile commands(module().folder.filePath(QStringLiteral("KymTranslation.ini")));
        EXPECT_EQ(commands.readString(QStringLiteral("DELETE"), key), QStringLiteral("1")) << "tried again next start";
        EXPECT_TRUE(QString::fromUtf8(module().folder.readFile(QStringLiteral("Crerror.log")))
                        .contains(QStringLiteral(" ni bilo mogoče izbrisati: ")));
        // Removed so that the message looked for in the ALL round can't be the one left by FPRVA.
        QFile::remove(module().folder.filePath(QStringLiteral("Crerror.log")));
    }
}

TEST_P(TranslationTransferTest, ImportRunsEachScriptOnceLogsFailuresAndMarksEveryCommandDone) {
    start();
    module().folder.writeFile(
        QStringLiteral("Translations.sql"),
        "-- translations of FPrva\r\n"
        "insert into prevod_forme (id_prevoda, formname, programname) values (21, 'FPrva', 'TOLVIX');\r\n"
        "\r\n"
        "insert into prevod_org (id_prevoda, id_prevod_org, name, orgtext) values (21, 21, 'Title', 'Prva''s "
        "okno');\r\n"
        "insert into prevod_org (id_prevoda, id_prevod_org, name, orgtext) values (21, 21, 'Dvojnik', 'x');\r\n"
        "insert into prevod_data (id_prevoda, id_prevod_org, id_prevod_data, name, koda_jezika, transltext, "
        "translated)\r\n"
        "  values (21, 21, 21, 'Title', 'ENG', 'First''s window', 'Y')");
    // FPRVA and FISTA name the same script in different case, FMANJKA a file that isn't there,
    // FPRAZNA no file, and FSTARA is already done.
    module().folder.writeFile(QStringLiteral("KymTranslation.ini"),
                              "[IMPORT]\r\nFPRVA=1\r\nFISTA=1\r\nFMANJKA=1\r\nFPRAZNA=1\r\nFSTARA=0\r\n"
                              "[FILES]\r\nFPRVA=Translations.sql\r\nFISTA=translations.SQL\r\nFMANJKA=Ni."
                              "sql\r\nFPRAZNA=\r\nFSTARA=Translations.sql\r\n");
    int initialised = 0;
    {
        TestWindow window;
        TKymPrevod prevod(&window);
        // Read while the object still lives: the marks are written during construction, not on
        // destruction.
        const IniFile commands(module().folder.filePath(QStringLiteral("KymTranslation.ini")));
        for (const char* key : {"FPRVA", "FISTA", "FMANJKA", "FPRAZNA", "FSTARA"})
            EXPECT_EQ(commands.readString(QStringLiteral("IMPORT"), QLatin1StringView(key)), QStringLiteral("0"))
                << key;
        // Connected after construction, so events raised by the import there aren't counted.
        QObject::connect(&prevod, &TKymPrevod::onInitTranslation, [&initialised] { ++initialised; });
        module().folder.writeFile(QStringLiteral("KymTranslation.ini"), "[IMPORT]\r\nFPRVA=0\r\n");
        prevod.InitTranslationData();
        EXPECT_EQ(initialised, 1) << "nothing imported: raised once";
    }
    EXPECT_EQ(count("PREVOD_FORME"), 1);
    EXPECT_EQ(count("PREVOD_ORG"), 1) << "the duplicate failed, the rest is stored";
    const DataSet data = module().select(QStringLiteral("SELECT TRANSLTEXT FROM PREVOD_DATA"));
    ASSERT_EQ(data.recordCount(), 1) << "the last line without ';' ran whole";
    EXPECT_EQ(data.value(0, 0).toString(), QStringLiteral("First's window"));

    const QStringList log = QString::fromUtf8(module().folder.readFile(QStringLiteral("Translations.sql.log")))
                                .split(QRegularExpression(QStringLiteral("\r?\n")));
    // Guards the indexing below: an entry is the statement, the database's message and an empty
    // line.
    ASSERT_GE(log.size(), 3) << log.join(u'|').toStdString();
    EXPECT_EQ(log[0],
              QStringLiteral(
                  "insert into prevod_org (id_prevoda, id_prevod_org, name, orgtext) values (21, 21, 'Dvojnik', 'x')"));
    EXPECT_FALSE(log[1].isEmpty()) << "the database's message";
    // The search begins after the statement and the first message line, so a longer message passes
    // too; a miss gives -1.
    EXPECT_TRUE(log.indexOf(QString(), 2) > 1) << "an empty line ends the entry";
    // A second run would hit the same duplicate and log the statement again.
    EXPECT_EQ(log.count(log[0]), 1) << "the script ran once although two commands name it";
}

TEST_P(TranslationTransferTest, AnImportRaisesTheInitialisationEventTwice) {
    start();
    module().folder.writeFile(QStringLiteral("T.sql"),
                              "insert into prevod_jeziki (koda_jezika, opis) values ('ENG', 'English');\r\n");
    TestWindow window;
    TKymPrevod prevod(&window);
    int raised = 0;
    QObject::connect(&prevod, &TKymPrevod::onInitTranslation, [&raised] { ++raised; });
    // Written only after the object was built, so the import falls into InitTranslationData(),
    // where the counter is already connected. Without an import the same call raises the event
    // once.
    module().folder.writeFile(QStringLiteral("KymTranslation.ini"), "[IMPORT]\r\nALL=1\r\n[FILES]\r\nALL=T.sql\r\n");
    prevod.InitTranslationData();
    EXPECT_EQ(raised, 2);
}

TEST_P(TranslationTransferTest, TheHotKeyPassRecordsANewLabel) {
    module().folder.writeFile(QStringLiteral("KymTrans.ini"),
                              "[KYM]\r\nLANGUAGE=ENG\r\nTRANSLATE=1\r\nWRITE.TRANS=1\r\n");
    start();
    TestWindow window;
    TKymPrevod prevod(&window);
    EXPECT_EQ(count("PREVOD_DATA"), 0) << "the creation pass records only with automatic creation";
    // Added after the creation pass, so only the hot key can record it. The object name becomes
    // NAME in PREVOD_ORG.
    auto* added = new QLabel(QStringLiteral("Dodana"), &window);
    added->setObjectName(QStringLiteral("LblDodana"));
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // The first question (the window's caption) is answered with F4: the rest is only recorded.
    TranslatorScript translator({[](TFKymPrevod& w) { QTest::keyClick(w.MTranslation, Qt::Key_F4); }});
    // The translator has to exist by now: its timer answers the modal window that opens during
    // this key press, and the checks below count on the pass being over.
    QTest::keyClick(&window, Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    EXPECT_EQ(translator.asked, QStringList{QStringLiteral("Title")});
    const DataSet row =
        module().select(QStringLiteral("SELECT O.ORGTEXT, D.TRANSLATED FROM PREVOD_ORG O JOIN PREVOD_DATA D ON "
                                       "D.ID_PREVOD_ORG = O.ID_PREVOD_ORG WHERE O.NAME = 'LblDodana'"));
    ASSERT_EQ(row.recordCount(), 1);
    EXPECT_EQ(row.fieldByName(QStringLiteral("ORGTEXT")).asString(), QStringLiteral("Dodana"));
    // N marks a text recorded but not yet translated, so the label keeps its own text.
    EXPECT_EQ(row.fieldByName(QStringLiteral("TRANSLATED")).asString(), QStringLiteral("N"));
    EXPECT_EQ(added->text(), QStringLiteral("Dodana"));
    EXPECT_FALSE(added->autoFillBackground()) << "the highlight is taken off again";
}

// GoogleTest runs TEST_P bodies only for a suite that is instantiated with parameters.
CRPRINT_ON_BOTH_DATA_MODULES(TranslationTransferTest);

}  // namespace
