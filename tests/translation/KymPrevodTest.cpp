/*
 * Runs the translation of a window's texts against real tables on both servers and checks it from
 * outside: the texts shown, the PREVOD_ rows, the number of statements sent, the cache file and
 * Keldor.ini. A test writes its settings, starts the data module, fills the tables as needed and
 * then makes a TKymPrevod on a TestWindow. The object comes last because its constructor already
 * translates the window, so rows added later would miss it. A second object on a new window shows
 * what the first one left in the tables and the cache.
 */
#include "TestWindow.h"

#include "TestDataModule.h"

#include "translation/KymPrevod.h"

#include "platform/IniFile.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

class KymPrevodTest : public OnBothDataModules {
protected:
    void settings(const QString& lines) {
        module().folder.writeFile(QStringLiteral("KymTrans.ini"), (QStringLiteral("[KYM]\r\n") + lines).toUtf8());
    }
    // The file is named after the program and the language code in capitals, so it serves only
    // tests with LANGUAGE=ENG or eng. The folder's path already ends in '/'.
    QString cacheFile() const { return m_folder + QStringLiteral("LNG/TOLVIX_ENG.lng"); }
    quint64 statements() { return D->DB.statementCount(); }

    // The window's record (dt_change given) with translations into English.
    void seed(const QList<QPair<QString, QString>>& translations, const QString& window = QStringLiteral("FTestna")) {
        module().exec(QStringLiteral("INSERT INTO PREVOD_JEZIKI (KODA_JEZIKA, OPIS) VALUES ('ENG', 'English')"));
        module().exec(
            QStringLiteral(
                "INSERT INTO PREVOD_FORME (ID_PREVODA, FORMNAME, PROGRAMNAME, DT_CHANGE) VALUES (100, '%1', 'TOLVIX', "
                "'2026-01-05 10:00:00')")
                .arg(window));
        // The ids run from 1001, and one id serves both the original and its translation. The
        // original is the same dummy word for each key, so the translations can be told apart by
        // name only.
        int id = 1000;
        for (const auto& [key, text] : translations) {
            ++id;
            module().exec(QStringLiteral("INSERT INTO PREVOD_ORG (ID_PREVODA, ID_PREVOD_ORG, NAME, ORGTEXT) VALUES "
                                         "(100, %1, '%2', 'izvirnik')")
                              .arg(id)
                              .arg(key));
            // .arg(id) fills both %1 first; the key and the text then go in together, so a percent
            // sign in the key is not taken for a place to fill. The doubled quote keeps the SQL
            // whole: Customer's name: is sent as Customer''s name:.
            module().exec(QStringLiteral("INSERT INTO PREVOD_DATA (ID_PREVODA, ID_PREVOD_ORG, ID_PREVOD_DATA, NAME, "
                                         "KODA_JEZIKA, TRANSLTEXT, "
                                         "TRANSLATED) VALUES (100, %1, %1, '%2', 'ENG', '%3', 'Y')")
                              .arg(id)
                              .arg(key, QString(text).replace(u'\'', QStringLiteral("''"))));
        }
    }

    // The base class makes the module, so it has to run before module() is used.
    void SetUp() override {
        OnBothDataModules::SetUp();
        m_folder = module().folder.path();
    }

private:
    QString m_folder;
};

// The keys are those the walk asks for: the control's name, with _Hint for its hint, _0 and _1 for
// the choices of a group, .Item.0 for a panel's entries and .Column.NAZIV for a grid's column.
// LblTag and N1 are traps: they have translations that the window must not show.
const QList<QPair<QString, QString>> kEnglish = {
    {QStringLiteral("Title"), QStringLiteral("Test window")},
    {QStringLiteral("MnuDatoteka"), QStringLiteral("File")},
    {QStringLiteral("MiNatisni"), QStringLiteral("Print")},
    {QStringLiteral("MiIzhod"), QStringLiteral("Exit")},
    {QStringLiteral("Label1"), QStringLiteral("Customer's name:")},
    {QStringLiteral("BOk"), QStringLiteral("&Save")},
    {QStringLiteral("SbIsci"), QStringLiteral("Search")},
    {QStringLiteral("SbIsci_Hint"), QStringLiteral("Customer search")},
    {QStringLiteral("CbVsi"), QStringLiteral("All")},
    {QStringLiteral("RbDa"), QStringLiteral("Yes")},
    {QStringLiteral("TsSplosno"), QStringLiteral("General")},
    {QStringLiteral("GbFilter"), QStringLiteral("Selection")},
    {QStringLiteral("RgVrsta"), QStringLiteral("Kind")},
    {QStringLiteral("RgVrsta_0"), QStringLiteral("Natural")},
    {QStringLiteral("RgVrsta_1"), QStringLiteral("Legal")},
    {QStringLiteral("PnlNaslov"), QStringLiteral("Heading")},
    {QStringLiteral("XPanel1.Item.0"), QStringLiteral("F2-New")},
    {QStringLiteral("XPanel1.Item.1"), QStringLiteral("F3-Delete")},
    {QStringLiteral("DBGrid1.Column.NAZIV"), QStringLiteral("Customer")},
    {QStringLiteral("LblTag"), QStringLiteral("Tagged")},
    {QStringLiteral("N1"), QStringLiteral("never")},
};

// The tables hold a full set of translations here, so an unchanged window shows that the setting
// stopped them and not a lack of rows. The language's description is still read with translation
// off, which is the single statement counted.
TEST_P(KymPrevodTest, WithTranslationOffNothingChangesAndNoCacheIsMade) {
    settings(QStringLiteral("LANGUAGE=ENG\r\nTRANSLATE=0\r\n"));
    start();
    seed(kEnglish);
    TestWindow window;
    // Taken after seeding and after the window is built, so that the difference covers the
    // constructor of TKymPrevod alone.
    const quint64 before = statements();
    TKymPrevod prevod(&window);
    EXPECT_EQ(window.text(QStringLiteral("Label1")), QStringLiteral("Naziv:"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Testno okno"));
    EXPECT_FALSE(QFileInfo::exists(QDir(module().folder.path()).filePath(QStringLiteral("LNG"))));
    EXPECT_FALSE(QFileInfo::exists(module().folder.filePath(QStringLiteral("PrevodForme.Log"))));
    EXPECT_EQ(statements() - before, 1u) << "only the language's description";
    EXPECT_EQ(prevod.LanguageText, QStringLiteral("English"));
}

// The statement counts must come out as 6 and 5: with no cache yet, the first window needs one
// more than the second, for LblNova, which has no row. The other texts come with the joined query
// and cost no statement of their own. LANGUAGE=eng in small letters must find the rows of ENG.
TEST_P(KymPrevodTest, EveryKindOfControlGetsItsTextFromOneJoinedQueryThenFromTheCache) {
    settings(QStringLiteral("LANGUAGE=eng\r\nTRANSLATE=1\r\n"));
    start();
    seed(kEnglish);
    TestWindow window;
    auto* fresh = new QLabel(QStringLiteral("Nova oznaka"), &window);  // no translation anywhere
    fresh->setObjectName(QStringLiteral("LblNova"));
    window.layout()->addWidget(fresh);

    const quint64 before = statements();
    { TKymPrevod prevod(&window); }
    const quint64 first = statements() - before;
    // Three rows are not a plain look-up. The leading '!' of XPanel1.Item.1 is no part of the
    // stored text and is put back, so F3-Delete is shown as !F3-Delete; LblTag keeps its own text
    // in spite of its translation; LblNova has none and keeps its own as well.
    const struct {
        const char* key;
        const char* shown;
    } expected[] = {
        {"Title", "Test window"},
        {"MnuDatoteka", "File"},
        {"MiNatisni", "Print"},
        {"MiIzhod", "Exit"},
        {"Label1", "Customer's name:"},
        {"BOk", "&Save"},
        {"SbIsci", "Search"},
        {"SbIsci_Hint", "Customer search"},
        {"CbVsi", "All"},
        {"RbDa", "Yes"},
        {"TsSplosno", "General"},
        {"GbFilter", "Selection"},
        {"RgVrsta", "Kind"},
        {"RgVrsta_0", "Natural"},
        {"RgVrsta_1", "Legal"},
        {"PnlNaslov", "Heading"},
        {"XPanel1.Item.0", "F2-New"},
        {"XPanel1.Item.1", "!F3-Delete"},
        {"DBGrid1.Column.NAZIV", "Customer"},
        {"LblTag", "Ostane"},
        {"LblNova", "Nova oznaka"},
    };
    for (const auto& e : expected)
        EXPECT_EQ(window.text(QString::fromLatin1(e.key)), QString::fromUtf8(e.shown)) << e.key;
    EXPECT_EQ(window.findChild<QAction*>(QStringLiteral("N1"))->text(), QString()) << "a separator is never looked up";
    EXPECT_EQ(window.unnamed->text(), QStringLiteral("Brez imena")) << "a component without a name";
    EXPECT_EQ(window.property("Tag").toInt(), -1) << "walked";

    // The cache holds what was shown, and the window's change time.
    const IniFile cache(cacheFile());
    EXPECT_EQ(cache.readString(QStringLiteral("FTestna"), QStringLiteral("Label1")),
              QStringLiteral("Customer's name:"));
    // A text with no translation is cached as it stands, which is what spares the second window
    // the extra look-up.
    EXPECT_EQ(cache.readString(QStringLiteral("FTestna"), QStringLiteral("LblNova")), QStringLiteral("Nova oznaka"));
    EXPECT_FALSE(cache.readString(QStringLiteral("FTestna"), QStringLiteral("DT_CHANGE")).isEmpty());
    const QString timing = QString::fromUtf8(module().folder.readFile(QStringLiteral("PrevodForme.Log")));
    EXPECT_TRUE(timing.startsWith(QStringLiteral("FTestna=00:00:"))) << timing.toStdString();

    // A second window with the change time unchanged: the new label comes from
    // the cache, not from a query of its own.
    TestWindow again;
    auto* freshAgain = new QLabel(QStringLiteral("Nova oznaka"), &again);
    // The same control name under the same window name gives the same cache key, so the entry
    // written for the first label is found.
    freshAgain->setObjectName(QStringLiteral("LblNova"));
    const quint64 beforeAgain = statements();
    { TKymPrevod prevod(&again); }
    const quint64 second = statements() - beforeAgain;
    EXPECT_EQ(second, 5u) << "language, record twice, the joined texts, the change time";
    EXPECT_EQ(first, second + 1) << "the one text not in the tables was looked up";
    EXPECT_EQ(again.text(QStringLiteral("Label1")), QStringLiteral("Customer's name:"));
}

TEST_P(KymPrevodTest, ASavedTranslationMovesTheChangeTimeAndTheCacheSectionIsRewritten) {
    settings(QStringLiteral("LANGUAGE=ENG\r\nTRANSLATE=1\r\n"));
    start();
    seed(kEnglish);
    {
        TestWindow window;
        TKymPrevod prevod(&window);
    }
    // The first window is gone by now and has left the old text and time in the cache. Plain SQL
    // does not move the change time, so the next statement does it.
    module().exec(QStringLiteral("UPDATE PREVOD_DATA SET TRANSLTEXT = 'Name:' WHERE NAME = 'Label1'"));
    module().exec(QStringLiteral("UPDATE PREVOD_FORME SET DT_CHANGE = '2026-02-01 08:30:00' WHERE ID_PREVODA = 100"));
    TestWindow window;
    TKymPrevod prevod(&window);
    EXPECT_EQ(window.text(QStringLiteral("Label1")), QStringLiteral("Name:"));
    const IniFile cache(cacheFile());
    EXPECT_EQ(cache.readString(QStringLiteral("FTestna"), QStringLiteral("Label1")), QStringLiteral("Name:"));
    EXPECT_TRUE(cache.readString(QStringLiteral("FTestna"), QStringLiteral("DT_CHANGE"))
                    .startsWith(QStringLiteral("2026-02-01")));
}

// No rows are seeded, not even the language, so what the tables hold afterwards was recorded by
// the one constructor call. The apostrophe in the label's text makes the test fail if a text goes
// into SQL unescaped.
TEST_P(KymPrevodTest, AutomaticCreationRecordsNewTextsWithoutAsking) {
    settings(QStringLiteral("LANGUAGE=ENG\r\nTRANSLATE=1\r\nWRITE.TRANS=1\r\nAUTOCREATE=1\r\n"));
    start();
    TestWindow window;
    auto* quoted = new QLabel(QStringLiteral("Stranka's naziv"), &window);
    quoted->setObjectName(QStringLiteral("LblNova"));
    TKymPrevod prevod(&window);

    const DataSet form = module().select(
        QStringLiteral("SELECT ID_PREVODA FROM PREVOD_FORME WHERE FORMNAME = 'FTestna' AND PROGRAMNAME = 'TOLVIX'"));
    ASSERT_EQ(form.recordCount(), 1);
    // The join gives a row only when both the original and its translation were recorded. A new
    // text is stored as its own translation with TRANSLATED 'N', which marks it as still to be
    // done.
    const DataSet row =
        module().select(QStringLiteral("SELECT O.ORGTEXT, D.TRANSLTEXT, D.TRANSLATED, D.KODA_JEZIKA FROM PREVOD_ORG O "
                                       "JOIN PREVOD_DATA D ON D.ID_PREVOD_ORG = O.ID_PREVOD_ORG "
                                       "WHERE O.NAME = 'LblNova'"));
    ASSERT_EQ(row.recordCount(), 1);
    EXPECT_EQ(row.fieldByName(QStringLiteral("ORGTEXT")).asString(), QStringLiteral("Stranka's naziv"));
    EXPECT_EQ(row.fieldByName(QStringLiteral("TRANSLTEXT")).asString(), QStringLiteral("Stranka's naziv"));
    EXPECT_EQ(row.fieldByName(QStringLiteral("TRANSLATED")).asString(), QStringLiteral("N"));
    EXPECT_EQ(row.fieldByName(QStringLiteral("KODA_JEZIKA")).asString(), QStringLiteral("ENG"));

    const DataSet names = module().select(QStringLiteral("SELECT NAME FROM PREVOD_DATA ORDER BY NAME"));
    QStringList recorded;
    for (int r = 0; r < names.recordCount(); ++r)
        recorded << names.value(r, 0).toString();
    EXPECT_TRUE(recorded.contains(QStringLiteral("Title")));
    EXPECT_TRUE(recorded.contains(QStringLiteral("XPanel1.Item.1")));
    EXPECT_FALSE(recorded.contains(QStringLiteral("N1"))) << "separator";
    EXPECT_FALSE(recorded.contains(QStringLiteral("LblTag"))) << "Tag 1";
    // A name recorded twice would add a row but not a member of the set, so the two sizes would
    // differ.
    EXPECT_EQ(names.recordCount(), QSet<QString>(recorded.begin(), recorded.end()).size()) << "each text once";
    const DataSet item =
        module().select(QStringLiteral("SELECT ORGTEXT FROM PREVOD_ORG WHERE NAME = 'XPanel1.Item.1'"));
    EXPECT_EQ(item.fieldByName(QStringLiteral("ORGTEXT")).asString(), QStringLiteral("F3-Briši")) << "without its '!'";
    EXPECT_EQ(window.text(QStringLiteral("XPanel1.Item.1")), QStringLiteral("!F3-Briši"));

    // Write mode gave the window the translator's hot keys.
    QStringList keys;
    for (QAction* a : window.actions())
        keys << a->shortcut().toString();
    EXPECT_TRUE(keys.contains(QStringLiteral("Ctrl+Alt+Shift+T"))) << keys.join(u' ').toStdString();
    EXPECT_EQ(keys.size(), 6);
}

// Two starts in translation write mode record each window, original and text
// once: the database refuses a second row of a text and language, and a
// start that finds the rows another wrote uses them.
TEST_P(KymPrevodTest, TwoStartsInWriteModeRecordEachTextOnce) {
    settings(QStringLiteral("LANGUAGE=ENG\r\nTRANSLATE=1\r\nWRITE.TRANS=1\r\nAUTOCREATE=1\r\n"));
    start();
    // Both objects go at the end of the pass, TKymPrevod before the window it was given. The
    // second pass therefore meets the first one's rows in the tables.
    for (int startNumber = 0; startNumber < 2; ++startNumber) {
        TestWindow window;
        TKymPrevod prevod(&window);
    }
    for (const char* sql : {"SELECT FORMNAME FROM PREVOD_FORME GROUP BY FORMNAME, PROGRAMNAME HAVING COUNT(*) > 1",
                            "SELECT NAME FROM PREVOD_ORG GROUP BY ID_PREVODA, NAME HAVING COUNT(*) > 1",
                            "SELECT NAME FROM PREVOD_DATA GROUP BY ID_PREVODA, NAME, KODA_JEZIKA HAVING COUNT(*) > 1"})
        EXPECT_TRUE(module().select(QString::fromLatin1(sql)).isEmpty()) << sql;
    // The copied row gets an ID_PREVOD_DATA of its own, so that this number is not what clashes.
    // If no Title had been recorded, the SELECT would give nothing to insert, nothing would be
    // thrown and the check would fail too.
    EXPECT_ANY_THROW(module().exec(QStringLiteral(
        "INSERT INTO PREVOD_DATA (ID_PREVODA, ID_PREVOD_ORG, ID_PREVOD_DATA, NAME, KODA_JEZIKA, TRANSLTEXT, "
        "TRANSLATED) "
        "SELECT ID_PREVODA, ID_PREVOD_ORG, 999999, NAME, KODA_JEZIKA, TRANSLTEXT, TRANSLATED FROM PREVOD_DATA "
        "WHERE NAME = 'Title'")))
        << "a second row of one text and language";
}

// Translations are stored under this window's name and recording is on without asking, so only the
// rule for the name FKymPrevod keeps the window unchanged. The constructor and TranslateActiveForm
// are both tried, the second after the window is shown and activated.
TEST_P(KymPrevodTest, TheTranslatorsOwnWindowIsNeverTranslated) {
    settings(QStringLiteral("LANGUAGE=ENG\r\nTRANSLATE=1\r\nWRITE.TRANS=1\r\nAUTOCREATE=1\r\n"));
    start();
    seed(kEnglish, QStringLiteral("FKymPrevod"));
    TestWindow window(QStringLiteral("FKymPrevod"));
    window.show();
    window.activateWindow();
    TKymPrevod prevod(&window);
    prevod.TranslateActiveForm();
    EXPECT_EQ(window.text(QStringLiteral("Label1")), QStringLiteral("Naziv:"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Testno okno"));
    EXPECT_EQ(module().select(QStringLiteral("SELECT * FROM PREVOD_DATA")).recordCount(), kEnglish.size())
        << "nothing recorded";
    EXPECT_EQ(module().select(QStringLiteral("SELECT * FROM PREVOD_FORME")).recordCount(), 1);
}

TEST_P(KymPrevodTest, MessageConstantsComeFromTheResourceStringRecord) {
    settings(QStringLiteral("LANGUAGE=ENG\r\nTRANSLATE=1\r\n"));
    start();
    {
        TestWindow window;
        TKymPrevod prevod(&window);
        // The inner catch checks the wording and throws on, so that EXPECT_THROW still sees the
        // exception and fails if none came.
        EXPECT_THROW(
            {
                try {
                    prevod.GetConstant(QStringLiteral("ecNi"), QStringLiteral("Ni"));
                } catch (const EKymError& e) {
                    EXPECT_EQ(e.message(),
                              QStringLiteral("Error, form is not selected (Resourcestring form not loaded)."));
                    throw;
                }
            },
            EKymError);
    }
    // Seeded only now, because the part above needs the record to be absent.
    seed({{QStringLiteral("ecShrani"), QStringLiteral("Saved.")}}, QStringLiteral("ResourceString"));
    TestWindow window;
    TKymPrevod prevod(&window);
    EXPECT_EQ(prevod.GetConstant(QStringLiteral("ecShrani"), QStringLiteral("Shranjeno.")), QStringLiteral("Saved."));
    // A constant with no row falls back to the text passed in. When that is blank as well, as for
    // ecPrazno below, there is nothing to show and GetConstant throws.
    EXPECT_EQ(prevod.GetConstant(QStringLiteral("ecDrugo"), QStringLiteral("Drugo.")), QStringLiteral("Drugo."));
    try {
        prevod.GetConstant(QStringLiteral("ecPrazno"), QString());
        ADD_FAILURE() << "a blank text is an error";
    } catch (const EKymError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Error translating ecPrazno, translation not found."));
    }
    const IniFile cache(cacheFile());
    EXPECT_EQ(cache.readString(QStringLiteral("ResourceString"), QStringLiteral("ecShrani")), QStringLiteral("Saved."));
}

// Three records stand side by side: 100 is FTestna of TOLVIX, 200 another window of the same
// program, 300 the same window name in another program. Deleting by window name alone would take
// the title of 300 too, by program alone that of 200.
TEST_P(KymPrevodTest, BrisiTitlePrevodFormeDeletesOnlyThatWindowsTitle) {
    settings(QStringLiteral("LANGUAGE=ENG\r\nTRANSLATE=0\r\n"));
    start();
    seed(kEnglish);
    module().exec(QStringLiteral(
        "INSERT INTO PREVOD_FORME (ID_PREVODA, FORMNAME, PROGRAMNAME) VALUES (200, 'FDruga', 'TOLVIX')"));
    module().exec(QStringLiteral(
        "INSERT INTO PREVOD_FORME (ID_PREVODA, FORMNAME, PROGRAMNAME) VALUES (300, 'FTestna', 'DRUGI')"));
    for (int form : {200, 300})
        module().exec(
            QStringLiteral(
                "INSERT INTO PREVOD_DATA (ID_PREVODA, ID_PREVOD_ORG, ID_PREVOD_DATA, NAME, KODA_JEZIKA, TRANSLTEXT, "
                "TRANSLATED) VALUES (%1, %1, %1, 'Title', 'ENG', 'Other', 'Y')")
                .arg(form));
    TestWindow window;
    TKymPrevod prevod(&window);
    EXPECT_TRUE(prevod.BrisiTitlePrevodForme(QStringLiteral("FTestna")));
    const DataSet titles =
        module().select(QStringLiteral("SELECT ID_PREVODA FROM PREVOD_DATA WHERE NAME = 'Title' ORDER BY ID_PREVODA"));
    ASSERT_EQ(titles.recordCount(), 2) << "another window's and another program's titles stay";
    EXPECT_EQ(titles.fieldAt(0, 0).asInteger(), 200);
    EXPECT_EQ(titles.fieldAt(1, 0).asInteger(), 300);
    // 20 of the 21 seeded texts are left.
    EXPECT_EQ(module().select(QStringLiteral("SELECT * FROM PREVOD_DATA WHERE ID_PREVODA = 100")).recordCount(),
              kEnglish.size() - 1)
        << "the window's other texts stay";
}

TEST_P(KymPrevodTest, SettingsAreWrittenToKeldorIni) {
    settings(QStringLiteral("LANGUAGE=deu\r\nTRANSLATE=0\r\nWRITE.TRANS=1\r\n"));
    start();
    TestWindow window;
    TKymPrevod prevod(&window);
    EXPECT_EQ(prevod.Language(), QStringLiteral("DEU"));
    EXPECT_TRUE(prevod.WriteMode);
    // Settings() does not return until its page is closed, so the closing is queued beforehand and
    // runs in the page's own event loop. It fires only once, and with no modal page open at that
    // moment it does nothing.
    QTimer::singleShot(0, [] {
        if (QWidget* page = QApplication::activeModalWidget())
            page->close();  // the language page, unchanged
    });
    ASSERT_TRUE(prevod.Settings());
    // The settings were read from KymTrans.ini but are written to Keldor.ini, and the language is
    // stored in the capitals it was turned into, deu as DEU.
    const IniFile keldor(module().folder.filePath(QStringLiteral("Keldor.ini")));
    EXPECT_EQ(keldor.readString(QStringLiteral("KYM"), QStringLiteral("LANGUAGE")), QStringLiteral("DEU"));
    EXPECT_EQ(keldor.readString(QStringLiteral("KYM"), QStringLiteral("WRITE.TRANS")), QStringLiteral("1"));
    EXPECT_EQ(keldor.readString(QStringLiteral("KYM"), QStringLiteral("TRANSLATE")), QStringLiteral("0"));
}

// Without this the TEST_P bodies above would not run; with it each runs twice, once on SQLite and
// once on PostgreSQL.
CRPRINT_ON_BOTH_DATA_MODULES(KymPrevodTest);

}  // namespace
