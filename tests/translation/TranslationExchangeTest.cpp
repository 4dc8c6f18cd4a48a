/*
 * Carries translations from one database to another of a different kind and checks that they
 * arrive unchanged. The source side records a small window, writes an SQL script and a command
 * file through the manager window TFKymPrevod, and is then closed. The target side finds both
 * files in its folder and runs them when TKymPrevod is constructed. tables() dumps both databases
 * as text for the comparison. A last test covers writing and cancelling a delete command.
 */
#include "TestDataModule.h"

#include "translation/FKymPrevod.h"
#include "translation/KymPrevod.h"

#include "platform/IniFile.h"
#include "uikit/Panel.h"
#include "uikit/SloDial3.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace {

// The three translation tables, row by row, as text.
QStringList tables(TestDataModule& module) {
    // Each query is sorted by an id, so the dumps of two servers can be compared line by line.
    QStringList dump;
    for (const char* sql : {"SELECT ID_PREVODA, FORMNAME, PROGRAMNAME, DT_CHANGE FROM PREVOD_FORME ORDER BY ID_PREVODA",
                            "SELECT ID_PREVODA, ID_PREVOD_ORG, NAME, ORGTEXT FROM PREVOD_ORG ORDER BY ID_PREVOD_ORG",
                            "SELECT ID_PREVODA, ID_PREVOD_ORG, ID_PREVOD_DATA, NAME, KODA_JEZIKA, TRANSLTEXT, "
                            "TRANSLATED FROM PREVOD_DATA "
                            "ORDER BY ID_PREVOD_DATA"}) {
        const DataSet rows = module.select(QString::fromLatin1(sql));
        for (int r = 0; r < rows.recordCount(); ++r) {
            QStringList values;
            // NULL is written as <null>, which keeps it apart from an empty text. Without that, a
            // script that turned one into the other would pass unnoticed.
            for (int c = 0; c < rows.fieldCount(); ++c)
                values << (rows.value(r, c).isNull() ? QStringLiteral("<null>") : rows.fieldAt(r, c).asString());
            dump << values.join(u'|');
        }
    }
    return dump;
}

// A manager window on the record of `window` with the transfer panel set.
void chooseCommand(TFKymPrevod& manager, const QString& forms, const QString& command) {
    // Reads CurrentForm for the caption, so the caller has to set it beforehand.
    manager.PFormList->setCaption(manager.CurrentForm ? manager.CurrentForm->objectName() : QString());
    manager.CBForm->setCurrentText(forms);
    manager.CBCommand->setCurrentText(command);
}

// The pair holds the source server first and the target second. The fixture opens no database,
// because the test needs two, one after the other.
class TranslationExchangeTest : public ::testing::TestWithParam<std::pair<TestServer, TestServer>> {};

TEST_P(TranslationExchangeTest, AGeneratedScriptGivesTheSameTranslationsOnTheOtherDatabase) {
    const auto [from, to] = GetParam();
    // Declared outside the block because these three are all that outlives the source: the two
    // files' contents and the expected dump.
    QByteArray script, commands;
    QStringList expected;
    {
        TestDataModule source(from);
        // Write mode with automatic creation lets the constructor below record the window, so no
        // rows have to be inserted by hand.
        source.folder.writeFile(QStringLiteral("KymTrans.ini"),
                                "[KYM]\r\nLANGUAGE=ENG\r\nTRANSLATE=1\r\nWRITE.TRANS=1\r\nAUTOCREATE=1\r\n");
        source.start();
        QWidget window;
        window.setObjectName(QStringLiteral("FIzvoz"));
        window.setWindowTitle(QStringLiteral("Izvoz"));
        for (const char* name : {"LblA", "LblB", "LblNic"}) {
            auto* label = new QLabel(QStringLiteral("Oznaka ") + QLatin1StringView(name), &window);
            label->setObjectName(QString::fromLatin1(name));
        }
        TKymPrevod prevod(&window);
        // The recorded texts are changed to cover the hard cases of a script: a quote inside a
        // text here, and a NULL in the next statement.
        source.exec(QStringLiteral(
            "UPDATE PREVOD_DATA SET TRANSLTEXT = 'Customer''s name', TRANSLATED = 'Y' WHERE NAME = 'LblA'"));
        source.exec(QStringLiteral("UPDATE PREVOD_DATA SET TRANSLTEXT = NULL WHERE NAME = 'LblNic'"));
        prevod.SetFormRecord(QStringLiteral("FIzvoz"));
        TFKymPrevod manager(prevod);
        manager.CurrentForm = &window;
        chooseCommand(manager, QStringLiteral("CURRENT FORM"), QStringLiteral("TRANSFER TRANSLATIONS"));
        // Set before ApplyCommand(), which asks its question while it runs.
        source.dialogs.answers = {mrYes};
        manager.ApplyCommand();
        EXPECT_EQ(source.dialogs.texts(),
                  (QStringList{QStringLiteral("Generate sql file?"), QStringLiteral("Success")}));
        script = source.folder.readFile(QStringLiteral("Translations.sql"));
        commands = source.folder.readFile(QStringLiteral("KeldorTranslation.ini"));
        // Taken after the export and before the source database goes away.
        expected = tables(source);
    }
    const QString text = QString::fromUtf8(script);
    const QStringList blocks = text.split(QStringLiteral("\r\n\r\n\r\n"));
    // Two empty lines after a block make three line breaks in a row. Three blocks thus give four
    // pieces, the last being what follows the final break. The check stops the test on failure
    // because the pieces are indexed below.
    ASSERT_EQ(blocks.size(), 4) << "three blocks, each followed by two empty lines:\n" << text.toStdString();
    EXPECT_TRUE(blocks[0].startsWith(QStringLiteral("Insert into prevod_forme (")));
    EXPECT_TRUE(blocks[1].startsWith(QStringLiteral("Insert into prevod_org (")));
    EXPECT_TRUE(blocks[2].startsWith(QStringLiteral("Insert into prevod_data (")));
    EXPECT_TRUE(text.contains(QStringLiteral("'Customer''s name'")));
    EXPECT_TRUE(text.contains(QStringLiteral(",NULL,")));
    EXPECT_TRUE(text.contains(QStringLiteral("TIMESTAMP '")))
        << text.toStdString() << "the standard's literal, which Oracle and DB2 read as well";
    // The window name appears in capitals, FIZVOZ for FIzvoz, once with the flag 1 and once with
    // the name of the script.
    EXPECT_TRUE(commands.contains("[IMPORT]") && commands.contains("FIZVOZ=1") &&
                commands.contains("FIZVOZ=Translations.sql"));

    TestDataModule target(to);
    target.folder.writeFile(QStringLiteral("Translations.sql"), script);
    // The commands were written as KeldorTranslation.ini but are picked up under the name
    // KymTranslation.ini, so the test does the renaming.
    target.folder.writeFile(QStringLiteral("KymTranslation.ini"), commands);
    target.start();
    QWidget window;
    TKymPrevod prevod(&window);  // carries the commands out
    EXPECT_EQ(tables(target), expected);
    EXPECT_FALSE(QFileInfo::exists(target.folder.filePath(QStringLiteral("Translations.sql.log"))))
        << "no statement failed";
    // The flag was 1 in the command file and is set to 0 once the import has run.
    EXPECT_EQ(IniFile(target.folder.filePath(QStringLiteral("KymTranslation.ini")))
                  .readString(QStringLiteral("IMPORT"), QStringLiteral("FIZVOZ")),
              QStringLiteral("0"));
}

INSTANTIATE_TEST_SUITE_P(Servers, TranslationExchangeTest,
                         ::testing::Values(std::pair{TestServer::Sqlite, TestServer::PostgreSql},
                                           std::pair{TestServer::PostgreSql, TestServer::Sqlite}),
                         [](const auto& info) {
                             // Both servers go into the name to keep the two cases apart.
                             // QString() makes a real string of the sum before toStdString() is
                             // called, also where + yields a string builder.
                             return QString(testServerName(info.param.first) + QStringLiteral("To") +
                                            testServerName(info.param.second))
                                 .toStdString();
                         });

// No answer is prepared, and "Success" must be the only dialog, so the delete command may not ask
// about a script file.
TEST(TranslationCommands, DeletingAllFormsIsWrittenWithoutAskingForAFile) {
    TestDataModule module(TestServer::Sqlite);
    module.start();
    QWidget window;
    window.setObjectName(QStringLiteral("FIzvoz"));
    TKymPrevod prevod(&window);
    TFKymPrevod manager(prevod);
    manager.CurrentForm = &window;
    chooseCommand(manager, QStringLiteral("ALL FORMS"), QStringLiteral("DELETE TRANSLATIONS"));
    manager.ApplyCommand();
    EXPECT_EQ(module.dialogs.texts(), QStringList{QStringLiteral("Success")});
    IniFile commands(module.folder.filePath(QStringLiteral("KeldorTranslation.ini")));
    EXPECT_EQ(commands.readString(QStringLiteral("DELETE"), QStringLiteral("ALL")), QStringLiteral("1"));
    manager.CancelCommand();
    // Cancelling sets the flag back to 0 and leaves the entry in the file.
    EXPECT_EQ(commands.readString(QStringLiteral("DELETE"), QStringLiteral("ALL")), QStringLiteral("0"));

    // Index -1 clears the choice of forms. The earlier "Success" is then dropped from the list, so
    // that an empty list proves this call showed nothing.
    manager.CBForm->setCurrentIndex(-1);
    module.dialogs.shown.clear();
    manager.ApplyCommand();
    EXPECT_TRUE(module.dialogs.texts().isEmpty()) << "nothing happens without a choice";
}

}  // namespace
