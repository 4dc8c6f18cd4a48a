/*
 * Drives the search dialog with key and mouse events and checks the SQL it issues, the rows its
 * grid holds and the result it hands back. Search does not return until the dialog closes, so
 * every test queues its steps beforehand, with a zero timer or WhenModal, and those steps end by
 * taking a row or rejecting. Values seen inside the steps are kept in locals and mostly compared
 * after Search returns. The statement is read back from the query log, so it has to be fetched
 * right after the action that caused it.
 */
#include "execution/Iskanje.h"

#include "TestDataModule.h"
#include "WhenModal.h"

#include "core/DataSetModel.h"
#include "core/LogRoutines.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

class IskanjeTest : public OnBothDataModules {
protected:
    // The names are picked for the searches: the prefix NOV meets two rows, O'BRIEN carries a
    // quote and KOVAC stays outside both. The base set-up and start() come before the first use of
    // module().
    void SetUp() override {
        OnBothDataModules::SetUp();
        start();
        for (const char* sql : {"INSERT INTO OSB (SFOSB, IME, NZV, MST) VALUES (10, 'Ana', 'NOVAK', 'Ljubljana')",
                                "INSERT INTO OSB (SFOSB, IME, NZV, MST) VALUES (11, 'Marko', 'NOVAKOVIC', 'Maribor')",
                                "INSERT INTO OSB (SFOSB, IME, NZV, MST) VALUES (12, 'Janez', 'O''BRIEN', 'Kranj')",
                                "INSERT INTO OSB (SFOSB, IME, NZV, MST) VALUES (13, 'Peter', 'KOVAC', 'Koper')"})
            module().exec(QString::fromLatin1(sql));
    }
    // The whole file counts as one statement, since the tests compare it for equality. A log that
    // cannot be opened gives a null string, which fails the comparison.
    static QString lastStatement() {
        QFile log(SqlLogDir() + QStringLiteral("Query.log"));
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()).trimmed() : QString();
    }
    // Types a text and presses Enter in the open dialog.
    static void enter(TFIskanje& dialog, const QString& text) {
        // A null text means "press Enter only" and leaves the field as it is; an empty but
        // non-null text would clear it first.
        if (!text.isNull()) {
            dialog.eiskanje->clear();
            QTest::keyClicks(dialog.eiskanje, text);
        }
        QTest::keyClick(dialog.eiskanje, Qt::Key_Return);
    }
};

TEST_P(IskanjeTest, EnterSearchesThenTakesTheRow) {
    TFIskanje dialog;
    QStringList statements;
    // Starts at -1, a count no model gives, so the check for 0 also fails if the queued steps
    // never ran.
    int emptyAtFirst = -1;
    // Queued before Search is called, the steps run once the dialog's own event loop is turning.
    QTimer::singleShot(0, [&] {
        emptyAtFirst = dialog.DBGrid1->model()->rowCount();
        enter(dialog, QStringLiteral("nov"));  // typed in upper case
        statements << lastStatement();
        EXPECT_EQ(dialog.DBGrid1->model()->rowCount(), 2);
        EXPECT_EQ(dialog.DBGrid1->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("*"))
            << "the key column";
        // The first Enter searched for NOV; with the text unchanged, this one accepts the current
        // row and so ends Search.
        enter(dialog, QString());  // the same text: take the row
    });
    // In order: table, key column, extra condition, opening text, and the column that is searched,
    // sorted by and returned as the description.
    const TFIskanje::Result result =
        dialog.Search(QStringLiteral("OSB"), QStringLiteral("SFOSB"), QString(), QString(), QStringLiteral("NZV"));
    EXPECT_EQ(emptyAtFirst, 0) << "no rows until Enter";
    EXPECT_TRUE(result.accepted);
    // Sorted by name, NOVAK (10) stands before NOVAKOVIC (11), so the row taken is the first.
    EXPECT_EQ(result.key, QStringLiteral("10"));
    EXPECT_EQ(result.description, QStringLiteral("NOVAK"));
    EXPECT_EQ(statements.value(0),
              QStringLiteral("Select *\nFrom OSB\nWhere \nUPPER(NZV) LIKE 'NOV%'\nOrder By UPPER(NZV), "
                             "SFOSB\nLIMIT 200 OFFSET 0"));
}

TEST_P(IskanjeTest, AFilterAndAQuoteInTheText) {
    TFIskanje dialog;
    QString filtered, quoted;
    int quotedRows = -1;
    QTimer::singleShot(0, [&] {
        // Read before any key is pressed: a dialog opened with a text has already searched for it.
        filtered = lastStatement();
        enter(dialog, QStringLiteral("O'B"));
        quoted = lastStatement();
        // O'BRIEN has key 12 and so passes SFOSB > 10; the quote is doubled in the SQL and still
        // matches a single one in the data.
        quotedRows = dialog.DBGrid1->model()->rowCount();
        dialog.reject();
    });
    const TFIskanje::Result result =
        dialog.Search(QStringLiteral("OSB"), QStringLiteral("SFOSB"), QStringLiteral("SFOSB > 10"),
                      QStringLiteral("NOV"), QStringLiteral("NZV"));
    EXPECT_FALSE(result.accepted);
    EXPECT_TRUE(result.key.isEmpty());
    EXPECT_EQ(filtered, QStringLiteral("Select *\nFrom OSB\nWhere \nUPPER(NZV) LIKE 'NOV%' and\nSFOSB > 10\nOrder By "
                                       "UPPER(NZV), SFOSB\nLIMIT 200 OFFSET 0"));
    EXPECT_EQ(quotedRows, 1) << "the literal text, within the filter";
    EXPECT_TRUE(quoted.contains(QStringLiteral("UPPER(NZV) LIKE 'O''B%'"))) << quoted.toStdString();
}

TEST_P(IskanjeTest, TheSortListHoldsTheDictionaryLabelsAndChoosesTheColumn) {
    TFIskanje dialog;
    QString sortedByCity;
    QStringList labels;
    QTimer::singleShot(0, [&] {
        for (int i = 0; i < dialog.LBSort->count(); ++i)
            labels << dialog.LBSort->item(i)->text();
        // The sort list and FieldNames run in parallel, so a column's index in one is its row in
        // the other.
        const int city = int(dialog.FieldNames.indexOf(QStringLiteral("MST")));
        ASSERT_GE(city, 0);
        QTest::mouseClick(dialog.LBSort->viewport(), Qt::LeftButton, {},
                          dialog.LBSort->visualItemRect(dialog.LBSort->item(city)).center());
        // No Enter is pressed here: the click on the list alone issues the newly sorted query.
        sortedByCity = lastStatement();
        dialog.reject();
    });
    dialog.Search(QStringLiteral("OSB"), QStringLiteral("SFOSB"), QString(), QStringLiteral("K"),
                  QStringLiteral("NZV"));
    ASSERT_GE(labels.size(), 3);
    EXPECT_EQ(labels.mid(0, 3), (QStringList{QStringLiteral("*"), QStringLiteral("Naziv"), QStringLiteral("Ime")}))
        << "labels, not column names";
    for (int c = 0; c < dialog.DBGrid1->model()->columnCount(); ++c) {
        const QString label = dialog.DBGrid1->model()->headerData(c, Qt::Horizontal).toString();
        EXPECT_GE(dialog.DBGrid1->columnWidth(c),
                  dialog.DBGrid1->horizontalHeader()->fontMetrics().horizontalAdvance(label))
            << label.toStdString();
    }
    EXPECT_EQ(dialog.FieldNames.mid(0, 3),
              (QStringList{QStringLiteral("SFOSB"), QStringLiteral("NZV"), QStringLiteral("IME")}));
    // The line break in the expected text pins the key as the last sort term, after the chosen
    // column.
    EXPECT_TRUE(sortedByCity.contains(QStringLiteral("Order By UPPER(MST), SFOSB\n"))) << sortedByCity.toStdString();
}

TEST_P(IskanjeTest, TypingReplacesTheTextItOpenedWithAndBrisiGivesTheFocusBack) {
    TFIskanje dialog;
    QString typed, afterClearing;
    bool focusedAfterClearing = false;
    WhenModal<TFIskanje> answer([&](TFIskanje& shown) {
        // Keys sent to the window go to whichever widget has the focus, so the typing must wait
        // until the search field has it.
        ASSERT_TRUE(QTest::qWaitFor([&shown] { return shown.eiskanje->hasFocus(); }));
        for (char key : {'k', 'o', 'v'})
            QTest::keyClick(shown.windowHandle(), key);  // to the widget that has the focus
        // Had the opening text not been selected, the typed letters would have joined it instead
        // of leaving just KOV.
        typed = shown.eiskanje->text();
        auto* clear = shown.findChild<QPushButton*>(QStringLiteral("BBrisi"));
        ASSERT_NE(clear, nullptr);
        // The click goes to the window, so the button's centre is first mapped to the dialog's
        // coordinates.
        QTest::mouseClick(shown.windowHandle(), Qt::LeftButton, {}, clear->mapTo(&shown, clear->rect().center()));
        afterClearing = shown.eiskanje->text();
        focusedAfterClearing = shown.eiskanje->hasFocus();
        shown.reject();
    });
    dialog.Search(QStringLiteral("OSB"), QStringLiteral("SFOSB"), QString(), QStringLiteral("Nov"),
                  QStringLiteral("NZV"));
    EXPECT_EQ(typed, QStringLiteral("KOV")) << "the text it opened with was selected";
    EXPECT_TRUE(afterClearing.isEmpty());
    EXPECT_TRUE(focusedAfterClearing);
}

// Opened with a text, emptied with "Briši": Enter searches the empty text and
// takes no row; only a second Enter takes one.
TEST_P(IskanjeTest, EnterAfterBrisiSearchesAndChoosesNothing) {
    TFIskanje dialog;
    bool openAfterEnter = false;
    int rows = -1;
    WhenModal<TFIskanje> answer([&](TFIskanje& shown) {
        ASSERT_EQ(shown.DBGrid1->model()->rowCount(), 2) << "NOVAK and NOVAKOVIC";
        QTest::mouseClick(shown.findChild<QPushButton*>(QStringLiteral("BBrisi")), Qt::LeftButton);
        // The field is now empty while the last search was for NOV, so this Enter counts as a new
        // search and not as a choice.
        QTest::keyClick(shown.eiskanje, Qt::Key_Return);
        openAfterEnter = shown.isVisible() && shown.result() != QDialog::Accepted;
        rows = shown.DBGrid1->model()->rowCount();
        shown.reject();
    });
    const TFIskanje::Result result = dialog.Search(QStringLiteral("OSB"), QStringLiteral("SFOSB"), QString(),
                                                   QStringLiteral("NOV"), QStringLiteral("NZV"));
    EXPECT_TRUE(openAfterEnter);
    EXPECT_EQ(rows, 4) << "every row, none chosen";
    EXPECT_FALSE(result.accepted);
    EXPECT_TRUE(result.key.isEmpty());
}

// A firm's names are written as people write them: "nov" finds "Novak" and
// "NOVAK" alike, on PostgreSQL too, a page of rows at a time as the clerk
// scrolls down, each row once; a search that finds very many says so.
TEST_P(IskanjeTest, FindsInAnyCaseAPageAtATimeAndCountsWhatItFound) {
    // Keys 1000 to 1449, half "Novak" and half "novak". With NOVAK and NOVAKOVIC from the set-up,
    // "nov" finds 450 + 2 = 452. The 450 names are equal in upper case, so only the key orders
    // them across page borders.
    module().exec(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 449) "
        "INSERT INTO OSB (SFOSB, IME, NZV) SELECT 1000 + i, 'Oseba', CASE WHEN i % 2 = 0 THEN 'Novak' ELSE 'novak' END "
        "FROM n"));
    // Counting from 0 to 10000 gives 10001 rows, one more than the 10.000 at which the label stops
    // giving an exact number.
    module().exec(
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 10000) "
                       "INSERT INTO OSB (SFOSB, IME, NZV) SELECT 5000 + i, 'Oseba', 'Krajnc' FROM n"));
    module().exec(QStringLiteral("INSERT INTO OSB (SFOSB, IME, NZV) VALUES (20, 'Mojca', 'kovačič')"));
    TFIskanje dialog;
    // Filled in order: the first page, the count after each of three Ctrl+End presses, then the
    // first page of the second search; five values in all.
    QList<int> shown;
    QStringList counted, keys;
    bool atLast = false;
    QString typedText;
    WhenModal<TFIskanje> answer([&](TFIskanje& window) {
        enter(window, QStringLiteral("nov"));
        shown << window.DBGrid1->model()->rowCount();
        counted << window.LZadetki->text();
        window.DBGrid1->setFocus();
        // At 200 rows a page, 452 rows need two pages after the first, so three presses reach the
        // end.
        for (int end = 0; end < 3; ++end) {  // Ctrl+End: to the last row, and the grid reads on
            QTest::keyClick(window.DBGrid1, Qt::Key_End, Qt::ControlModifier);
            shown << window.DBGrid1->model()->rowCount();
        }
        const QModelIndex last = window.DBGrid1->currentIndex();
        atLast = last.row() == window.DBGrid1->model()->rowCount() - 1;
        for (int r = 0; r < window.DBGrid1->model()->rowCount(); ++r)
            keys << window.DBGrid1->model()->index(r, 0).data().toString();
        enter(window, QStringLiteral("kra"));
        counted << window.LZadetki->text();
        shown << window.DBGrid1->model()->rowCount();
        window.eiskanje->clear();  // beyond ASCII too: "kovač"
        QTest::keyClicks(window.eiskanje, QStringLiteral("kova"));
        // The letter is sent as a hand-made key event because keyClicks types only characters it
        // can map to Latin-1 keys.
        QKeyEvent typed(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("č"));
        QApplication::sendEvent(window.eiskanje, &typed);
        typedText = window.eiskanje->text();
        // Null keeps KOVAČ in the field. KOVAC from the set-up must not match it, which leaves
        // kovačič as the one hit.
        enter(window, QString());
        counted << window.LZadetki->text();
        window.reject();
    });
    dialog.Search(QStringLiteral("OSB"), QStringLiteral("SFOSB"), QString(), QString(), QStringLiteral("NZV"));
    ASSERT_EQ(shown.size(), 5);
    EXPECT_EQ(shown[0], 200) << "the first page";
    EXPECT_GT(shown[1], 200) << "more as the clerk goes down";
    EXPECT_EQ(shown.mid(3), (QList<int>{452, 200})) << "all of them at the end; a new search starts again";
    EXPECT_TRUE(atLast);
    EXPECT_EQ(typedText, QStringLiteral("KOVAČ"));
    EXPECT_EQ(counted, (QStringList{QStringLiteral("Zadetkov: 452"), QStringLiteral("Zadetkov: več kot 10.000"),
                                    QStringLiteral("Zadetkov: 1")}));
    // A row repeated at a page border would shrink the set below the 452 rows read.
    EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()).size(), 452) << "no row twice, none left out";
    EXPECT_TRUE(keys.contains(QStringLiteral("10")) && keys.contains(QStringLiteral("11")));
}

// GoogleTest runs TEST_P bodies only for instantiated parameters, so this line has to name the
// fixture.
CRPRINT_ON_BOTH_DATA_MODULES(IskanjeTest);

}  // namespace
