/*
 * Drives the report parameter window against a test database and checks what it builds from the
 * stored rows and the clerk's input. Each test calls start(), stores what it needs in the
 * catalogue tables and lets PrepareReport(1) build the controls, which are then found by name, S_
 * plus the parameter's id and R_ for the upper end of a range. From there a test calls FillFields
 * or RetrieveFormulas and compares the texts, or runs ExecuteReport and reads the exported PDF
 * back. Database rows and report files must be in place before PrepareReport reads them, and tests
 * of typing and focus first wait for the window to become active.
 */
#include "execution/Iskanje.h"
#include "execution/LookupSuggestions.h"
#include "execution/PrintReport.h"

#include "QtPrinters.h"
#include "TestDataModule.h"
#include "WhenModal.h"

#include "platform/Regional.h"
#include "reportengine/ReportFile.h"
#include "uikit/ACComboBox.h"
#include "uikit/DateEdit.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// One parameter row of report 1: id, kind (tip_par), field, label,
// comparison, data type, default, visible, lookup columns.
struct Row {
    int id;
    // "S" rows become conditions of the selection formula. "F" and "P" rows add no condition: they
    // name a parameter of the report, with "F" written as {?NAME} and "P" as the bare name.
    const char* kind;
    const char* field;
    const char* label;
    // The operator as the expected formulas show it: 0 is =, 1 is >, 2 is >=, 5 is a date range
    // with a second control, 6 is "in [ ]" and 7 is <>.
    int comparison;
    // Decides how a value is written into the formula: "S" in single quotes, "N" as a bare number
    // with a decimal point, "D" as Date(yyyy,mm,dd).
    const char* type;
    // Either a plain value or a token between bars, such as |datum|, that is resolved when the
    // window is prepared. It goes into SQL unescaped, so a quote in it must be doubled here.
    const char* defaultValue = "";
    // With 0 the default still goes into the selection formula, but the row gives no filter line.
    // Without a default a hidden row contributes nothing.
    int visible = 1;
    // "Y" turns the field into a look-up box, and the columns below then say where its items come
    // from.
    const char* key = "N";
    const char* table = "";
    const char* keyField = "";
    const char* descField = "";
    // "T" looks the items up in the database table named above; "F" takes them from a text file of
    // that name in the Report folder.
    const char* source = "";
};

// Leaves start() to the tests, so that one can put files such as Report.ini into the module's
// folder first.
class PrintReportTest : public OnBothDataModules {
protected:
    // The base class goes first because module() is used straight after it. The blanks around the
    // title and the |uporabnik| token in the filter are deliberate input: tests expect the title
    // trimmed and the token replaced by the quoted user name.
    void SetUp() override {
        OnBothDataModules::SetUp();
        QDir().mkpath(module().folder.filePath(QStringLiteral("Report")));
        // Unit 3 is the first one, which the window preselects for a user without a unit; the note
        // formulas read their row of PDB by it.
        module().exec(QStringLiteral("INSERT INTO ORG (SFORG, KRT, NZV) VALUES (3, 'LJ', 'Ljubljana')"));
        module().exec(QStringLiteral("INSERT INTO ORG (SFORG, KRT, NZV) VALUES (4, 'MB', 'Maribor')"));
        module().exec(
            QStringLiteral("INSERT INTO POROCILA (ID_POROCILA, NASLOV_POR, DATOTEKA_POR, FILTER_POROCILA) "
                           "VALUES (1, ' Seznam pogodb ', 'Pogodbe.rpt', '{OSB.USR} = |uporabnik|')"));
    }
    // Stores the list as parameters of report 1 in the order given. The arguments are filled in
    // chained steps that follow the ascending place markers, so a new column needs its marker and
    // its argument at the same position, and a value must not itself contain something like %9.
    void rows(const QList<Row>& list) {
        // Becomes SORTIRANJE, counted from 1 on every call, so the order in the list and not the
        // id sets the sort value.
        int order = 0;
        for (const Row& r : list)
            module().exec(
                QStringLiteral(
                    "INSERT INTO POROCILA_PAR (ID_PARAMETRA, ID_POROCILA, TIP_PAR, POLJE, NASLOV_PAR, PREVERI, "
                    "TIP_PODATKA, "
                    "PRIVZETO, VIDNO, KLJUC, TABELA, POLJEKLJUC, POLJEOPIS, TIPKLJUC, SOURCE, SORTIRANJE) VALUES "
                    "(%1, 1, '%2', '%3', '%4', %5, '%6', '%7', %8, '%9', '%10', '%11', '%12', 'N', '%13', %14)")
                    .arg(r.id)
                    .arg(QLatin1StringView(r.kind), QLatin1StringView(r.field), QString::fromUtf8(r.label))
                    .arg(r.comparison)
                    .arg(QLatin1StringView(r.type), QLatin1StringView(r.defaultValue))
                    .arg(r.visible)
                    .arg(QLatin1StringView(r.key), QLatin1StringView(r.table), QLatin1StringView(r.keyField),
                         QLatin1StringView(r.descField), QLatin1StringView(r.source))
                    .arg(++order));
    }
    // The window of report 1 with one look-up field of contracts (key IDPOG,
    // shown by KRTKDD), open and active; its field (null when it did not open).
    TACComboBox* openWithContractLookup(TFPrintReport& window) {
        // Comparison 6 makes the box collect several contracts into an "in [ ]" list, where
        // comparison 0 would give a single equality.
        rows({Row{1, "S", "{POG.IDPOG}", "Pogodba", 6, "N", "", 1, "Y", "POG", "IDPOG", "KRTKDD", "T"}});
        if (!window.PrepareReport(1))
            return nullptr;
        // Focus and key events reach the fields reliably only in an active window, hence the wait
        // before the field is handed out.
        window.show();
        QApplication::setActiveWindow(&window);
        if (!QTest::qWaitForWindowActive(&window))
            return nullptr;
        // The name comes from the row's id 1. The cast gives null as well when the control exists
        // but is no look-up box, so callers check one result for both.
        return qobject_cast<TACComboBox*>(window.PFields->findChild<QWidget*>(QStringLiteral("S_1")));
    }
};

TEST_P(PrintReportTest, TwentyRowsMakeTheWindow625High) {
    start();
    QList<Row> many;
    // Twenty equal rows fix the amount of content, so the height compared below depends on the
    // layout alone.
    for (int i = 1; i <= 20; ++i)
        many << Row{i, "S", "{POG.KRTKDD}", "Oznaka", 0, "S"};
    // Only the first label is too long for its column, so the smaller font and the tooltip can be
    // checked on it alone.
    many[0].label = "Zelo dolgo besedilo oznake, ki ne gre v širino";
    rows(many);
    TFPrintReport window;
    ASSERT_TRUE(window.PrepareReport(1));
    EXPECT_EQ(window.frameGeometry().height(), 625);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("1 Seznam pogodb"));
    // Only labels placed directly on the panel are parameter captions; a recursive search would
    // also bring in labels inside the controls.
    const QList<QLabel*> labels = window.PFields->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
    QLabel* longLabel = nullptr;
    for (QLabel* l : labels)
        if (l->text().startsWith(QStringLiteral("Zelo")))
            longLabel = l;
    ASSERT_NE(longLabel, nullptr);
    EXPECT_EQ(longLabel->font().pointSize(), 7);
    EXPECT_EQ(longLabel->toolTip(), longLabel->text());
    EXPECT_EQ(longLabel->property("Tag").toInt(), 1) << "left untranslated";
    EXPECT_EQ(window.SfOrg->SelectedKey(), QStringLiteral("3")) << "a user without a unit gets the first one";
}

TEST_P(PrintReportTest, DefaultsTokensAndLookupFiles) {
    // Written before start(). The [VALUES] section answers tokens that are not built in: |dvaluta|
    // finds EUR and |POGODBA finds 1001.
    module().folder.writeFile(QStringLiteral("Report.ini"), "[VALUES]\r\ndvaluta=EUR\r\nPOGODBA=1001\r\n");
    // A line is the key, a blank and the text. The C++ literal leaves two backslashes in the file;
    // the item text shows them as a comma, while the description keeps them as stored.
    module().folder.writeFile(QStringLiteral("Report/Vrste.txt"), "P Pravne\\\\osebe\r\nF Fizične osebe\r\n");
    start();
    // The rows cover the sources of a default: today's date, the ini file with and without a
    // closing bar, a list file, a fixed date on a range, and the period from the database.
    rows({Row{1, "S", "{POG.DAN}", "Datum", 0, "D", "|datum|"}, Row{2, "F", "{?VALUTA}", "Valuta", 0, "S", "|dvaluta|"},
          Row{3, "F", "{?POG}", "Pogodba", 0, "S", "|POGODBA"},
          Row{4, "S", "{OSB.VRSTA}", "Vrsta", 0, "S", "", 1, "Y", "Vrste.txt", "", "", "F"},
          Row{5, "S", "{POG.DAN}", "Obdobje", 5, "D", "05.03.2024"},
          Row{6, "F", "{?OBD}", "Obdobje obdelave", 0, "N", "|OBD|"}});
    // The |OBD| token takes its period from this row, which must exist before PrepareReport
    // resolves the defaults.
    module().exec(QStringLiteral("INSERT INTO ZDN (SFDJV, IDOBD) VALUES ('L', 202412)"));
    TFPrintReport window;
    ASSERT_TRUE(window.PrepareReport(1));
    // Gives null for a missing control. The casts below do not check for that, so a renamed
    // control would crash the test instead of failing an expectation.
    const auto edit = [&](const char* name) { return window.PFields->findChild<QWidget*>(QString::fromLatin1(name)); };
    EXPECT_EQ(qobject_cast<TDateEdit*>(edit("S_1"))->DateValue(), QDate::currentDate());
    EXPECT_EQ(qobject_cast<QLineEdit*>(edit("S_2"))->text(), QStringLiteral("EUR"));
    EXPECT_EQ(qobject_cast<QLineEdit*>(edit("S_3"))->text(), QStringLiteral("1001"))
        << "no closing bar: the rest is the key";
    auto* kinds = qobject_cast<TACComboBox*>(edit("S_4"));
    ASSERT_EQ(kinds->count(), 2);
    EXPECT_EQ(kinds->itemText(0), QStringLiteral("Pravne,osebe"));
    EXPECT_EQ(kinds->itemKey(0), QStringLiteral("P"));
    EXPECT_EQ(kinds->itemDescription(0), QStringLiteral("Pravne\\\\osebe"));
    // The list is filled from the file but nothing is chosen, because the row has an empty
    // default.
    EXPECT_EQ(kinds->currentIndex(), -1);
    EXPECT_EQ(qobject_cast<TDateEdit*>(edit("R_5"))->DateValue(), QDate(2024, 3, 5)) << "a range's second value";
    EXPECT_EQ(qobject_cast<QLineEdit*>(edit("S_6"))->text(), QStringLiteral("202412")) << "|OBD|: the period of line L";
}

TEST_P(PrintReportTest, TheReportsFilesAreFoundInAnyLetterCaseAndBackslashedFolders) {
    start();
    // The catalogue names Pogodbe.rpt, so on a file system that tells letter case apart an exact
    // lookup would miss this file.
    const QString report = module().folder.writeFile(QStringLiteral("Report/pogodbe.RPT"), "<report/>");
    const QString script =
        module().folder.writeFile(QStringLiteral("Report/skripte/priprava.sql"), "select 1 from ID;\n");
    // OPIS_POROCILA holds the path of the script. The stored text has one backslash as folder
    // separator and differs from the file on disk in the letter case of folder, name and
    // extension.
    module().exec(QStringLiteral("UPDATE POROCILA SET OPIS_POROCILA = 'Skripte\\Priprava.SQL' WHERE ID_POROCILA = 1"));
    TFPrintReport window;
    ASSERT_TRUE(window.PrepareReport(1));
    // Canonical paths are compared because the window may reach the same file through another
    // spelling or a link. A path that does not exist gives an empty string and so cannot match.
    EXPECT_EQ(QFileInfo(window.ReportFile).canonicalFilePath(), QFileInfo(report).canonicalFilePath());
    EXPECT_EQ(QFileInfo(window.ScriptFile).canonicalFilePath(), QFileInfo(script).canonicalFilePath());
}

TEST_P(PrintReportTest, EnteredValuesBecomeTheSelectionFormulaAndTheFilterLines) {
    start();
    // The contract chosen below; its SFOSB of 10 is where the expected PersonCode comes from.
    module().exec(QStringLiteral("INSERT INTO POG (IDPOG, SFOSB, SFORG, DAN) VALUES (7, 10, 3, '2024-03-05')"));
    // One row for each route a value can take: quoted text, date range, look-up list, hidden
    // default and report parameter.
    rows({Row{1, "S", "{OSB.NZV}", "Ime", 0, "S"}, Row{2, "S", "{POG.DAN}", "Obdobje", 5, "D"},
          Row{3, "S", "{POG.IDPOG}", "Pogodba", 6, "N", "", 1, "Y", "POG", "IDPOG", "KRTKDD", "T"},
          Row{4, "S", "{POG.SFORG}", "Enota", 2, "N", "3", 0}, Row{5, "P", "DATUM", "Datum", 0, "D"}});
    TFPrintReport window;
    ASSERT_TRUE(window.PrepareReport(1));
    // The fixture puts no report file in the test folder, so the demo report is loaded here; it
    // supplies the parameter that ParamFields() is checked for.
    window.CR.setReportName(QStringLiteral(CRPRINT_SOURCE_DIR "/demo/Report/Pogodbe.rpt"));
    const auto child = [&](const char* name) { return window.PFields->findChild<QWidget*>(QString::fromLatin1(name)); };
    QTest::keyClicks(child("S_1"), QStringLiteral("O'Neil"));
    qobject_cast<TDateEdit*>(child("S_2"))->setDateValue(QDate(2024, 3, 1));
    qobject_cast<TDateEdit*>(child("R_2"))->setDateValue(QDate(2024, 3, 31));
    auto* contracts = qobject_cast<TACComboBox*>(child("S_3"));
    contracts->AddItem(QStringLiteral("7"), QStringLiteral("K7"));
    contracts->AddItem(QStringLiteral("9"), QStringLiteral("K9"));
    // The current item is contract 9, yet FillFields puts both items into the list and takes the
    // first of them, 7, as ContractId.
    contracts->setCurrentIndex(1);
    qobject_cast<TDateEdit*>(child("S_5"))->setDateValue(QDate(2024, 4, 2));
    // Emptied so that the comparison sees just what FillFields puts in, not a selection that came
    // with the report.
    window.CR.SelectionFormula.clear();
    window.FillFields();
    // Every entry after the first starts with " and ", so the list can be joined as it is. The
    // upper end of the range is written as "before the next day": 31 March becomes
    // <Date(2024,04,01).
    EXPECT_EQ(window.CR.SelectionFormula,
              (QStringList{QStringLiteral("{OSB.NZV}='O''Neil'"),
                           QStringLiteral(" and ({POG.DAN}>=Date(2024,03,01) and {POG.DAN}<Date(2024,04,01))"),
                           QStringLiteral(" and {POG.IDPOG} in [7, 9]"), QStringLiteral(" and {POG.SFORG}>=3")}));
    // The lines are already prepared for a quoted Crystal string: the apostrophe is doubled, and
    // K7 and K9 are split by text that closes the quote, adds Chr(13) and opens it again. The
    // hidden unit and the report parameter have no line.
    EXPECT_EQ(window.FilterLines,
              (QStringList{QStringLiteral("Ime: O''Neil"), QStringLiteral("Obdobje 01.03.2024 - 31.03.2024"),
                           QStringLiteral("Pogodba: (K7,'+Chr(13)+'K9)")}));
    // The upper end of the range gives the report date, not the 2 April entered for the report
    // parameter.
    EXPECT_EQ(window.ReportDate, QStringLiteral("31.03.2024"));
    EXPECT_EQ(window.ContractId, QStringLiteral("7"));
    EXPECT_EQ(window.PersonCode, QStringLiteral("10"));
    EXPECT_EQ(window.CR.ParamFields()[0].CurrentValue, QStringLiteral("2024,04,02"));
    // QuotedLines only wraps the lines in quotes and joins them with Chr(13). It must not double
    // quotes again, since O''Neil arrives doubled.
    EXPECT_EQ(TFPrintReport::QuotedLines(window.FilterLines),
              QStringLiteral(
                  "'Ime: O''Neil'+Chr(13)+'Obdobje 01.03.2024 - 31.03.2024'+Chr(13)+'Pogodba: (K7,'+Chr(13)+'K9)'"));
    // The replacement brings its own quotes, so the stored filter writes the token without any.
    EXPECT_EQ(window.ZamenjajSpremenljivkeVSelectionu(window.StoredFilter), QStringLiteral("{OSB.USR} = 'ana'"));
}

TEST_P(PrintReportTest, EdgeCasesOfTheEnteredValues) {
    start();
    // Each case is a catalogue, the keys typed into it and the exact texts expected. They run
    // through real key events, so the controls' own input handling is part of what is checked.
    const struct {
        const char* name;
        QList<Row> rows;
        // The keys are read as Latin-1, so these texts must stay within it. Typing K7 into a
        // look-up without choosing an item leaves no key, and the field then counts as empty.
        QList<QPair<const char*, const char*>> typed;  // control, keys
        // Numbers are rewritten with a decimal point: 1.234,5 becomes 1234.5, while 75.5 stays as
        // it is. All 19 digits of 1234567890,123456789 must survive, more than a double can hold.
        // In a list of numbers the semicolon separates, which leaves the comma free for decimals:
        // "75,5; 1.234,5;80" gives [75.5, 1234.5, 80]. A text that is no number is put in quotes,
        // so "1 or true" remains one value.
        QStringList selection;
        // Shows the value as typed, not as converted: 75,5 keeps its comma. Equality is written as
        // a colon, other comparisons with their sign, and a range without a lower date leaves that
        // side empty, as in "Obdobje  - 31.03.2024".
        QStringList filter;
    } cases[] = {
        {"a surname", {Row{1, "S", "{OSB.NZV}", "Ime", 0, "S"}}, {{"S_1", "W"}}, {"{OSB.NZV}='W'"}, {"Ime: W"}},
        {"two rows",
         {Row{1, "S", "{OSB.NZV}", "Ime", 0, "S"}, Row{2, "S", "{POG.SFORG}", "Enota", 7, "N"}},
         {{"S_1", "W"}, {"S_2", "4"}},
         {"{OSB.NZV}='W'", " and {POG.SFORG}<>4"},
         {"Ime: W", "Enota <> 4"}},
        {"only the upper date",
         {Row{1, "S", "{POG.DAN}", "Obdobje", 5, "D"}},
         {{"R_1", "31032024"}},
         {"{POG.DAN}<Date(2024,04,01)"},
         {"Obdobje  - 31.03.2024"}},
        {"typed, not chosen",
         {Row{1, "S", "{POG.IDPOG}", "Pogodba", 0, "N", "", 1, "Y", "POG", "IDPOG", "KRTKDD", "T"}},
         {{"S_1", "K7"}},
         {},
         {}},
        {"no such parameter", {Row{1, "F", "{?NI}", "Valuta", 0, "S"}}, {{"S_1", "EUR"}}, {}, {"Valuta: EUR"}},
        {"hidden without default", {Row{1, "S", "{POG.SFORG}", "Enota", 0, "N", "", 0}}, {}, {}, {}},
        {"a number that is none",
         {Row{1, "S", "{POG.IDPOG}", "Pogodba", 0, "N"}},
         {{"S_1", "1 or true"}},
         {"{POG.IDPOG}='1 or true'"},
         {"Pogodba: 1 or true"}},
        {"a decimal comma",
         {Row{1, "S", "{NRC.LOT}", "Količina nad", 1, "N"}},
         {{"S_1", "75,5"}},
         {"{NRC.LOT}>75.5"},
         {"Količina nad > 75,5"}},
        {"thousands points",
         {Row{1, "S", "{NRC.LOT}", "Količina nad", 1, "N"}},
         {{"S_1", "1.234,5"}},
         {"{NRC.LOT}>1234.5"},
         {"Količina nad > 1.234,5"}},
        {"a decimal point",
         {Row{1, "S", "{NRC.LOT}", "Količina nad", 1, "N"}},
         {{"S_1", "75.5"}},
         {"{NRC.LOT}>75.5"},
         {"Količina nad > 75.5"}},
        {"a double quote stays one",
         {Row{1, "S", "{OSB.NZV}", "Ime", 0, "S"}},
         {{"S_1", "Kym \"d.d.\""}},
         {"{OSB.NZV}='Kym \"d.d.\"'"},
         {"Ime: Kym \"d.d.\""}},
        {"a typed list is read as values",
         {Row{1, "S", "{POG.SFDJV}", "Dejavnost", 6, "S"}},
         {{"S_1", "'L','V'"}},
         {"{POG.SFDJV} in ['L', 'V']"},
         {"Dejavnost: ()"}},
        {"a typed list without quotes, a quote in a text",
         {Row{1, "S", "{OSB.NZV}", "Ime", 6, "S"}},
         {{"S_1", "O'Neil, \"Kym d.d.\""}},
         {"{OSB.NZV} in ['O''Neil', 'Kym d.d.']"},
         {"Ime: ()"}},
        {"every digit typed",
         {Row{1, "S", "{NRC.LOT}", "Količina nad", 1, "N"}},
         {{"S_1", "1234567890,123456789"}},
         {"{NRC.LOT}>1234567890.123456789"},
         {"Količina nad > 1234567890,123456789"}},
        {"a list of numbers with a plus and a small one",
         {Row{1, "S", "{NRC.LOT}", "Količina", 6, "N"}},
         {{"S_1", "+5; 0,00001"}},
         {"{NRC.LOT} in [5, 0.00001]"},
         {"Količina: ()"}},
        {"a typed list of numbers with decimal commas",
         {Row{1, "S", "{NRC.LOT}", "Količina", 6, "N"}},
         {{"S_1", "75,5; 1.234,5;80"}},
         {"{NRC.LOT} in [75.5, 1234.5, 80]"},
         {"Količina: ()"}},
        {"a hidden list goes in as stored",
         {Row{1, "S", "{POG.SFDJV}", "Dejavnost", 6, "S", "''L'',''V''", 0}},
         {},
         {"{POG.SFDJV} in ['L','V']"},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The database lives through the whole loop, so the rows of the previous case must go
        // before the same ids are stored again.
        module().exec(QStringLiteral("DELETE FROM POROCILA_PAR"));
        rows(c.rows);
        // A new window for each case, because the controls are built from the rows just stored and
        // must not carry over earlier input.
        TFPrintReport window;
        ASSERT_TRUE(window.PrepareReport(1));
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        for (const auto& [control, keys] : c.typed) {
            QWidget* input = window.PFields->findChild<QWidget*>(QString::fromLatin1(control));
            ASSERT_NE(input, nullptr) << control;
            input->setFocus();
            // Typing starts at the first position so that the digits 31032024 fill day, month and
            // year in turn.
            if (auto* date = qobject_cast<TDateEdit*>(input))
                date->setCursorPosition(0);
            QTest::keyClicks(input, QString::fromLatin1(keys));
            QTest::keyClick(input, Qt::Key_Return);  // on to the next field
        }
        window.CR.SelectionFormula.clear();
        window.FillFields();
        EXPECT_EQ(window.CR.SelectionFormula, c.selection);
        EXPECT_EQ(window.FilterLines, c.filter);
        window.close();
    }
    // A text that cannot be read as a date is turned into today's date, so the formula stays well
    // formed.
    EXPECT_EQ(TFPrintReport::ConvertFilterValue(QStringLiteral("ni datum"), QStringLiteral("D")),
              QStringLiteral("Date(%1)").arg(QDate::currentDate().toString(QStringLiteral("yyyy,MM,dd"))));
}

TEST_P(PrintReportTest, ATypedNumberThatIsNoneIsRefusedBeforeAnythingRuns) {
    start();
    module().exec(QStringLiteral("UPDATE POROCILA SET OPIS_POROCILA = 'Priprava.sql' WHERE ID_POROCILA = 1"));
    // The script would leave one row in REPORT_SQL, which is how the test can tell whether it ran.
    module().folder.writeFile(QStringLiteral("Report/Priprava.sql"),
                              "insert into report_sql (computer) values ('X');\n");
    rows({Row{1, "S", "{OSB.NZV}", "Ime", 0, "S"}, Row{2, "S", "{NRC.LOT}", "Količina nad", 1, "N"}});
    TFPrintReport window;
    ASSERT_TRUE(window.PrepareReport(1));
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto* amount = window.PFields->findChild<QLineEdit*>(QStringLiteral("S_2"));
    ASSERT_NE(amount, nullptr);
    amount->setFocus();
    QTest::keyClicks(amount, QStringLiteral("75,5 kosov"));
    // The field itself accepts letters, so the refusal has to come from the check behind the
    // preview button.
    ASSERT_EQ(amount->text(), QStringLiteral("75,5 kosov"));
    QTest::mouseClick(window.BPregled, Qt::LeftButton);
    // The message quotes the typed text and names the field by its label, so the clerk can tell
    // which of several fields is meant.
    EXPECT_EQ(module().dialogs.texts(),
              QStringList{QStringLiteral("Vrednost '75,5 kosov' v polju Količina nad ni število.")})
        << module().dialogs.texts().join(u'|').toStdString();
    EXPECT_EQ(QApplication::focusWidget(), amount) << "back in the field to mend it";
    EXPECT_EQ(module().select(QStringLiteral("SELECT * FROM REPORT_SQL")).recordCount(), 0) << "the script did not run";
    EXPECT_EQ(window.CR.Preview(), nullptr);

    // Mended, the run goes on to the report file, which this installation lacks.
    amount->setText(QStringLiteral("75,5"));
    // The second click shows the order of the checks: the number passes, the missing report file
    // stops the run, and the script has still not been started.
    QTest::mouseClick(window.BPregled, Qt::LeftButton);
    ASSERT_EQ(module().dialogs.texts().size(), 2);
    EXPECT_TRUE(module().dialogs.texts().last().startsWith(QStringLiteral("Datoteka poročila ")))
        << module().dialogs.texts().last().toStdString();
    EXPECT_EQ(module().select(QStringLiteral("SELECT * FROM REPORT_SQL")).recordCount(), 0)
        << "nothing runs without the report";
}

// A look-up or a file's list emptied by the clerk (Ctrl+A, Backspace) chooses
// nothing: no condition, no parameter, no filter line.
// Esc closes the window from whichever field has the focus; in a date whose
// text was changed the first Esc takes the change back.
TEST_P(PrintReportTest, EscapeClosesTheWindowAndFirstUndoesATypedDate) {
    start();
    // A date, a look-up and a plain text field, since these are different controls that could each
    // handle Esc in their own way.
    rows({Row{1, "S", "{POG.DATUM}", "Datum", 0, "D", "01.02.2024"},
          Row{2, "S", "{POG.IDPOG}", "Pogodba", 0, "N", "", 1, "Y", "POG", "IDPOG", "KRTKDD", "T"},
          Row{3, "S", "{POG.KRTKDD}", "Oznaka", 0, "S"}});
    for (const char* name : {"S_1", "S_2", "S_3"}) {
        SCOPED_TRACE(name);
        // Made anew on each pass because Esc has closed the previous one.
        TFPrintReport window;
        ASSERT_TRUE(window.PrepareReport(1));
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        QWidget* field = window.PFields->findChild<QWidget*>(QString::fromLatin1(name));
        ASSERT_NE(field, nullptr);
        field->setFocus();
        if (auto* date = qobject_cast<TDateEdit*>(field)) {
            // Home puts the cursor on the first digit, so that typing 2 really alters 01.02.2024;
            // the assertion below makes sure there is a change to take back.
            QTest::keyClick(date, Qt::Key_Home);
            QTest::keyClicks(date, QStringLiteral("2"));
            ASSERT_NE(date->text(), QStringLiteral("01.02.2024"));
            QTest::keyClick(date, Qt::Key_Escape);
            EXPECT_EQ(date->text(), QStringLiteral("01.02.2024"));
            EXPECT_TRUE(window.isVisible()) << "the first Esc only takes the typed change back";
        }
        // Sent to whichever widget holds the focus, as a real key press would be. For the date
        // this is the second Esc, with no change left to undo.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        EXPECT_FALSE(window.isVisible());
    }
}

TEST_P(PrintReportTest, AClearedLookupContributesNothing) {
    start();
    module().exec(QStringLiteral("INSERT INTO POG (IDPOG, SFOSB, KRTKDD) VALUES (2003, 10, 'KDD2003')"));
    module().folder.writeFile(QStringLiteral("Report/Vrste.txt"), "F Fizična oseba\r\nP Pravna oseba\r\n");
    // The default 2003 starts the first box with a contract already chosen, so there is a choice
    // to clear. The second box gets its items from the file and its choice from the test.
    rows({Row{1, "S", "{POG.IDPOG}", "Pogodba", 0, "N", "2003", 1, "Y", "POG", "IDPOG", "KRTKDD", "T"},
          Row{2, "S", "{OSB.VRSTA}", "Vrsta", 0, "S", "", 1, "Y", "Vrste.txt", "", "", "F"}});
    TFPrintReport window;
    ASSERT_TRUE(window.PrepareReport(1));
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto* contract = qobject_cast<TACComboBox*>(window.PFields->findChild<QWidget*>(QStringLiteral("S_1")));
    auto* kind = qobject_cast<TACComboBox*>(window.PFields->findChild<QWidget*>(QStringLiteral("S_2")));
    kind->setCurrentIndex(1);
    window.CR.SelectionFormula.clear();
    window.FillFields();
    // Proves that both boxes contribute while they hold a choice; without this the empty result
    // further down could pass for the wrong reason.
    EXPECT_EQ(window.CR.SelectionFormula,
              (QStringList{QStringLiteral("{POG.IDPOG}=2003"), QStringLiteral(" and {OSB.VRSTA}='P'")}));
    for (TACComboBox* box : {contract, kind}) {
        box->setFocus();
        // Cleared by keys and not by a call, because the point is that editing the text away also
        // drops the chosen key.
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(box, Qt::Key_Backspace);
        EXPECT_EQ(box->SelectedKey(), QString());
    }
    // Moves the focus off the last box, so that what happens on leaving a field has run before the
    // values are gathered.
    window.BZapri->setFocus();
    window.CR.SelectionFormula.clear();
    // Drops the lines from the first FillFields, so that any found afterwards must have come from
    // the second.
    window.FilterLines.clear();
    window.FillFields();
    EXPECT_EQ(window.CR.SelectionFormula, QStringList());
    EXPECT_EQ(window.FilterLines, QStringList());
    EXPECT_EQ(window.ContractId, QString()) << "no contract handed on either";
}

TEST_P(PrintReportTest, TheSearchButtonFillsALookupBox) {
    start();
    module().exec(QStringLiteral("INSERT INTO POG (IDPOG, SFOSB, KRTKDD) VALUES (7, 10, 'KDD7')"));
    module().exec(QStringLiteral("INSERT INTO POG (IDPOG, SFOSB, KRTKDD) VALUES (9, 11, 'KDD9')"));
    TFPrintReport window;
    TACComboBox* box = openWithContractLookup(window);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->count(), 0) << "an empty default starts empty";
    box->setFocus();
    // The search button is shown while a look-up field has the focus, so the focus must be set
    // before it can be clicked.
    ASSERT_TRUE(window.sbSearch->isVisible());
    for (const char* typed : {"KDD7", "KDD9"}) {
        // The click below opens a modal dialog and does not return until that closes, so the
        // answer has to be set up beforehand. It lives for one pass of the loop, and each search
        // gets its own.
        const WhenModal<TFIskanje> answer([typed](TFIskanje& search) {
            QTest::keyClick(search.eiskanje, Qt::Key_A, Qt::ControlModifier);  // over the box's text it opened with
            QTest::keyClicks(search.eiskanje, QString::fromLatin1(typed));
            QTest::keyClick(search.eiskanje, Qt::Key_Return);
            QTest::keyClick(search.eiskanje, Qt::Key_Return);
        });
        QTest::mouseClick(window.sbSearch, Qt::LeftButton);
    }
    // The second search adds its contract to the box and does not replace the first.
    ASSERT_EQ(box->count(), 2);
    EXPECT_EQ(box->itemKey(1), QStringLiteral("9"));
    // Leaving the contract box takes its contract and the contract's person.
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Any other control would do; what matters is that the contract box loses the focus.
    window.BZapri->setFocus();
    // On leaving the field the current item counts, and that is the contract found last.
    // FillFields later goes by the first item of the list, which is why the same two values are
    // expected as 7 and 10 further down.
    EXPECT_EQ(window.ContractId, QStringLiteral("9"));
    EXPECT_EQ(window.PersonCode, QStringLiteral("11"));
    EXPECT_FALSE(window.sbSearch->isVisible());
    EXPECT_FALSE(window.SB->isVisible());
    QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(window.SB->isVisible()) << "Ctrl+Shift+S shows the status bar";
    window.CR.SelectionFormula.clear();
    window.FillFields();
    EXPECT_EQ(window.CR.SelectionFormula, QStringList{QStringLiteral("{POG.IDPOG} in [7, 9]")});
    EXPECT_EQ(window.FilterLines, QStringList{QStringLiteral("Pogodba: (KDD7,'+Chr(13)+'KDD9)")});
    EXPECT_EQ(window.ContractId, QStringLiteral("7"));
    EXPECT_EQ(window.PersonCode, QStringLiteral("10"));
    // The "-" button works on the field in focus, so the box needs the focus back first.
    box->setFocus();
    QTest::mouseClick(window.sbDelete, Qt::LeftButton);
    EXPECT_EQ(box->count(), 0) << "\"-\" empties the box";
}

// A clerk who types in a look-up field is offered the table's rows that begin
// so (any letter case, a few at most) after a short pause, and takes one by key.
TEST_P(PrintReportTest, TypingInALookupFieldOffersTheDatabasesRowsAfterAPause) {
    start();
    // Makes thirty contracts, KDD100 to KDD129. The prefix kdd11 fits ten of them, KDD110 to
    // KDD119, while kdd fits all thirty and so reaches the limit on offered rows.
    module().exec(
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 29) "
                       "INSERT INTO POG (IDPOG, SFOSB, KRTKDD) SELECT 100 + i, 10, 'KDD' || (100 + i) FROM n"));
    // Begins differently, so it must not appear among the offered rows.
    module().exec(QStringLiteral("INSERT INTO POG (IDPOG, SFOSB, KRTKDD) VALUES (7, 11, 'ABC7')"));
    TFPrintReport window;
    TACComboBox* box = openWithContractLookup(window);
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box, nullptr);
    auto* suggestions = box->findChild<LookupSuggestions*>();
    ASSERT_NE(suggestions, nullptr);
    box->setFocus();
    QTest::keyClicks(box->lineEdit(), QStringLiteral("kdd11"));
    QAbstractItemView* offered = suggestions->completer()->popup();
    // The rows come after a pause, so the test polls for the popup for up to three seconds and
    // does not expect it at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return offered->isVisible(); }, 3000)) << "offered after the pause";
    EXPECT_EQ(offered->model()->rowCount(), 10);
    // An offered row shows the text, two blanks and the key in brackets; once taken, the box shows
    // the text alone.
    EXPECT_EQ(offered->model()->index(0, 0).data().toString(), QStringLiteral("KDD110  (110)"));
    // The popup opens with no row marked: the first Down reaches KDD110 and the second KDD111,
    // which is the one expected in the box.
    QTest::keyClick(offered, Qt::Key_Down);
    QTest::keyClick(offered, Qt::Key_Down);
    QTest::keyClick(offered, Qt::Key_Return);
    EXPECT_FALSE(offered->isVisible());
    ASSERT_EQ(box->count(), 1);
    EXPECT_EQ(box->itemKey(0), QStringLiteral("111"));
    EXPECT_EQ(box->currentText(), QStringLiteral("KDD111"));
    window.BZapri->setFocus();
    EXPECT_EQ(window.ContractId, QStringLiteral("111")) << "the contract taken when the clerk leaves the field";

    box->setFocus();
    // Selected so that the new letters replace KDD111 and are not added to it.
    box->lineEdit()->selectAll();
    QTest::keyClicks(box->lineEdit(), QStringLiteral("kdd"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return offered->isVisible(); }, 3000));
    EXPECT_EQ(offered->model()->rowCount(), LookupSuggestions::kRows) << "a few at most";
}

// The "?" and "-" follow the field the mouse gave the focus to, also when the
// click landed while another window was active.
TEST_P(PrintReportTest, TheLookupAidsFollowTheFocusWhateverMovedIt) {
    start();
    // A plain field between two look-ups lets the aids be seen to vanish, return and move to
    // another box.
    rows({Row{1, "S", "{POG.IDPOG}", "Pogodba", 6, "N", "", 1, "Y", "POG", "IDPOG", "KRTKDD", "T"},
          Row{2, "S", "{POG.KRTKDD}", "Oznaka", 0, "S"},
          Row{3, "S", "{OSB.SFOSB}", "Oseba", 6, "N", "", 1, "Y", "OSB", "SFOSB", "NZV", "T"}});
    TFPrintReport window;
    ASSERT_TRUE(window.PrepareReport(1));
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QWidget* contract = window.PFields->findChild<QWidget*>(QStringLiteral("S_1"));
    QWidget* text = window.PFields->findChild<QWidget*>(QStringLiteral("S_2"));
    QWidget* person = window.PFields->findChild<QWidget*>(QStringLiteral("S_3"));
    // Measured while the field has the focus and is therefore narrowed to make room for the
    // buttons.
    const int aidedWidth = contract->width();
    const auto aidsBeside = [&](QWidget* field) {
        // QRect::right() is x + width - 1, so a field at x 10 with width 100 ends at 109 and the
        // button stands at 112, two pixels clear of it.
        return window.sbSearch->isVisible() && window.sbSearch->x() == field->geometry().right() + 3 &&
               window.sbSearch->y() == field->y();
    };
    EXPECT_TRUE(aidsBeside(contract)) << "the window opens in its first field";

    QTest::mouseClick(text, Qt::LeftButton);
    EXPECT_FALSE(window.sbSearch->isVisible()) << "a plain field has no look-up aids";
    const int fullWidth = contract->width();
    EXPECT_EQ(fullWidth, aidedWidth + 15) << "the field left gets its width back";

    QTest::mouseClick(contract, Qt::LeftButton);
    ASSERT_TRUE(aidsBeside(contract));
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_TRUE(aidsBeside(contract)) << "another window taking the keys does not leave the field";
    // The click lands while the other window is still the active one, so the aids must have moved
    // to the person field by the time this window is active again.
    QTest::mouseClick(person, Qt::LeftButton);  // the click that brings the window back
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_TRUE(aidsBeside(person));
    EXPECT_EQ(contract->width(), fullWidth) << "the field left gets its width back";
    EXPECT_TRUE(window.sbDelete->isVisible());
    // The two buttons stand side by side, 15 pixels apart, the same amount by which the focused
    // field is narrowed.
    EXPECT_EQ(window.sbDelete->x(), window.sbSearch->x() + 15);
}

TEST_P(PrintReportTest, NamedFormulasFromTheTables) {
    start();
    // Supplies the name and address for podjetje and the name for FBANKA. The blanks around the
    // post code must be trimmed for "1000 Ljubljana" to come out.
    module().exec(
        QStringLiteral("INSERT INTO OSB (SFOSB, NZV, NSL, PST, MST) VALUES (2, 'Kym \"d.d.\"', 'Slovenska 56', ' 1000 "
                       "', 'Ljubljana')"));
    // The changeover date. The report date used below, 31.12.2006, is one day earlier, so
    // F_EUROOBD is False, the currency is SIT and F_TECAJ_EUR is left alone.
    module().exec(QStringLiteral("INSERT INTO EUROOBD (OZNAKA, DANOD, SFVPFROM) VALUES ('ES', '2007-01-01', 5)"));
    module().exec(QStringLiteral("INSERT INTO VLT (SFVLT, KRT) VALUES (978, 'EUR')"));
    // The rate is stored for 100 units, so 239.64 is divided by 100 and TECAJ_EUR becomes 2.3964.
    // Its day is 29 December, so a report of the 31st must accept an earlier rate.
    module().exec(
        QStringLiteral("INSERT INTO VLN (DAN, SFVLN, SFVLT, TCJ, STV) VALUES ('2006-12-29', '0', 978, 239.64, 100)"));
    // A note of 450 characters, handed out in pieces of 200: the second formula gets the b's, the
    // third the remaining 50 c's and the fourth an empty string.
    module().exec(QStringLiteral("INSERT INTO PDB (SFORG, OPOMBA) VALUES (3, '%1')")
                      .arg(QString(200, u'a') + QString(200, u'b') + QString(50, u'c')));
    rows({Row{1, "S", "{POG.DAN}", "Datum", 4, "D"}});
    ReportDefinition report;
    report.title = QStringLiteral("Formule");
    // All formulas start as {@X}, so an untouched one can be recognised. OSTANE is a name that no
    // rule fills, and it must keep its text.
    for (const char* name : {"podjetje", "FBANKA", "F_EUROOBD", "F_VLT", "F_TECAJ_EUR", "TECAJ_EUR", "F_PDB_OPOMBA2",
                             "F_PDB_OPOMBA3", "F_PDB_OPOMBA4", "F_DANOBD", "OSTANE"})
        report.formulas << NamedFormula{QString::fromLatin1(name), QStringLiteral("{@X}")};
    const QString file = module().folder.filePath(QStringLiteral("Report/Formule.rpt"));
    // The file has to exist before setReportName points at it, because the formulas to be filled
    // are the ones the report contains.
    WriteReportFile(report, file);

    TFPrintReport window;
    ASSERT_TRUE(window.PrepareReport(1));
    window.CR.setReportName(file);
    qobject_cast<TDateEdit*>(window.PFields->findChild<QWidget*>(QStringLiteral("S_1")))
        ->setDateValue(QDate(2006, 12, 31));
    window.RetrieveFormulas();
    // Keyed by name, so the checks do not depend on the order in which the report lists its
    // formulas.
    QHash<QString, QString> texts;
    for (const TCrpe::FormulaItem& f : window.CR.Formulas())
        texts.insert(f.Name, f.Formula.join(u'\n'));
    EXPECT_EQ(texts[QStringLiteral("podjetje")],
              QStringLiteral("'Kym \"d.d.\"'+Chr(13)+'Slovenska 56'+Chr(13)+'1000 Ljubljana'"));
    EXPECT_EQ(texts[QStringLiteral("FBANKA")], QStringLiteral("'Kym \"d.d.\"'")) << "a double quote prints once";
    EXPECT_EQ(texts[QStringLiteral("F_EUROOBD")], QStringLiteral("False")) << "before the 'ES' date";
    EXPECT_EQ(texts[QStringLiteral("F_VLT")], QStringLiteral("'SIT'"));
    EXPECT_EQ(texts[QStringLiteral("F_TECAJ_EUR")], QStringLiteral("{@X}")) << "untouched before the changeover";
    EXPECT_EQ(texts[QStringLiteral("TECAJ_EUR")], QStringLiteral("2.3964"));
    EXPECT_EQ(texts[QStringLiteral("F_PDB_OPOMBA2")], u'\'' + QString(200, u'b') + u'\'');
    EXPECT_EQ(texts[QStringLiteral("F_PDB_OPOMBA3")], u'\'' + QString(50, u'c') + u'\'');
    EXPECT_EQ(texts[QStringLiteral("F_PDB_OPOMBA4")], QStringLiteral("''"));
    EXPECT_EQ(texts[QStringLiteral("F_DANOBD")], QStringLiteral("Date(1990,01,01)")) << "no period row";
    EXPECT_EQ(texts[QStringLiteral("OSTANE")], QStringLiteral("{@X}"));
    EXPECT_EQ(window.ReportDate, QStringLiteral("31.12.2006"));

    // Without any date the lookups use today's date.
    TFPrintReport later;
    // With no date field left there is nothing to take a report date from. Today lies after the
    // changeover, so the same question now answers true.
    module().exec(QStringLiteral("DELETE FROM POROCILA_PAR"));
    ASSERT_TRUE(later.PrepareReport(1));
    EXPECT_TRUE(later.GetFeuroobdBool());
    EXPECT_EQ(later.ReportDate, Regional::system().formatDateTime(QStringLiteral("DD.MM.YYYY"), QDate::currentDate()));
    // An apostrophe is doubled, and both CR LF and a lone CR turn into a single Chr(13) between
    // separately quoted pieces.
    EXPECT_EQ(TFPrintReport::CrystalString(QStringLiteral("Prva'\r\nDruga\rTretja")),
              QStringLiteral("'Prva'''+Chr(13)+'Druga'+Chr(13)+'Tretja'"));
}

TEST_P(PrintReportTest, TheEnteredPeriodSelectsTheRowsOfARealReport) {
    start();
    // Contracts 1003 and 1004 fall in March; 1001 and 1002 lie before it. The report's own
    // condition then removes 1004, leaving one contract that satisfies both.
    for (const char* sql :
         {"INSERT INTO OSB (SFOSB, IME, NZV, MST) VALUES (10, 'Ana', 'Novak', 'Ljubljana')",
          "INSERT INTO OSB (SFOSB, IME, NZV, MST) VALUES (11, 'Marko', 'Kovač', 'Maribor')",
          "INSERT INTO POG (IDPOG, SFOSB, SFORG, DAN, KRTKDD) VALUES (1001, 10, 3, '2024-01-15', 'KDD1001')",
          "INSERT INTO POG (IDPOG, SFOSB, SFORG, DAN, KRTKDD) VALUES (1002, 11, 4, '2024-02-01', 'KDD1002')",
          "INSERT INTO POG (IDPOG, SFOSB, SFORG, DAN, KRTKDD) VALUES (1003, 10, 3, '2024-03-05', 'KDD1003')",
          "INSERT INTO POG (IDPOG, SFOSB, SFORG, DAN, KRTKDD) VALUES (1004, 11, 3, '2024-03-20', 'KDD1004')"})
        module().exec(QString::fromUtf8(sql));
    // The report file keeps a selection of its own, stored in other letter case.
    module().folder.writeFile(QStringLiteral("Report/POGODBE.RPT"), [] {
        QFile demo(QStringLiteral(CRPRINT_SOURCE_DIR "/demo/Report/Pogodbe.rpt"));
        // The comparison signs are escaped because the report file is XML. The altered condition
        // leaves out 1004, so a lost report selection would show up as an extra contract in the
        // PDF.
        return demo.open(QIODevice::ReadOnly)
                   ? demo.readAll().replace("{POG.IDPOG} &gt; 0", "{POG.IDPOG} &lt;&gt; 1004")
                   : QByteArray();
    }());
    // Empties the stored filter, so that the formula below consists only of the report's own
    // selection and the entered period.
    module().exec(QStringLiteral("UPDATE POROCILA SET FILTER_POROCILA = '' WHERE ID_POROCILA = 1"));
    rows({Row{1, "S", "{POG.DAN}", "Obdobje", 5, "D"}});
    TFPrintReport window;
    ASSERT_TRUE(window.PrepareReport(1));
    qobject_cast<TDateEdit*>(window.PFields->findChild<QWidget*>(QStringLiteral("S_1")))
        ->setDateValue(QDate(2024, 3, 1));
    qobject_cast<TDateEdit*>(window.PFields->findChild<QWidget*>(QStringLiteral("R_1")))
        ->setDateValue(QDate(2024, 3, 31));
    // Exports to a file without opening a preview, so the finished pages can be read back as text.
    window.CR.Output = TCrpe::OutputKind::toExport;
    window.CR.ExportOptions.FileName = module().folder.filePath(QStringLiteral("izpis.pdf"));
    window.ExecuteReport();
    // The report's own selection and the entered conditions each get brackets before they are
    // joined, so an "or" inside one part cannot swallow the other.
    EXPECT_EQ(
        window.CR.SelectionFormula.join(u'\n'),
        QStringLiteral("({POG.IDPOG} <> 1004) and (\n({POG.DAN}>=Date(2024,03,01) and {POG.DAN}<Date(2024,04,01))\n)"));
    QProcess text;
    // Needs pdftotext on the machine; the final "-" sends the text to standard output. The wait
    // below also fails when the program cannot be started.
    text.start(QStringLiteral("pdftotext"),
               {QStringLiteral("-layout"), window.CR.ExportOptions.FileName, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString shown = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(shown.contains(QStringLiteral("Obdobje 01.03.2024 - 31.03.2024"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("1003")));
    for (const char* id : {"1001", "1002", "1004"})  // outside the period, or left out by the report itself
        EXPECT_FALSE(shown.contains(QLatin1StringView(id))) << id;
}

// "01.01.–08.01.2023" on the time an order was taken: the orders of the
// 8th after midnight belong to the period, in the formula and in the SQL the
// server filters with, whether the report declares the column a date-time or a date.
TEST_P(PrintReportTest, ADateRangeOnADateTimeColumnTakesTheWholeLastDay) {
    start();
    module().exec(QStringLiteral("INSERT INTO POG (IDPOG, SFOSB, KRTKDD) VALUES (1001, 10, 'KDD1001')"));
    // The times sit on both edges of the period: the first midnight and the last minute belong to
    // it, while one second before it and the midnight that ends 8 January do not.
    const QList<std::pair<const char*, const char*>> orders = {
        {"N-PRVI", "2023-01-01 00:00:00"},      {"N-POLNOC", "2023-01-08 00:00:00"},
        {"N-DOPOLDNE", "2023-01-08 10:00:00"},  {"N-ZVECER", "2023-01-08 23:59:00"},
        {"N-NASLEDNJI", "2023-01-09 00:00:00"}, {"N-PREJ", "2022-12-31 23:59:59"}};
    int id = 1;
    for (const auto& [number, taken] : orders)
        module().exec(QStringLiteral("INSERT INTO NRC (IDNRC, IDPOG, STNRC, SPR, LOT) VALUES (%1, 1001, '%2', '%3', 1)")
                          .arg(id++)
                          .arg(QLatin1StringView(number), QLatin1StringView(taken)));
    QFile demo(QStringLiteral(CRPRINT_SOURCE_DIR "/demo/Report/Narocila.rpt"));
    ASSERT_TRUE(demo.open(QIODevice::ReadOnly));
    const QByteArray report = demo.readAll();
    module().exec(QStringLiteral(
        "UPDATE POROCILA SET DATOTEKA_POR = 'Narocila.rpt', FILTER_POROCILA = '' WHERE ID_POROCILA = 1"));
    rows({Row{1, "S", "{NRC.SPR}", "Sprejeto", 5, "D"}});
    // The same column is declared in both ways, and the set of rows must not depend on it.
    for (const char* kind : {"datetime", "date"}) {
        SCOPED_TRACE(kind);
        module().folder.writeFile(
            QStringLiteral("Report/Narocila.rpt"),
            QByteArray(report).replace("name=\"SPR\" kind=\"datetime\"",
                                       QByteArray(QByteArray("name=\"SPR\" kind=\"") + kind + "\"")));
        TFPrintReport window;
        ASSERT_TRUE(window.PrepareReport(1));
        qobject_cast<TDateEdit*>(window.PFields->findChild<QWidget*>(QStringLiteral("S_1")))
            ->setDateValue(QDate(2023, 1, 1));
        qobject_cast<TDateEdit*>(window.PFields->findChild<QWidget*>(QStringLiteral("R_1")))
            ->setDateValue(QDate(2023, 1, 8));
        window.CR.Output = TCrpe::OutputKind::toExport;
        window.CR.ExportOptions.FileName = module().folder.filePath(QStringLiteral("narocila.pdf"));
        window.ExecuteReport();
        QProcess text;
        text.start(QStringLiteral("pdftotext"),
                   {QStringLiteral("-layout"), window.CR.ExportOptions.FileName, QStringLiteral("-")});
        ASSERT_TRUE(text.waitForFinished(30000));
        const QString shown = QString::fromUtf8(text.readAllStandardOutput());
        // N-POLNOC is the very start of the last day. A comparison with "up to 8 January" at
        // midnight would keep it but lose the two later orders, so all of them are checked.
        for (const char* inside : {"N-PRVI", "N-POLNOC", "N-DOPOLDNE", "N-ZVECER"})
            EXPECT_TRUE(shown.contains(QLatin1StringView(inside))) << inside << '\n' << shown.toStdString();
        for (const char* outside : {"N-NASLEDNJI", "N-PREJ"})
            EXPECT_FALSE(shown.contains(QLatin1StringView(outside))) << outside;
    }
}

// A list typed for an "in [ ]" comparison is values: what would close the
// brackets or widen the catalogue's filter is refused before anything runs,
// and a real list selects only rows the filter keeps.
TEST_P(PrintReportTest, ATypedListNeverWidensTheCataloguesFilter) {
    start();
    for (
        const char* sql :
        {"INSERT INTO OSB (SFOSB, IME, NZV, MST) VALUES (10, 'Ana', 'Novak', 'Ljubljana')",
         "INSERT INTO POG (IDPOG, SFOSB, SFORG, SFDJV, DAN, KRTKDD) VALUES (1001, 10, 3, 'L', '2024-01-15', 'KDD1001')",
         "INSERT INTO POG (IDPOG, SFOSB, SFORG, SFDJV, DAN, KRTKDD) VALUES (1002, 10, 3, 'U', '2024-02-01', 'KDD1002')",
         "INSERT INTO POG (IDPOG, SFOSB, SFORG, SFDJV, DAN, KRTKDD) VALUES (1003, 10, 3, 'V', '2024-03-05', "
         "'KDD1003')"})
        module().exec(QString::fromUtf8(sql));
    module().folder.writeFile(QStringLiteral("Report/Pogodbe.rpt"), [] {
        QFile demo(QStringLiteral(CRPRINT_SOURCE_DIR "/demo/Report/Pogodbe.rpt"));
        return demo.open(QIODevice::ReadOnly) ? demo.readAll() : QByteArray();
    }());
    // The filter is an "or" of its own: without its brackets a list before it would widen it.
    module().exec(QStringLiteral(
        "UPDATE POROCILA SET FILTER_POROCILA = '{POG.SFDJV} = ''L'' or {POG.SFDJV} = ''X''' WHERE ID_POROCILA = 1"));
    rows({Row{1, "S", "{POG.SFDJV}", "Dejavnost", 6, "S"}});
    TFPrintReport window;
    ASSERT_TRUE(window.PrepareReport(1));
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto* list = window.PFields->findChild<QLineEdit*>(QStringLiteral("S_1"));
    ASSERT_NE(list, nullptr);
    // The entries break a list in different ways: a bracket or an "or" behind a value, a quote
    // left open, an empty value between commas, two values without a separator, and a brace that
    // closes a field name.
    for (const char* typed : {"'L'] or true or {POG.SFDJV} in ['L'", "'L'] or true", "'L", "L, , U", "'L' 'U'",
                              "'L'} or {POG.IDPOG} > 0 or {POG.SFDJV} in ['U'"}) {
        SCOPED_TRACE(typed);
        // The dialog texts pile up over the loop, so each refusal is checked as exactly one more
        // than before.
        const qsizetype before = module().dialogs.texts().size();
        list->setFocus();
        list->selectAll();
        QTest::keyClicks(list, QString::fromUtf8(typed));
        QTest::mouseClick(window.BPregled, Qt::LeftButton);
        ASSERT_EQ(module().dialogs.texts().size(), before + 1);
        EXPECT_TRUE(module().dialogs.texts().last().startsWith(
            QStringLiteral("Vrednost '%1' v polju Dejavnost ni seznam vrednosti").arg(QString::fromUtf8(typed))))
            << module().dialogs.texts().last().toStdString();
        EXPECT_EQ(QApplication::focusWidget(), list) << "back in the field to mend it";
        EXPECT_EQ(window.CR.Preview(), nullptr);
    }

    list->setFocus();
    list->selectAll();
    QTest::keyClicks(list, QStringLiteral("L, U"));
    window.CR.Output = TCrpe::OutputKind::toExport;
    window.CR.ExportOptions.FileName = module().folder.filePath(QStringLiteral("izpis.pdf"));
    window.ExecuteReport();
    // Line breaks and repeated blanks are folded into single blanks, so the check does not depend
    // on how the parts are laid out.
    const QString selection = window.CR.SelectionFormula.join(u'\n').simplified();
    // "and" binds tighter than "or", so without the brackets around the stored filter any contract
    // with 'X' would pass whatever list was typed.
    EXPECT_TRUE(
        selection.contains(QStringLiteral("{POG.SFDJV} in ['L', 'U'] and ({POG.SFDJV} = 'L' or {POG.SFDJV} = 'X')")))
        << selection.toStdString();
    QProcess text;
    text.start(QStringLiteral("pdftotext"),
               {QStringLiteral("-layout"), window.CR.ExportOptions.FileName, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString shown = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(shown.contains(QStringLiteral("1001"))) << shown.toStdString();
    // 1002 is in the typed list but not in the filter, and 1003 is in neither; only 1001, with
    // 'L', meets both.
    for (const char* id : {"1002", "1003"})
        EXPECT_FALSE(shown.contains(QLatin1StringView(id))) << id;
}

// The TEST_P bodies above run only through an instantiation such as this one, which supplies the
// data modules to run them on.
CRPRINT_ON_BOTH_DATA_MODULES(PrintReportTest);

}  // namespace
