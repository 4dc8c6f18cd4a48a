/*
 * Drives the report definition editor and its dialog for input rows, then reads back from the
 * database what they stored and logged. A test starts the data module, registers a WhenModal
 * answer and calls NewReport, ChangeReport, NewField or ChangeField, which shows the window and
 * returns when it closes; the answer types and checks meanwhile. A second clerk is played by plain
 * SQL run from inside the answer, when the window has already loaded its row. Most checks rest on
 * the demo data, above all report 1 and its input row 5, so changes to that data reach many of
 * them.
 */
#include "catalogue/Parametri.h"
#include "catalogue/SetupPorocil.h"

#include "CatalogueFixture.h"
#include "WhenModal.h"

#include "core/DataSetModel.h"
#include "platform/Errors.h"
#include "uikit/ACComboBox.h"
#include "uikit/FloatEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>

namespace {

// Spellings are compared without regard to case and across lines: {?od} falls to {?Od}, and {?Do}
// on the second line to {?DO} on the first. A token without its closing brace runs to the end of
// the line and gets the brace added, and an SQL comment is searched like any other line. {not one}
// lacks the question mark and is no token.
TEST(SqlParameterTokens, EachTokenOnceInTheCaseAndOrderFirstSeen) {
    const QStringList lines = {
        QStringLiteral("select * from POG where DAN >= {?Od} and DAN <= {?DO} and DAN <> {?od}"),
        QStringLiteral("and SFORG = {?Enota}{?enota} and {?Do} is not null"),
        QStringLiteral("-- {?Konec brez zaklepaja"),
        QStringLiteral("no tokens here {not one}"),
    };
    EXPECT_EQ(SqlParameterTokens(lines),
              (QStringList{QStringLiteral("{?Od}"), QStringLiteral("{?DO}"), QStringLiteral("{?Enota}"),
                           QStringLiteral("{?Konec brez zaklepaja")}));
}

class DefinitionEditorTest : public CatalogueFixture {
protected:
    // The base comes first, because the files go into the folder of the module it sets up.
    void SetUp() override {
        CatalogueFixture::SetUp();
        QFile::copy(demoReport("Pogodbe.rpt"), module().folder.filePath(QStringLiteral("Report/Pogodbe.rpt")));
        // The script names one parameter in two spellings, {?Racunalnik} and {?RACUNALNIK}, so a
        // list filled from it should hold two entries, not three.
        module().folder.writeFile(
            QStringLiteral("Report/Izpisek.sql"),
            "delete from REPORT_SQL where COMPUTER = '{?Racunalnik}';\r\n"
            "insert into REPORT_SQL (COMPUTER, DAN) select '{?RACUNALNIK}', DAN from POG where DAN >= {?Od};\r\n");
    }
    // Ends in a slash, which lets a test append a file name directly.
    QString reportFolder() { return module().folder.filePath(QStringLiteral("Report/")); }
    static QStringList items(const QListWidget* list) {
        QStringList texts;
        for (int i = 0; i < list->count(); ++i)
            texts << list->item(i)->text();
        return texts;
    }
    // A real mouse click, so the dialog reacts as it does for the clerk. findItems() may find
    // nothing; value(0) then gives null and the ASSERT ends this helper, though not its caller.
    static void click(QListWidget* list, const QString& text) {
        QListWidgetItem* item = list->findItems(text, Qt::MatchExactly).value(0);
        ASSERT_NE(item, nullptr) << text.toStdString();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
    }
};

// BShrani stores the new report and leaves the editor open, and from then on input rows can be
// added to it. Leaving by BPreklic must not take back the report or the rows, as each was already
// saved by its own step.
TEST_P(DefinitionEditorTest, ShraniThenTwoInputFieldsThenCancelKeepsTheReportAndBothFields) {
    start();
    TFSetupPorocil editor;
    editor.ReportDir = reportFolder();
    WhenModal<TFSetupPorocil> answer([this](TFSetupPorocil& e) {
        EXPECT_EQ(e.PageControl1->currentWidget(), e.TSPorocilo);
        EXPECT_FALSE(e.PageControl1->isTabVisible(1));
        EXPECT_FALSE(e.CBS->isChecked());
        // The window active first: under load its activation comes late, and
        // leaving the number by Tab needs the focus to move.
        e.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&e));
        e.EStevilka->setFocus();
        QTest::keyClicks(e.EStevilka, QStringLiteral("7"));
        // Leaving the field is what pads the number: 7 becomes 007 on screen, while the table
        // holds plain 7, as the query further down shows.
        QTest::keyClick(e.EStevilka, Qt::Key_Tab);
        EXPECT_EQ(e.EStevilka->text(), QStringLiteral("007"));
        e.Naslov->setText(QStringLiteral("Pogodbe po enotah"));
        e.Datoteka->setText(QStringLiteral("pogodbe.RPT"));  // found whatever its letter case
        e.BShrani->click();
        // Once the report is stored its number is locked, the tabs hidden so far appear and
        // BShrani goes away.
        EXPECT_TRUE(e.EStevilka->isReadOnly());
        EXPECT_TRUE(e.PageControl1->isTabVisible(1) && e.PageControl1->isTabVisible(3));
        EXPECT_FALSE(e.BShrani->isVisible());
        for (const char* field : {"{POG.DAN}", "{OSB.IME}"}) {
            // A fresh answer for each pass, since each click on newButton opens a dialog of its
            // own. It has to exist before the click, which returns only after the dialog has
            // closed.
            WhenModal<TFParametri> dialog([field](TFParametri& p) {
                EXPECT_EQ(p.windowTitle(), QStringLiteral("Stolpec"));
                p.Naslov->setText(QStringLiteral("Oznaka"));
                p.Polje->setText(QString::fromLatin1(field));
                p.BVreduClick();
            });
            e.PageControl1->setCurrentWidget(e.TSStolpci);
            e.Stolpci.newButton->click();
        }
        EXPECT_EQ(e.Stolpci.model->rowCount(), 2);
        e.BPreklic->click();
    });
    // The number comes back in spite of the cancel, because the report was already stored. In the
    // query below, "7 1" is that number and the category passed in here.
    EXPECT_EQ(editor.NewReport(1), 7);
    EXPECT_EQ(
        value(QStringLiteral("SELECT STEVILKA_POR || ' ' || ID_KATEGORIJA FROM POROCILA WHERE ID_POROCILA = 10000006")),
        QStringLiteral("7 1"));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM POROCILA_PAR WHERE ID_POROCILA = 10000006 AND TIP_PAR = 'S'")),
              QStringLiteral("2"));
    // A single "+" and no "^": the cancel wrote nothing further to the report.
    EXPECT_EQ(activity(QStringLiteral("POROCILA")), QStringList{QStringLiteral("+ 10000006")});
    EXPECT_EQ(activity(QStringLiteral("POROCILA_PAR")),
              (QStringList{QStringLiteral("+ 10000001"), QStringLiteral("+ 10000002")}));
}

TEST_P(DefinitionEditorTest, TheChooserStartsInTheReportFolderAndGivesTheNameWithoutIt) {
    start();
    TFSetupPorocil editor;
    editor.ReportDir = reportFolder();
    QString startFolder;
    WhenModal<QFileDialog> chooser([&](QFileDialog& d) {
        startFolder = d.directory().absolutePath();
        // The full path is given to the chooser; the editor is expected to cut the report folder
        // off and keep "Pogodbe.rpt".
        d.selectFile(reportFolder() + QStringLiteral("Pogodbe.rpt"));
        // QFileDialog declares accept() as protected, so it is called by name through the
        // meta-object, where QDialog has it as a slot.
        QMetaObject::invokeMethod(&d, "accept");  // as its Open button does
    });
    editor.BIsci->click();
    // Canonical paths level out the closing slash and any symbolic link on the way to the test
    // folder.
    EXPECT_EQ(QFileInfo(startFolder).canonicalFilePath(), QFileInfo(reportFolder()).canonicalFilePath());
    EXPECT_EQ(editor.Datoteka->text(), QStringLiteral("Pogodbe.rpt"));
}

TEST_P(DefinitionEditorTest, ABlankNumberIsRefusedAndTheEditorKeepsWhatWasTyped) {
    start();
    TFSetupPorocil editor;
    WhenModal<TFSetupPorocil> answer([](TFSetupPorocil& e) {
        e.Naslov->setText(QStringLiteral("Brez številke"));
        try {
            // Called directly and not through a click, so that the exception reaches this catch
            // without passing through Qt's event handling.
            e.BVreduClick();
            ADD_FAILURE() << "a report needs its number";
        } catch (const EConvertError& error) {
            EXPECT_EQ(error.message(), QStringLiteral("Vpišite številko poročila (Številka)."))
                << "said in Slovenian, naming the field";
        }
        EXPECT_TRUE(e.isVisible());
        EXPECT_EQ(e.Naslov->text(), QStringLiteral("Brez številke"));
        e.reject();
    });
    // Nothing was saved, so there is no number to give back; the count of 3 is the demo's own
    // reports.
    EXPECT_EQ(editor.NewReport(1), std::nullopt);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM POROCILA")), QStringLiteral("3"));
    EXPECT_TRUE(activity(QStringLiteral("POROCILA")).isEmpty());
}

TEST_P(DefinitionEditorTest, AStandardReportIsChangedWithItsFieldsAndAQuotedFilterIsStoredAsTyped) {
    start();
    // Reads report 1 into a data set that is handed to ChangeReport as the row to edit.
    TLangQuery reports(D->DB);
    reports.FromClause = QStringLiteral("POROCILA");
    reports.AddCondition(QString(), QStringLiteral("ID_POROCILA"), u'I', QStringLiteral("1"));
    reports.Open();
    TFSetupPorocil editor;
    editor.ReportDir = reportFolder();
    WhenModal<TFSetupPorocil> answer([this](TFSetupPorocil& e) {
        // A standard report shows its tick but doesn't let it be changed, whereas the new report
        // in the first test starts without it.
        EXPECT_EQ(e.EStevilka->text(), QStringLiteral("001"));
        EXPECT_TRUE(e.CBS->isChecked());
        EXPECT_FALSE(e.CBS->isEnabled());
        EXPECT_EQ(e.Stolpci.model->rowCount(), 1);
        EXPECT_EQ(e.Stolpci.model->headerData(5, Qt::Horizontal).toString(), QStringLiteral("Sort"));
        // The two apostrophes are part of what the clerk types. The text must come back exactly
        // so, neither halved to one nor doubled again by the SQL that stores it.
        e.Filter->setPlainText(QStringLiteral("{OSB.NZV} = 'O''Brien'"));

        // A report parameter of a standard report gets a standard id.
        WhenModal<TFParametri> dialog([this](TFParametri& p) {
            EXPECT_EQ(items(p.LB1), QStringList{QStringLiteral("DATUM")});
            EXPECT_FALSE(p.LB2->isVisible());
            EXPECT_EQ(p.LB1->width(), 289);
            click(p.LB1, QStringLiteral("DATUM"));
            EXPECT_EQ(p.Polje->text(), QStringLiteral("DATUM"));
            // The report's own definition of it, without retyping
            EXPECT_EQ(p.Naslov->text(), QStringLiteral("Datum poročila"));
            EXPECT_EQ(p.CBDt->currentText(), QStringLiteral("Datum"));
            EXPECT_EQ(p.privzeto->currentText(), QStringLiteral("01.03.2024"));
            EXPECT_TRUE(p.CB->isChecked()) << "asked";
            EXPECT_EQ(p.LB1->item(0)->toolTip(), QStringLiteral("Datum poročila (Datum), privzeto: 01.03.2024"));
            // The caption is changed to one with apostrophes, so the saved row also shows that
            // quotes in a caption survive the insert.
            p.Naslov->setText(QStringLiteral("Datum 'izpisa'"));
            p.BVreduClick();
        });
        e.PageControl1->setCurrentWidget(e.TSParametri);
        e.Parametri.newButton->click();

        // SQL parameters only with a script, which is found whatever its letter case.
        bool opened = false;
        {
            // Confined to this block, so that this answer, which would only reject, is gone before
            // the next dialog is opened. The short wait gives a dialog opened late the chance to
            // be noticed.
            WhenModal<TFParametri> none([&opened](TFParametri& p) { opened = true, p.reject(); });
            e.SqlParametri.newButton->click();
            QTest::qWait(30);
        }
        EXPECT_FALSE(opened);
        // The script is named in Opis. The file on disk is Izpisek.sql, so this spelling is found
        // only if case is ignored.
        e.Opis->setPlainText(QStringLiteral("izpisek.SQL"));
        QStringList tokens;
        WhenModal<TFParametri> sql([&tokens](TFParametri& p) { tokens = items(p.LB1), p.reject(); });
        e.SqlParametri.newButton->click();
        EXPECT_EQ(tokens, (QStringList{QStringLiteral("{?Racunalnik}"), QStringLiteral("{?Od}")}));
        // Emptied again so that the script's name isn't saved with the report by BVredu below.
        e.Opis->clear();

        // The input field is deleted without a question.
        e.PageControl1->setCurrentWidget(e.TSStolpci);
        e.Stolpci.deleteButton->click();
        EXPECT_EQ(e.Stolpci.model->rowCount(), 0);
        // No question was put, and row 5 is gone from the table after the save.
        EXPECT_TRUE(module().dialogs.shown.isEmpty());
        e.BVredu->click();
    });
    editor.ChangeReport(1, 1, reports.data());
    EXPECT_EQ(value(QStringLiteral("SELECT FILTER_POROCILA FROM POROCILA WHERE ID_POROCILA = 1")),
              QStringLiteral("{OSB.NZV} = 'O''Brien'"));
    // Row 5 was the only input row, and the new one gets 6, the next number in the standard range.
    // Rows added to the clerk's own report in the first test start at 10000001 instead.
    EXPECT_EQ(value(QStringLiteral("SELECT NASLOV_PAR || '/' || TIP_PAR FROM POROCILA_PAR WHERE ID_PARAMETRA = 6")),
              QStringLiteral("Datum 'izpisa'/P"));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM POROCILA_PAR WHERE ID_PARAMETRA = 5")), QStringLiteral("0"));
    // The log follows the steps in the editor: the parameter added first, the input field deleted
    // after it.
    EXPECT_EQ(activity(QStringLiteral("POROCILA_PAR")), (QStringList{QStringLiteral("+ 6"), QStringLiteral("- 5")}));
    EXPECT_EQ(activity(QStringLiteral("POROCILA")), QStringList{QStringLiteral("^ 1")});
}

// Two clerks on one definition: what the other changed in another field
// stays; a change of the same field is never overwritten in silence, and the
// editor keeps what was typed with a word naming who changed it.
TEST_P(DefinitionEditorTest, TwoClerksOnOneDefinitionLoseNothingInSilence) {
    start();
    TFSetupPorocil editor;
    WhenModal<TFSetupPorocil> first([&](TFSetupPorocil& e) {
        // Runs when the editor has already loaded the report, so its title field still shows the
        // old title. Saving must leave that title out, because this clerk didn't touch it; writing
        // the whole row back would undo the other's change.
        module().exec(QStringLiteral("UPDATE POROCILA SET NASLOV_POR = 'Pregled pogodb' WHERE ID_POROCILA = 1"));
        e.Filter->setPlainText(QStringLiteral("{POG.SFORG} = 1"));
        QTest::mouseClick(e.BVredu, Qt::LeftButton);
    });
    editor.ChangeReport(1, 1, DataSet());
    EXPECT_EQ(value(QStringLiteral("SELECT NASLOV_POR FROM POROCILA WHERE ID_POROCILA = 1")),
              QStringLiteral("Pregled pogodb"))
        << "the other clerk's title stays";
    EXPECT_EQ(value(QStringLiteral("SELECT FILTER_POROCILA FROM POROCILA WHERE ID_POROCILA = 1")),
              QStringLiteral("{POG.SFORG} = 1"));
    // One change row, for the editor's own save; the plain UPDATE above writes none.
    EXPECT_EQ(activity(QStringLiteral("POROCILA")), QStringList{QStringLiteral("^ 1")});
}

// A change of the same field is never overwritten in silence: the clerk is
// told who changed it and when, and chooses to see the row as stored (the
// edits that do not clash kept), to write over it, or to go on editing.
TEST_P(DefinitionEditorTest, AClashOffersRefreshOverwriteOrCancel) {
    start();
    module().exec(QStringLiteral("UPDATE POROCILA SET NASLOV_POR = 'Pregled pogodb' WHERE ID_POROCILA = 1"));
    // A plain UPDATE leaves no trace of who made it, so the log row is put in by hand. The message
    // checked below takes the name marko and the time 09:15 from it.
    module().exec(
        QStringLiteral("INSERT INTO ACT (IDACT, SFACT, TBL, USR, CAS, ID) "
                       "VALUES (900, '^', 'POROCILA', 'marko', '2027-01-04 09:15:00', '1')"));
    // Kept so that the file name can be put back after each case.
    const QString file = value(QStringLiteral("SELECT DATOTEKA_POR FROM POROCILA WHERE ID_POROCILA = 1"));
    // What the editor shows right after the answer, and what the table holds once it has closed.
    // mrYes refreshes, mrNo overwrites and mrCancel goes back to editing.
    struct Case {
        int answer;
        QString shownFilter, storedFilter, storedFile;
        bool open;  // after the answer
    };
    // Each case loads an empty filter, the other clerk stores 2 and this one types 3. A refresh
    // shows 2 and leaves 2 stored; an overwrite stores 3 along with the new file and closes; a
    // cancel still shows 3 with 2 stored, and the file stays as it was.
    const Case cases[] = {
        {mrYes, QStringLiteral("{POG.SFORG} = 2"), QStringLiteral("{POG.SFORG} = 2"), file, true},
        {mrNo, QStringLiteral("{POG.SFORG} = 3"), QStringLiteral("{POG.SFORG} = 3"), QStringLiteral("drugo.rpt"),
         false},
        {mrCancel, QStringLiteral("{POG.SFORG} = 3"), QStringLiteral("{POG.SFORG} = 2"), file, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        // Set back before the editor opens, so that in each round both clerks start from the same
        // empty value and really clash.
        module().exec(QStringLiteral("UPDATE POROCILA SET FILTER_POROCILA = NULL WHERE ID_POROCILA = 1"));
        module().dialogs.shown.clear();
        // The answer is laid ready beforehand, because the message box comes up inside the click
        // on BVredu.
        module().dialogs.answers = {c.answer};
        TFSetupPorocil editor;
        bool open = false;
        QString shownFilter, shownFile;
        WhenModal<TFSetupPorocil> clerk([&](TFSetupPorocil& e) {
            module().exec(
                QStringLiteral("UPDATE POROCILA SET FILTER_POROCILA = '{POG.SFORG} = 2' WHERE ID_POROCILA = 1"));
            e.Filter->setPlainText(QStringLiteral("{POG.SFORG} = 3"));
            e.Datoteka->setText(QStringLiteral("drugo.rpt"));
            QTest::mouseClick(e.BVredu, Qt::LeftButton);
            // The clash has been answered by the time the click returns, so these three lines
            // catch the editor just as the answer left it, before any second save.
            open = e.isVisible();
            shownFilter = e.Filter->toPlainText();
            shownFile = e.Datoteka->text();
            if (open && c.answer == mrYes)
                QTest::mouseClick(e.BVredu, Qt::LeftButton);  // the refreshed row saved: no clash left
            else if (open)
                e.reject();
        });
        editor.ChangeReport(1, 1, DataSet());
        EXPECT_EQ(open, c.open);
        EXPECT_EQ(shownFilter, c.shownFilter);
        EXPECT_EQ(shownFile, QStringLiteral("drugo.rpt")) << "the edit that did not clash is kept";
        // After a refresh the second click saved the row, so the file name typed by the clerk is
        // stored too.
        if (c.answer == mrYes) {
            EXPECT_EQ(value(QStringLiteral("SELECT DATOTEKA_POR FROM POROCILA WHERE ID_POROCILA = 1")),
                      QStringLiteral("drugo.rpt"));
        } else {
            EXPECT_EQ(value(QStringLiteral("SELECT DATOTEKA_POR FROM POROCILA WHERE ID_POROCILA = 1")), c.storedFile);
        }
        EXPECT_EQ(value(QStringLiteral("SELECT FILTER_POROCILA FROM POROCILA WHERE ID_POROCILA = 1")), c.storedFilter);
        // The messages were cleared at the start of the round, so the first one belongs to this
        // clash. With none at all, value(0) gives an empty string and the checks below fail
        // cleanly.
        const QString said = module().dialogs.texts().value(0);
        EXPECT_TRUE(said.startsWith(
            QStringLiteral("Poročilo »Pregled pogodb« (1) je medtem spremenil drug uporabnik (marko, 04.01.2027 "
                           "09:15). Vaših sprememb nisem shranil")))
            << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("Filter: vaše »{POG.SFORG} = 3«, shranjeno »{POG.SFORG} = 2«")))
            << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("Prepiši:"))) << "the clerk holds the right to edit the catalogue";
        // The next case expects the original file name as its stored value.
        module().exec(QStringLiteral("UPDATE POROCILA SET DATOTEKA_POR = '%1' WHERE ID_POROCILA = 1").arg(file));
    }

    // The other clerk wrote the same title as this one: nothing to ask, the rest is saved.
    module().dialogs.shown.clear();
    {
        TFSetupPorocil editor;
        WhenModal<TFSetupPorocil> clerk([&](TFSetupPorocil& e) {
            // Both clerks end up with the same title, though neither had it when the editor
            // opened. Equal values are no clash, so only the filter is left to write and no
            // message may appear.
            module().exec(QStringLiteral("UPDATE POROCILA SET NASLOV_POR = 'Pogodbe strank' WHERE ID_POROCILA = 1"));
            e.Naslov->setText(QStringLiteral("Pogodbe strank"));
            e.Filter->setPlainText(QStringLiteral("{POG.SFORG} = 4"));
            QTest::mouseClick(e.BVredu, Qt::LeftButton);
        });
        editor.ChangeReport(1, 1, DataSet());
        EXPECT_EQ(module().dialogs.texts(), QStringList());
        EXPECT_EQ(
            value(QStringLiteral("SELECT NASLOV_POR || ' ' || FILTER_POROCILA FROM POROCILA WHERE ID_POROCILA = 1")),
            QStringLiteral("Pogodbe strank {POG.SFORG} = 4"));
        // The deletion message at the end of the test names the report by this title.
        module().exec(QStringLiteral("UPDATE POROCILA SET NASLOV_POR = 'Pregled pogodb' WHERE ID_POROCILA = 1"));
    }

    // A filter longer than its column is refused in Slovenian before anything is written.
    {
        TFSetupPorocil editor;
        bool open = false;
        WhenModal<TFSetupPorocil> clerk([&](TFSetupPorocil& e) {
            // Typed are 3999 + 2 = 4001 characters. Doubling the two quotes makes 3999 + 4 = 4003,
            // the number in the message: the limit is held against the stored form, not the typed
            // one.
            e.Filter->setPlainText(QString(3999, u'x') + QStringLiteral("\"\""));  // stored with its quotes doubled
            try {
                e.BVreduClick();
                ADD_FAILURE() << "a filter too long for its column saved";
            } catch (const EKymError& error) {
                EXPECT_EQ(error.message(), QStringLiteral("Filter: shrani se največ 4000 znakov, vpisanih je 4003."))
                    << error.message().toStdString();
            }
            open = e.isVisible();
            e.reject();
        });
        editor.ChangeReport(1, 1, DataSet());
        EXPECT_TRUE(open);
        EXPECT_EQ(value(QStringLiteral("SELECT FILTER_POROCILA FROM POROCILA WHERE ID_POROCILA = 1")),
                  QStringLiteral("{POG.SFORG} = 4"));
    }

    // Deleted meanwhile: said so with who did it, the editor stays, nothing is written or logged.
    module().dialogs.shown.clear();
    // Earlier saves have already logged changes, so the final check compares against this list
    // plus the one row put in by hand.
    const QStringList logged = activity(QStringLiteral("POROCILA"));
    TFSetupPorocil editor;
    bool open = false;
    WhenModal<TFSetupPorocil> clerk([&](TFSetupPorocil& e) {
        // The input rows go before the report they belong to.
        module().exec(QStringLiteral("DELETE FROM POROCILA_PAR WHERE ID_POROCILA = 1"));
        module().exec(QStringLiteral("DELETE FROM POROCILA WHERE ID_POROCILA = 1"));
        module().exec(
            QStringLiteral("INSERT INTO ACT (IDACT, SFACT, TBL, USR, CAS, ID) "
                           "VALUES (901, '-', 'POROCILA', 'ana', '2027-01-04 10:30:00', '1')"));
        // An edit is needed so that there is something to save when the editor finds its row gone.
        e.Naslov->setText(QStringLiteral("Novi naslov"));
        QTest::mouseClick(e.BVredu, Qt::LeftButton);
        open = e.isVisible();
        e.reject();
    });
    editor.ChangeReport(1, 1, DataSet());
    EXPECT_TRUE(open);
    EXPECT_EQ(module().dialogs.texts(),
              QStringList{QStringLiteral("Poročilo »Pregled pogodb« (1) je medtem izbrisal drug uporabnik (ana, "
                                         "04.01.2027 10:30); sprememb ni mogoče shraniti.")});
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM POROCILA WHERE ID_POROCILA = 1")), QStringLiteral("0"));
    EXPECT_EQ(activity(QStringLiteral("POROCILA")), logged + QStringList{QStringLiteral("- 1")})
        << "no change row for a report that is gone";
}

// Two clerks on one input row: the other's change of another field stays; of
// the same field it is refused, and the dialog comes back with what was typed.
TEST_P(DefinitionEditorTest, TwoClerksOnOneInputRowLoseNothingInSilence) {
    start();
    // Reads the row afresh at each call, so each dialog opens on what is stored at that moment.
    // The UPDATE inside the answer then makes the dialog's copy out of date.
    const auto listed = [this] {
        return module().select(QStringLiteral("SELECT * FROM POROCILA_PAR WHERE ID_PARAMETRA = 5"));
    };
    TFParametri dialog;
    WhenModal<TFParametri> answer([&](TFParametri& p) {
        module().exec(QStringLiteral("UPDATE POROCILA_PAR SET NASLOV_PAR = 'Datum sklenitve' WHERE ID_PARAMETRA = 5"));
        p.privzeto->setEditText(QStringLiteral("|DATUM|"));
        p.BVreduClick();
    });
    // The default was changed here and the caption by the other clerk, so there is no clash and
    // both changes end up in the row.
    ASSERT_TRUE(dialog.ChangeField(QString(), 1, listed(), QStringLiteral("S")));
    EXPECT_EQ(value(QStringLiteral("SELECT NASLOV_PAR FROM POROCILA_PAR WHERE ID_PARAMETRA = 5")),
              QStringLiteral("Datum sklenitve"))
        << "the other clerk's caption stays";
    EXPECT_EQ(value(QStringLiteral("SELECT PRIVZETO FROM POROCILA_PAR WHERE ID_PARAMETRA = 5")),
              QStringLiteral("|DATUM|"));

    // The same field changed by both: the clerk refreshes, sees the stored
    // caption with the own default kept, and saves that.
    module().dialogs.answers = {mrYes};
    TFParametri again;
    QString captionAgain, defaultAgain;
    WhenModal<TFParametri> clash([&](TFParametri& p) {
        // Caption and check are changed on both sides and clash, as Od dne against Sklenjeno and 1
        // against 2; the default is changed only by this clerk. The refresh should therefore bring
        // the first two from the table and keep |MESEC|.
        module().exec(
            QStringLiteral("UPDATE POROCILA_PAR SET NASLOV_PAR = 'Od dne', PREVERI = 1 WHERE ID_PARAMETRA = 5"));
        p.Naslov->setText(QStringLiteral("Sklenjeno"));
        p.Preveri->setCurrentIndex(2);
        p.privzeto->setEditText(QStringLiteral("|MESEC|"));
        p.BVreduClick();
        EXPECT_TRUE(p.isVisible()) << "the dialog stays while the clerk looks again";
        // Fires once the dialog is waiting for input again, after this answer has returned. It
        // looks up the window that is modal then instead of using `p`, and the two strings it
        // fills live in the test body, so they outlast the lambda. If no such dialog is up, they
        // stay empty and the checks below fail.
        QTimer::singleShot(100, [&] {
            if (auto* back = qobject_cast<TFParametri*>(QApplication::activeModalWidget())) {
                captionAgain = back->Naslov->text();
                defaultAgain = back->privzeto->currentText();
                QTest::mouseClick(back->findChild<QPushButton*>(QStringLiteral("BVredu")), Qt::LeftButton);
            }
        });
    });
    EXPECT_TRUE(again.ChangeField(QString(), 1, listed(), QStringLiteral("S")));
    EXPECT_EQ(captionAgain, QStringLiteral("Od dne"));
    EXPECT_EQ(defaultAgain, QStringLiteral("|MESEC|"));
    EXPECT_EQ(value(QStringLiteral("SELECT NASLOV_PAR || ' ' || PRIVZETO FROM POROCILA_PAR WHERE ID_PARAMETRA = 5")),
              QStringLiteral("Od dne |MESEC|"));
    // The message names the row by the caption it had when the dialog opened, which the first half
    // of the test left as Datum sklenitve.
    const QString said = module().dialogs.texts().value(0);
    EXPECT_TRUE(said.startsWith(QStringLiteral("Vnosno polje »Datum sklenitve« je medtem spremenil drug uporabnik")))
        << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("Naslov: vaše »Sklenjeno«, shranjeno »Od dne«"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("Preverjanje: vaše »2 >= Večje ali enako«, shranjeno »1 > Večje«")))
        << "codes named as the dialog shows them: " << said.toStdString();
}

TEST_P(DefinitionEditorTest, AColumnIsChosenFromTheLastClickedTableOnly) {
    start();
    TFParametri dialog;
    WhenModal<TFParametri> answer([](TFParametri& p) {
        EXPECT_EQ(p.windowTitle(), QStringLiteral("Stolpec"));
        EXPECT_EQ(items(p.LB1), (QStringList{QStringLiteral("POG"), QStringLiteral("OSB")}));
        EXPECT_EQ(p.Preveri->currentText(), QStringLiteral("0 = Enako"));
        EXPECT_EQ(p.CBDt->currentText(), QStringLiteral("Datum"));
        EXPECT_EQ(p.Source->currentText(), QStringLiteral("T Table"));
        click(p.LB1, QStringLiteral("POG"));
        // The second click must replace the columns of POG in LB2, not add to them, and the field
        // chosen next takes its table name from OSB.
        click(p.LB1, QStringLiteral("OSB"));
        EXPECT_EQ(items(p.LB2), (QStringList{QStringLiteral("SFOSB"), QStringLiteral("IME"), QStringLiteral("NZV"),
                                             QStringLiteral("MST")}));
        click(p.LB2, QStringLiteral("NZV"));
        EXPECT_EQ(p.Polje->text(), QStringLiteral("{OSB.NZV}"));

        // The checks of "V redu": first the label, then the field.
        p.Polje->clear();
        p.BVreduClick();
        p.Naslov->setText(QStringLiteral("Priimek"));
        p.BVreduClick();
        EXPECT_TRUE(p.isVisible());
        p.Polje->setText(QStringLiteral("{OSB.NZV}"));
        p.CB->setChecked(true);
        p.CBDt->setCurrentIndex(1);
        p.sortiranje->setValue(-3);
        p.CBKljuc->setChecked(true);
        p.tabela->setText(QStringLiteral("OSB"));
        p.tipkljuc->setCurrentIndex(0);
        // Double quotes are doubled when stored and apostrophes are not, as the expected FILTER
        // value shows.
        p.Filter->setText(QStringLiteral("TIP = 'F' and \"NZV\" <> ''"));
        p.BVreduClick();
    });
    ASSERT_TRUE(dialog.NewField(demoReport("Pogodbe.rpt"), 10000005, QStringLiteral("S")));
    EXPECT_EQ(module().dialogs.texts(),
              (QStringList{QStringLiteral("Vpišite naziv filtra."), QStringLiteral("Izberite polje.")}));
    const DataSet row = module().select(QStringLiteral("SELECT * FROM POROCILA_PAR WHERE ID_PARAMETRA = 10000001"));
    // The checks below read record 0, so there must be exactly one.
    ASSERT_EQ(row.recordCount(), 1);
    // The values from the lists are stored as short codes: the ticks give VIDNO=1 and KLJUC=Y, and
    // the first entry of tipkljuc gives N.
    const QStringList expected = {"ID_POROCILA=10000005",
                                  "POLJE={OSB.NZV}",
                                  "NASLOV_PAR=Priimek",
                                  "PREVERI=0",
                                  "VIDNO=1",
                                  "TIP_PAR=S",
                                  "TIP_PODATKA=S",
                                  "SORTIRANJE=-3",
                                  "KLJUC=Y",
                                  "TABELA=OSB",
                                  "TIPKLJUC=N",
                                  "TIPOPIS=",
                                  "SOURCE=T",
                                  "FILTER=TIP = 'F' and \"\"NZV\"\" <> ''",
                                  "TIPISKANJA=C"};
    for (const QString& pair : expected) {
        // Cuts at the first "=" only to get the column; the pair is then compared whole, so the
        // further "=" in the FILTER value does no harm.
        const QString column = pair.section(u'=', 0, 0);
        EXPECT_EQ(column + u'=' + row.textAt(0, column), pair);
    }
    // As text, NULL and an empty string look the same, so the pair "TIPOPIS=" alone wouldn't show
    // that the column was left NULL.
    EXPECT_TRUE(row.fieldByName(QStringLiteral("TIPOPIS")).isNull());
    EXPECT_EQ(activity(QStringLiteral("POROCILA_PAR")), QStringList{QStringLiteral("+ 10000001")});
}

TEST_P(DefinitionEditorTest, ChangingAFieldLoadsItsRowAndWritesItBackUnchanged) {
    // A row as it might not come from the dialog itself: TIPKLJUC is empty and the codes in
    // TIPOPIS and SOURCE are lower case. It goes in before start().
    module().exec(QStringLiteral(
        "INSERT INTO POROCILA_PAR (ID_PARAMETRA, ID_POROCILA, POLJE, NASLOV_PAR, PREVERI, PRIVZETO, VIDNO, TIP_PAR, "
        "TIP_PODATKA, SORTIRANJE, KLJUC, TABELA, POLJEKLJUC, TIPKLJUC, POLJEOPIS, TIPOPIS, SOURCE, FILTER) VALUES "
        "(10000009, 10000005, '{?Od}', 'Od', 2, '|DATUM|', 1, 'F', 'N', 4, 'Y', 'ORG', 'SFORG', '', 'NZV', 's', 'f', "
        "'\"\"KRT\"\" <> ''X''')"));
    start();
    const DataSet source = module().select(QStringLiteral("SELECT * FROM POROCILA_PAR WHERE ID_PARAMETRA = 10000009"));
    // Read separately from the set given to the dialog, so the comparison at the end has its own
    // copy.
    const auto before = module().select(QStringLiteral("SELECT * FROM POROCILA_PAR WHERE ID_PARAMETRA = 10000009"));
    TFParametri dialog;
    // For a row of type F the names on offer come from this script and not from a report file.
    dialog.SqlFile = module().folder.filePath(QStringLiteral("Report/Izpisek.sql"));
    WhenModal<TFParametri> answer([](TFParametri& p) {
        EXPECT_EQ(p.windowTitle(), QStringLiteral("Sql parameter"));
        EXPECT_EQ(items(p.LB1), (QStringList{QStringLiteral("{?Racunalnik}"), QStringLiteral("{?Od}")}));
        EXPECT_EQ(p.Preveri->currentIndex(), 2);
        EXPECT_EQ(p.privzeto->currentText(), QStringLiteral("|DATUM|"));
        EXPECT_EQ(p.CBDt->currentText(), QStringLiteral("Številka"));
        EXPECT_EQ(p.sortiranje->Value(), 4);
        // An empty code selects nothing, rather than falling back to the first entry, which would
        // be stored as a choice nobody made.
        EXPECT_EQ(p.tipkljuc->currentIndex(), -1);
        EXPECT_EQ(p.tipopis->currentText(), QStringLiteral("S Tekstovno"));
        EXPECT_EQ(p.Source->currentText(), QStringLiteral("F File"));
        // Loading undoes the doubling of double quotes: the table holds \"\"KRT\"\" and the clerk
        // sees "KRT". Saving doubles them again, so FILTER comes back unchanged.
        EXPECT_EQ(p.Filter->text(), QStringLiteral("\"KRT\" <> 'X'"));
        EXPECT_TRUE(p.CB->isChecked() && p.CBKljuc->isChecked());
        // Every text whole: edits from their start and wide enough, every choice of a list fits.
        EXPECT_LE(p.Naslov->fontMetrics().horizontalAdvance(QStringLiteral("Organizacijska enota")),
                  p.Naslov->width() - 6);
        for (QLineEdit* edit : p.findChildren<QLineEdit*>()) {
            // The edit inside a combo box is passed over; the lists in the next loop are measured
            // by their entries instead.
            if (edit->parent() && qobject_cast<QComboBox*>(edit->parent()))
                continue;
            EXPECT_LE(edit->fontMetrics().horizontalAdvance(edit->text()), edit->width() - 6)
                << edit->objectName().toStdString();
        }
        for (QComboBox* list : {p.Preveri, p.CBDt, p.tipkljuc, p.tipopis, p.Source})
            for (int i = 0; i < list->count(); ++i)
                EXPECT_LE(list->fontMetrics().horizontalAdvance(list->itemText(i)), list->width() - 28)
                    << list->itemText(i).toStdString();
        EXPECT_EQ(p.Filter->parentWidget(), static_cast<QWidget*>(p.GBKljuc))
            << "the look-up's filter stands in its group";
        p.BVreduClick();
    });
    ASSERT_TRUE(dialog.ChangeField(QString(), 10000005, source, QStringLiteral("F")));
    const DataSet after = module().select(QStringLiteral("SELECT * FROM POROCILA_PAR WHERE ID_PARAMETRA = 10000009"));
    // TIPKLJUC, TIPOPIS and SOURCE are left out here and checked below, because the codes s and f
    // come back as S and F.
    for (const char* column : {"POLJE", "NASLOV_PAR", "PREVERI", "PRIVZETO", "VIDNO", "TIP_PAR", "TIP_PODATKA",
                               "SORTIRANJE", "KLJUC", "TABELA", "POLJEKLJUC", "POLJEOPIS", "FILTER"})
        EXPECT_EQ(after.textAt(0, QString::fromLatin1(column)), before.textAt(0, QString::fromLatin1(column)))
            << column;
    EXPECT_TRUE(after.textAt(0, QStringLiteral("TIPKLJUC")).isEmpty()) << "nothing chosen: nothing stored";
    EXPECT_EQ(after.textAt(0, QStringLiteral("TIPOPIS")) + after.textAt(0, QStringLiteral("SOURCE")),
              QStringLiteral("SF"));
    EXPECT_EQ(activity(QStringLiteral("POROCILA_PAR")), QStringList{QStringLiteral("^ 10000009")});
}

// No answer is registered, since both calls must throw before a dialog is shown. Type S needs the
// report file and type F the script, so each call is given a path that doesn't exist for the one
// it reads.
TEST_P(DefinitionEditorTest, AMissingReportFileOrScriptEndsBeforeTheDialogShows) {
    start();
    TFParametri dialog;
    EXPECT_ANY_THROW(
        dialog.NewField(module().folder.filePath(QStringLiteral("Report/Ni.rpt")), 1, QStringLiteral("S")));
    dialog.SqlFile = module().folder.filePath(QStringLiteral("Report/Ni.sql"));
    EXPECT_THROW(dialog.NewField(QString(), 1, QStringLiteral("F")), EInOutError);
    // Only the demo's own input row is there, so neither failed call stored anything.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM POROCILA_PAR")), QStringLiteral("1"));
}

// TEST_P cases run only for the parameters they are instantiated with, which this supplies. The
// token test at the top is a plain TEST and needs none.
CRPRINT_ON_BOTH_DATA_MODULES(DefinitionEditorTest);

}  // namespace
