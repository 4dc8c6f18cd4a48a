/*
 * Plays a translator at work: new texts met in write mode open the TFKymPrevod window, and the
 * tests answer it by key or button. That window, the list and the language page hold up the call
 * that opens them, so the answers must be ready beforehand, as a TranslatorScript or a single-shot
 * timer, and run while the call is waiting. The outcome is then checked in the text the call
 * returns, in the PREVOD_ rows and in the state of the TKymPrevod object.
 */
#include "TestWindow.h"
#include "TranslatorScript.h"

#include "TestDataModule.h"

#include "translation/KymPrevod.h"

#include "platform/IniFile.h"
#include "uikit/ACComboBox.h"
#include "uikit/Panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Step = TranslatorScript::Step;

// A null typed leaves the text as offered and sends just the key; an empty but non-null string
// would still select the text. The values are copied into the step because it runs after keys()
// has returned.
Step keys(const QString& typed, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    return [typed, key, modifiers](TFKymPrevod& w) {
        if (!typed.isNull()) {
            QTest::keyClick(w.MTranslation, Qt::Key_A, Qt::ControlModifier);  // the text is selected anyway
            QTest::keyClicks(w.MTranslation, typed);
        }
        QTest::keyClick(w.MTranslation, key, modifiers);
    };
}

class TranslationManagerTest : public OnBothDataModules {
protected:
    // Write mode without automatic creation: new texts go to the translator.
    TD& startWriting() {
        // AUTOCREATE is left out, and that is what makes a new text open the translator's window
        // instead of being recorded silently.
        module().folder.writeFile(QStringLiteral("KymTrans.ini"),
                                  "[KYM]\r\nLANGUAGE=ENG\r\nTRANSLATE=1\r\nWRITE.TRANS=1\r\n");
        TD& d = start();
        module().exec(QStringLiteral("INSERT INTO PREVOD_JEZIKI (KODA_JEZIKA, OPIS) VALUES ('ENG', 'English')"));
        module().exec(QStringLiteral("INSERT INTO PREVOD_JEZIKI (KODA_JEZIKA, OPIS) VALUES ('DEU', 'Deutsch')"));
        return d;
    }
    QString column(const QString& sql) {
        const DataSet rows = module().select(sql);
        return rows.isEmpty() ? QStringLiteral("<none>") : rows.field(0).asString();
    }
};

TEST_P(TranslationManagerTest, OneTextIsSavedKeptOrEndedWithTheKeys) {
    startWriting();
    // The original has two lines. GetTranslation returns just the first, Naziv stranke, while the
    // table holds both when the original is kept; among these cases only F9 sets TRANSLATED to Y.
    // Esc and Shift+Esc store the same values and differ in the abort request.
    const struct {
        const char* name;
        Step step;
        const char* shown;
        const char* stored;
        const char* translated;
        bool abort;
    } cases[] = {
        {"F9 saves the first line", keys(QStringLiteral("Customer's name"), Qt::Key_F9), "Customer's name",
         "Customer's name", "Y", false},
        {"Esc keeps the original", keys(QStringLiteral("Ignored"), Qt::Key_Escape), "Naziv stranke",
         "Naziv stranke\ndruga vrstica", "N", false},
        {"Shift+Esc ends", keys(QString(), Qt::Key_Escape, Qt::ShiftModifier), "Naziv stranke",
         "Naziv stranke\ndruga vrstica", "N", true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestWindow window;
        TKymPrevod prevod(&window);
        // A new key for each case (LblNova1, LblNova2, LblNova3), since a text recorded by the
        // case before would no longer be new.
        const QString key = QStringLiteral("LblNova%1").arg(++n);
        prevod.PrepareCustomTranslation(QStringLiteral("FTestna"), false);
        // Made before GetTranslation, which opens the window and returns only when the step has
        // closed it.
        TranslatorScript translator({c.step});
        EXPECT_EQ(prevod.GetTranslation(key, QStringLiteral("Naziv stranke\ndruga vrstica")),
                  QString::fromUtf8(c.shown));
        prevod.CleanCustomTranslation();
        EXPECT_EQ(translator.asked, QStringList{key});
        EXPECT_EQ(prevod.AbortRequested(), c.abort);
        EXPECT_EQ(column(QStringLiteral("SELECT TRANSLTEXT FROM PREVOD_DATA WHERE NAME = '%1'").arg(key)),
                  QString::fromUtf8(c.stored));
        EXPECT_EQ(column(QStringLiteral("SELECT TRANSLATED FROM PREVOD_DATA WHERE NAME = '%1'").arg(key)),
                  QString::fromLatin1(c.translated));
    }
    EXPECT_NE(column(QStringLiteral("SELECT DT_CHANGE FROM PREVOD_FORME WHERE FORMNAME = 'FTestna'")),
              QStringLiteral("<none>"))
        << "saving moved the window's change time";
}

// Two translators on one text: the one who saves second is told and keeps
// the window with the typed text; the first one's translation stays.
TEST_P(TranslationManagerTest, ATextAnotherTranslatorSavedMeanwhileIsNotOverwritten) {
    startWriting();
    TestWindow window;
    TKymPrevod prevod(&window);
    prevod.PrepareCustomTranslation(QStringLiteral("FTestna"), false);
    module().dialogs.answers = {mrCancel};  // asked, the translator goes on with the own text
    bool keptOpen = false;
    // The order matters: the rival save falls while the window is open and before F9, so F9 finds
    // the row changed. The Esc at the end closes the window that F9 left open, without which
    // GetTranslation would not return.
    TranslatorScript translator({[&](TFKymPrevod& w) {
        module().exec(
            QStringLiteral("UPDATE PREVOD_DATA SET TRANSLTEXT = 'Client name', TRANSLATED = 'Y' "
                           "WHERE NAME = 'LblNova'"));
        keys(QStringLiteral("Customer's name"), Qt::Key_F9)(w);
        keptOpen = w.isVisible() && w.MTranslation->toPlainText() == QStringLiteral("Customer's name");
        QTest::keyClick(w.MTranslation, Qt::Key_Escape);
    }});
    prevod.GetTranslation(QStringLiteral("LblNova"), QStringLiteral("Naziv stranke"));
    prevod.CleanCustomTranslation();
    EXPECT_TRUE(keptOpen) << "the window stays with what was typed";
    EXPECT_EQ(column(QStringLiteral("SELECT TRANSLTEXT FROM PREVOD_DATA WHERE NAME = 'LblNova'")),
              QStringLiteral("Client name"));
    EXPECT_TRUE(module().dialogs.texts().value(0).startsWith(
        QStringLiteral("Prevod besedila LblNova je medtem spremenil drug uporabnik")))
        << module().dialogs.texts().join(u'|').toStdString();
}

TEST_P(TranslationManagerTest, CancelAndEndStopsTheWalk) {
    startWriting();
    TestWindow window;
    TKymPrevod prevod(&window);
    window.show();
    QApplication::setActiveWindow(&window);
    // A shortcut works only in the active window, so a key press sent before this could be lost.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    TranslatorScript translator({keys(QString(), Qt::Key_Escape, Qt::ShiftModifier)});
    QTest::keyClick(&window, Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    EXPECT_EQ(translator.asked, QStringList{QStringLiteral("Title")});
    // The caption's row was recorded although the translator ended the walk there, hence 1 and not
    // 0.
    EXPECT_EQ(column(QStringLiteral("SELECT COUNT(*) FROM PREVOD_DATA")), QStringLiteral("1"))
        << "nothing after the caption";
    EXPECT_EQ(window.property("Tag").toInt(), 0) << "not walked: the next pass walks it again";
}

TEST_P(TranslationManagerTest, ASuggestionFromTheSameOriginalIsCopiedWithF10) {
    startWriting();
    // The stored text belongs to another window and another control, so the original is the only
    // link. "&Naziv" must match the stored "Naziv", which means the & does not count in the
    // comparison.
    module().exec(
        QStringLiteral("INSERT INTO PREVOD_FORME (ID_PREVODA, FORMNAME, PROGRAMNAME) VALUES (7, 'FDrugo', 'TOLVIX')"));
    module().exec(QStringLiteral(
        "INSERT INTO PREVOD_ORG (ID_PREVODA, ID_PREVOD_ORG, NAME, ORGTEXT) VALUES (7, 70, 'LblNaziv', 'Naziv')"));
    module().exec(
        QStringLiteral("INSERT INTO PREVOD_DATA (ID_PREVODA, ID_PREVOD_ORG, ID_PREVOD_DATA, NAME, KODA_JEZIKA, "
                       "TRANSLTEXT, TRANSLATED) "
                       "VALUES (7, 70, 70, 'LblNaziv', 'ENG', 'Name', 'Y')"));
    TestWindow window;
    TKymPrevod prevod(&window);
    prevod.PrepareCustomTranslation(QStringLiteral("FTestna"), false);
    bool suggested = false;
    TranslatorScript translator({[&suggested](TFKymPrevod& w) {
        // Read while the window is open; F10 then puts the suggestion into the text and F9 saves
        // it.
        suggested = w.PSug->isVisible();
        QTest::keyClick(w.MTranslation, Qt::Key_F10);
        QTest::keyClick(w.MTranslation, Qt::Key_F9);
    }});
    EXPECT_EQ(prevod.GetTranslation(QStringLiteral("LblIme"), QStringLiteral("&Naziv")), QStringLiteral("Name"));
    EXPECT_TRUE(suggested);
}

TEST_P(TranslationManagerTest, TheListTranslatesSortsAndDeletes) {
    startWriting();
    {  // record three texts without asking
        module().folder.writeFile(QStringLiteral("KymTrans.ini"),
                                  "[KYM]\r\nLANGUAGE=ENG\r\nTRANSLATE=1\r\nWRITE.TRANS=1\r\nAUTOCREATE=1\r\n");
        QWidget window;
        window.setObjectName(QStringLiteral("FSeznam"));
        // Neither ascending nor descending, so that the sorted order below cannot come from the
        // order of recording.
        for (const char* name : {"LblB", "LblA", "LblC"}) {
            auto* label = new QLabel(QStringLiteral("Besedilo ") + QLatin1StringView(name), &window);
            label->setObjectName(QString::fromLatin1(name));
        }
        // Tag 1 exempts a component from translation, as with LblTag in KymPrevodTest; here it
        // leaves just the three labels to record.
        window.setProperty("Tag", 1);
        TKymPrevod prevod(&window);
    }
    QWidget window;
    window.setObjectName(QStringLiteral("FSeznam"));
    TKymPrevod prevod(&window);
    prevod.SetFormRecord(QStringLiteral("FSeznam"));
    TFKymPrevod manager(prevod);
    manager.CurrentForm = &window;
    // Set to walked beforehand, so that the 0 found after the list closes shows it was reset.
    window.setProperty("Tag", -1);
    QStringList names;
    // Runs once the event loop of ShowTranslationList starts. The row numbers depend on the steps
    // before: after sorting, row 1 of LblA, LblB, LblC is LblB; once that is saved the list holds
    // LblA and LblC, so row 0 is LblA; deleting it leaves LblC.
    QTimer::singleShot(0, [&] {
        QApplication::setActiveWindow(&manager);
        EXPECT_EQ(manager.PFormList->Caption(), QStringLiteral("FSeznam"));
        manager.DBGrid1->horizontalHeader()->sectionClicked(0);  // by name
        const auto rowNames = [&] {
            QStringList list;
            for (int r = 0; r < manager.DBGrid1->model()->rowCount(); ++r)
                list << manager.DBGrid1->model()->index(r, 0).data().toString();
            return list;
        };
        names = rowNames();
        manager.DBGrid1->selectRow(1);  // LblB
        QTest::keyClick(manager.DBGrid1, Qt::Key_Return);
        EXPECT_EQ(manager.PageControl->currentWidget(), manager.TSTranslation);
        EXPECT_EQ(manager.PControl->Caption(), QStringLiteral("LblB"));
        QTest::keyClicks(manager.MTranslation, QStringLiteral("Text B"));
        QTest::keyClick(manager.MTranslation, Qt::Key_F9);
        EXPECT_EQ(manager.PageControl->currentWidget(), manager.TSTransList) << "back to the list";
        EXPECT_EQ(rowNames(), (QStringList{QStringLiteral("LblA"), QStringLiteral("LblC")}))
            << "translated texts leave the list";
        manager.DBGrid1->selectRow(0);
        manager.DeleteTranslation();
        EXPECT_EQ(rowNames(), QStringList{QStringLiteral("LblC")});
        // Switches the list to the translated texts, where the saved LblB has gone.
        manager.BTranslated->click();
        EXPECT_EQ(rowNames(), QStringList{QStringLiteral("LblB")});
        QTest::keyClick(manager.DBGrid1, Qt::Key_Escape);
    });
    manager.ShowTranslationList();
    EXPECT_EQ(names, (QStringList{QStringLiteral("LblA"), QStringLiteral("LblB"), QStringLiteral("LblC")}));
    EXPECT_EQ(window.property("Tag").toInt(), 0) << "its caption is translated again";
    EXPECT_EQ(column(QStringLiteral("SELECT COUNT(*) FROM PREVOD_ORG WHERE NAME = 'LblA'")), QStringLiteral("0"));
}

TEST_P(TranslationManagerTest, LanguageSettingsComeBackFromTheLanguagePage) {
    startWriting();
    TestWindow window;
    TKymPrevod prevod(&window);
    // The page opens inside Settings(), so this runs while that call waits. The new language has
    // to be inserted before it is chosen, as findText gives -1 for an entry not in the box. ita is
    // typed in small letters and listed as ITA.
    QTimer::singleShot(0, [] {
        auto* manager = qobject_cast<TFKymPrevod*>(QApplication::activeModalWidget());
        ASSERT_NE(manager, nullptr);
        EXPECT_EQ(manager->CBTransLanguage->currentText(), QStringLiteral("ENG English"));
        manager->BNew->click();
        QTest::keyClicks(manager->eKoda_jezika, QStringLiteral("ita"));
        QTest::keyClicks(manager->eOpis, QStringLiteral("Italiano"));
        manager->BInsert->click();
        manager->CBTransLanguage->setCurrentIndex(manager->CBTransLanguage->findText(QStringLiteral("ITA Italiano")));
        manager->CBWriteMode->setChecked(false);
        manager->close();
    });
    ASSERT_TRUE(prevod.Settings());
    EXPECT_EQ(prevod.Language(), QStringLiteral("ITA"));
    EXPECT_EQ(prevod.LanguageText, QStringLiteral("Italiano"));
    EXPECT_FALSE(prevod.WriteMode);
    EXPECT_TRUE(prevod.Translation);
    EXPECT_EQ(IniFile(module().folder.filePath(QStringLiteral("Keldor.ini")))
                  .readString(QStringLiteral("KYM"), QStringLiteral("LANGUAGE")),
              QStringLiteral("ITA"));
}

// Each run gets a new module from SetUp, so fixed ids such as 7 and 70 do not clash between the
// two servers.
CRPRINT_ON_BOTH_DATA_MODULES(TranslationManagerTest);

}  // namespace
