#include "designer/DesignCanvas.h"
#include "designer/DesignPreview.h"
#include "designer/Designer.h"
#include "designer/FieldExplorer.h"
#include "designer/FormulaEditor.h"
#include "designer/PropertiesPanel.h"
#include "reportengine/Crpe.h"
#include "reportengine/ReportFile.h"

#include "DemoInstallation.h"
#include "ExplorerDriving.h"
#include "Golden.h"
#include "TestDataModule.h"
#include "WhenModal.h"

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// The author's designer window on the demo database.
class FromScratch : public ::testing::Test {
protected:
    void SetUp() override {
        InstallDemo(module);
        window.setConnection(module.database.db().connectionName());
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // A click on an explorer's item, as the author picks a field.
    void pick(const QStringList& path) {
        QTreeWidget& tree = window.explorer().tree();
        QTreeWidgetItem* chosen = ExplorerItem(window, path);
        ASSERT_NE(chosen, nullptr) << path.join(u'/').toStdString();
        tree.scrollToItem(chosen);
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualItemRect(chosen).center());
        ASSERT_EQ(tree.currentItem(), chosen);
    }

    // An explorer's item picked and dragged onto the canvas.
    void drag(const QStringList& path, int section, QPointF at) {
        pick(path);
        DropOnCanvas(window, ExplorerItem(window, path), section, at);
    }

    // The formula editor, when it opens, gets the text typed and "V redu".
    static std::unique_ptr<WhenModal<FormulaEditor>> typeFormula(const QString& formula) {
        return std::make_unique<WhenModal<FormulaEditor>>([formula](FormulaEditor& editor) {
            auto* text = editor.findChild<QPlainTextEdit*>(QStringLiteral("ETekst"));
            text->setFocus();
            QTest::keyClicks(text, formula);
            QTest::mouseClick(editor.findChild<QPushButton*>(QStringLiteral("BVredu")), Qt::LeftButton);
        });
    }

    void click(const char* button) {
        auto* b = window.explorer().findChild<QPushButton*>(QLatin1StringView(button));
        ASSERT_NE(b, nullptr);
        QTest::mouseClick(b, Qt::LeftButton);
    }

    int section(ReportSection::Kind kind) {
        const QList<ReportSection>& sections = window.document().report().sections;
        for (int s = 0; s < sections.size(); ++s)
            if (sections[s].kind == kind)
                return s;
        return -1;
    }

    TestDataModule module{TestServer::Sqlite};
    TFDesigner window;
    QTemporaryDir dir;
};

// A report built from nothing with the mouse and keys: the orders table of the
// demo database, three of its columns in the details, a group on the
// contract with the sum of the quantities in its footer, page N of M in the
// page footer and a formula field; saved, then laid out by the engine as the
// golden pages. Undoing everything gives back the empty report, redoing it
// the saved one.
TEST_F(FromScratch, AReportBuiltWithMouseAndKeysRendersAsItsGoldenPages) {
    const ReportDefinition empty = window.document().report();
    QComboBox& tables = window.explorer().databaseTables();
    tables.setFocus();
    QTest::keyClicks(&tables, QStringLiteral("NRC"));
    ASSERT_EQ(tables.currentText(), QStringLiteral("NRC"));
    click("BDodajTabelo");
    const int details = section(ReportSection::Kind::Details);
    drag({QStringLiteral("Tabele"), QStringLiteral("NRC"), QStringLiteral("STNRC")}, details, {0, 0.5});
    drag({QStringLiteral("Tabele"), QStringLiteral("NRC"), QStringLiteral("SPR")}, details, {40, 0.5});
    drag({QStringLiteral("Tabele"), QStringLiteral("NRC"), QStringLiteral("LOT")}, details, {110, 0.5});

    pick({QStringLiteral("Tabele"), QStringLiteral("NRC"), QStringLiteral("IDPOG")});
    click("BSkupina");
    pick({QStringLiteral("Tabele"), QStringLiteral("NRC"), QStringLiteral("LOT")});
    ASSERT_EQ(window.explorer().findChild<QComboBox*>(QStringLiteral("EPovzetek"))->currentText(),
              QStringLiteral("Vsota"));
    click("BPovzetek");
    drag({QStringLiteral("Posebna polja"), QStringLiteral("Stran N od M")}, section(ReportSection::Kind::PageFooter),
         {150, 2});

    module.dialogs.inputs = {QStringLiteral("DVOJNO")};
    const auto typing = typeFormula(QStringLiteral("{NRC.LOT} * 2"));
    click("BNovaFormula");
    drag({QStringLiteral("Formule"), QStringLiteral("DVOJNO")}, section(ReportSection::Kind::Details), {150, 0.5});

    const QString path = dir.filePath(QStringLiteral("Narocila.rpt"));
    WhenModal<QFileDialog> saving([&path](QFileDialog& dialog) {
        dialog.selectFile(path);
        QMetaObject::invokeMethod(&dialog, "accept");  // as the Save button does
    });
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::keySequence(&window, QKeySequence::Save);
    ASSERT_TRUE(QFile::exists(path));
    EXPECT_FALSE(window.isWindowModified());
    const ReportDefinition saved = ReadReportFile(path);
    EXPECT_EQ(saved, window.document().report());
    ASSERT_EQ(saved.groups.size(), 1);
    EXPECT_EQ(saved.groups[0].expression, QStringLiteral("{NRC.IDPOG}"));

    TCrpe engine;
    engine.Connect.ConnectionName = module.database.db().connectionName();
    engine.setReportName(path);
    const QString pages = engine.LayOut().dump();
    EXPECT_EQ(pages, Golden(QStringLiteral("designer/golden/from-scratch.txt"), pages)) << pages.toStdString();

    QUndoStack& steps = window.document().undoStack();
    const int count = steps.count();
    EXPECT_GE(count, 9);
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    for (int i = 0; i < count; ++i)
        QTest::keySequence(&window, QKeySequence::Undo);
    EXPECT_FALSE(steps.canUndo()) << steps.index() << " of " << count;
    EXPECT_EQ(window.document().report(), empty);
    for (int i = 0; i < count; ++i)
        QTest::keyClick(&window, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(window.document().report(), saved);
    EXPECT_FALSE(window.isWindowModified()) << "back at the saved step";
}

// The author's common report counted action by action (a word typed, a
// click, a drag, a key): the orders table, three columns, a group on the
// contract with the quantity's sum in its footer and the report's, a
// formula that decides by the quantity, a colour and a frame, page N of M
// and a hiding condition, saved. It takes at most 30 actions, and its sums
// are the database's.
TEST_F(FromScratch, TheCommonReportInThirtyActions) {
    int actions = 0;
    const auto act = [&actions](auto&& action) {
        ++actions;
        action();
    };
    QComboBox& tables = window.explorer().databaseTables();
    act([&] {
        tables.setFocus();
        QTest::keyClicks(&tables, QStringLiteral("NRC"));
    });
    act([&] { click("BDodajTabelo"); });
    const int details = section(ReportSection::Kind::Details);
    const auto field = [](const char* name) {
        return QStringList{QStringLiteral("Tabele"), QStringLiteral("NRC"), QLatin1StringView(name)};
    };
    // Each drag is one action: the field picked up and dropped
    act([&] { drag(field("STNRC"), details, {0, 0.5}); });
    act([&] { drag(field("SPR"), details, {40, 0.5}); });
    act([&] { drag(field("LOT"), details, {110, 0.5}); });
    act([&] { pick(field("IDPOG")); });
    act([&] { click("BSkupina"); });
    act([&] { pick(field("LOT")); });
    act([&] { click("BPovzetek"); });  // the group's footer, offered first
    auto* footer = window.explorer().findChild<QComboBox*>(QStringLiteral("ENoga"));
    act([&] { footer->setCurrentIndex(footer->findText(QStringLiteral("Noga poročila"))); });
    act([&] { click("BPovzetek"); });
    act([&] {
        drag({QStringLiteral("Posebna polja"), QStringLiteral("Stran N od M")},
             section(ReportSection::Kind::PageFooter), {150, 2});
    });

    module.dialogs.inputs = {QStringLiteral("VELIKOST")};
    const auto typing = typeFormula(QStringLiteral("if {NRC.LOT} > 100 then 'velik' else 'majhen'"));
    act([&] { click("BNovaFormula"); });
    actions += 3;                                            // the name typed, the formula typed, "V redu"
    const int rows = section(ReportSection::Kind::Details);  // after the group's header now
    act([&] { drag({QStringLiteral("Formule"), QStringLiteral("VELIKOST")}, rows, {150, 0.5}); });

    // The quantity in red in a frame, hidden when there is none
    PropertiesPanel& panel = window.properties();
    act([&] {
        QTest::mouseClick(window.canvas().viewport(), Qt::LeftButton, {}, window.canvas().viewPoint(rows, {112, 2}));
    });
    auto* colour = panel.findChild<QLineEdit*>(QStringLiteral("EBarva"));
    window.activateWindow();  // a closed modal window does not give the activation back offscreen
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_EQ(window.canvas().selection().size(), 1);
    ASSERT_EQ(window.document().object(window.canvas().selection().first()).content, QStringLiteral("{NRC.LOT}"));
    act([&] {
        colour->setFocus();
        QTest::keyClicks(colour, QStringLiteral("#c00000"));
        QTest::keyClick(colour, Qt::Key_Tab);
    });
    auto* border = panel.findChild<QDoubleSpinBox*>(QStringLiteral("EOkvir"));
    act([&] {
        border->setFocus();
        border->selectAll();
        QTest::keyClicks(border, QStringLiteral("0") + QLocale().decimalPoint() + u'3');
        QTest::keyClick(border, Qt::Key_Return);
    });
    const auto hiding = typeFormula(QStringLiteral("{NRC.LOT} = 0"));
    act([&] { QTest::mouseClick(panel.findChild<QToolButton*>(QStringLiteral("BSkritKo")), Qt::LeftButton); });
    actions += 2;  // the condition typed, "V redu"

    const QString path = dir.filePath(QStringLiteral("Narocila.rpt"));
    WhenModal<QFileDialog> saving([&path](QFileDialog& dialog) {
        dialog.selectFile(path);
        QMetaObject::invokeMethod(&dialog, "accept");
    });
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    act([&] { QTest::keySequence(&window, QKeySequence::Save); });
    actions += 2;  // the file's name typed, "Shrani"
    EXPECT_LE(actions, 30);

    const ReportDefinition saved = ReadReportFile(path);
    const QList<ReportObject>& shown = saved.sections[section(ReportSection::Kind::Details)].objects;
    ASSERT_EQ(shown.size(), 4);
    EXPECT_EQ(shown[2].color, QStringLiteral("#c00000"));
    EXPECT_DOUBLE_EQ(shown[2].border, 0.3);
    EXPECT_EQ(shown[2].suppressIf, QStringLiteral("{NRC.LOT} = 0"));
    TCrpe engine;
    engine.Connect.ConnectionName = module.database.db().connectionName();
    engine.setReportName(path);
    // The sums printed, read back as numbers, are the database's
    QList<double> printed;
    QStringList texts;
    for (const Page& page : engine.LayOut().pages)
        for (const PageItem& item : page.items) {
            texts << item.text;
            if (item.font.bold && item.align == ReportObject::Align::Right &&
                item.text.contains(QRegularExpression(QStringLiteral("^[0-9.,]+$"))))
                printed << QString(item.text).remove(u'.').replace(u',', u'.').toDouble();
        }
    QList<double> expected;
    const DataSet groups = module.select(QStringLiteral("SELECT SUM(LOT) FROM NRC GROUP BY IDPOG ORDER BY IDPOG"));
    for (int r = 0; r < groups.recordCount(); ++r)
        expected << groups.fieldAt(r, 0).asFloat();
    expected << module.select(QStringLiteral("SELECT SUM(LOT) FROM NRC")).fieldAt(0, 0).asFloat();
    EXPECT_EQ(printed, expected) << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("velik")) && texts.contains(QStringLiteral("majhen")));
}

// Two tables of the database linked in the dialog: the link is listed, a
// double click turns it from a left outer join to an inner one, Delete takes
// it away; a column dragged onto another table's column links them too.
TEST_F(FromScratch, TablesAreLinkedInTheDialogAndByDraggingAColumn) {
    QComboBox& tables = window.explorer().databaseTables();
    module.dialogs.answers = {mrNo};  // the link on the shared column is not taken here
    for (const char* table : {"NRC", "POG"}) {
        tables.setFocus();
        QTest::qWait(QApplication::keyboardInputInterval() + 50);  // a new search, not the last one typed on
        QTest::keyClicks(&tables, QString::fromLatin1(table));
        click("BDodajTabelo");
    }
    ASSERT_EQ(window.document().report().data.tables.size(), 2);
    WhenModal<QDialog> linking([](QDialog& dialog) {
        const auto choose = [&dialog](const char* name, const QString& text) {
            auto* box = dialog.findChild<QComboBox*>(QLatin1StringView(name));
            box->setFocus();
            QTest::qWait(QApplication::keyboardInputInterval() + 50);
            QTest::keyClicks(box, text);
        };
        choose("EOd", QStringLiteral("NRC.IDPOG"));
        choose("EDo", QStringLiteral("POG.IDPOG"));
        choose("EVrsta", QStringLiteral("Leva"));
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("BVredu")), Qt::LeftButton);
    });
    click("BPovezava");
    const QList<TableLink>& links = window.document().report().data.links;
    ASSERT_EQ(links.size(), 1);
    EXPECT_EQ(links[0], (TableLink{QStringLiteral("NRC"), QStringLiteral("IDPOG"), QStringLiteral("POG"),
                                   QStringLiteral("IDPOG"), TableLink::Join::LeftOuter}));
    QTreeWidget& tree = window.explorer().tree();
    QTreeWidgetItem* shown =
        ExplorerItem(window, {QStringLiteral("Povezave"), QStringLiteral("NRC.IDPOG → POG.IDPOG (leva zunanja)")});
    ASSERT_NE(shown, nullptr);
    tree.scrollToItem(shown);
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualItemRect(shown).center());
    QTest::mouseDClick(tree.viewport(), Qt::LeftButton, {}, tree.visualItemRect(shown).center());
    EXPECT_EQ(links[0].join, TableLink::Join::Inner);
    shown = ExplorerItem(window, {QStringLiteral("Povezave"), QStringLiteral("NRC.IDPOG → POG.IDPOG (notranja)")});
    ASSERT_NE(shown, nullptr);
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualItemRect(shown).center());
    QTest::keyClick(tree.viewport(), Qt::Key_Delete);
    EXPECT_TRUE(links.isEmpty());

    // A column dragged onto a column of another table links them; onto one of its own table, nothing
    const auto column = [this](const char* table, const char* field) {
        return ExplorerItem(window, {QStringLiteral("Tabele"), QLatin1StringView(table), QLatin1StringView(field)});
    };
    EXPECT_FALSE(DropOnExplorer(window, column("NRC", "IDPOG"), column("NRC", "IDNRC")));
    EXPECT_TRUE(links.isEmpty());
    EXPECT_TRUE(DropOnExplorer(window, column("NRC", "IDPOG"), column("POG", "IDPOG")));
    ASSERT_EQ(links.size(), 1);
    EXPECT_EQ(links[0], (TableLink{QStringLiteral("NRC"), QStringLiteral("IDPOG"), QStringLiteral("POG"),
                                   QStringLiteral("IDPOG"), TableLink::Join::Inner}));
}

// A second table that shares a column with the first is offered linked on
// it; one left unlinked is said above the preview's pages.
TEST_F(FromScratch, ASharedColumnOffersTheLinkAndAnUnlinkedTableIsSaid) {
    QComboBox& tables = window.explorer().databaseTables();
    const auto addTable = [&](const char* table) {
        tables.setFocus();
        QTest::qWait(QApplication::keyboardInputInterval() + 50);
        QTest::keyClicks(&tables, QString::fromLatin1(table));
        click("BDodajTabelo");
    };
    addTable("NRC");
    EXPECT_TRUE(module.dialogs.texts().isEmpty()) << "the first table links to nothing";
    module.dialogs.answers = {mrYes};
    addTable("POG");
    EXPECT_EQ(module.dialogs.texts(),
              QStringList{
                  QStringLiteral("Tabela POG ima stolpec IDPOG kot tabela NRC. Ju povežem (NRC.IDPOG = POG.IDPOG)?")});
    const ReportData& data = window.document().report().data;
    ASSERT_EQ(data.links.size(), 1);
    EXPECT_EQ(data.links[0], (TableLink{QStringLiteral("NRC"), QStringLiteral("IDPOG"), QStringLiteral("POG"),
                                        QStringLiteral("IDPOG")}));
    EXPECT_EQ(window.document().undoStack().count(), 2) << "the table with its link one step";

    QSignalSpy refreshed(&window.preview(), &DesignPreview::refreshed);
    window.preview().refresh();
    ASSERT_TRUE(refreshed.wait(5000));
    EXPECT_TRUE(window.preview().warning().isEmpty());
    QTest::keySequence(&window, QKeySequence::Undo);
    module.dialogs.answers = {mrNo};
    addTable("POG");
    ASSERT_TRUE(data.links.isEmpty());
    window.preview().refresh();
    ASSERT_TRUE(refreshed.wait(5000));
    EXPECT_EQ(window.preview().warning(), QStringLiteral("Tabela POG ni povezana z drugimi: vsaka njena vrstica gre z "
                                                         "vsako vrstico drugih. Povežite jo s »Povezava«."));
}

// A parameter made in its dialog is listed and placed like any field; a
// name that is no identifier or is taken keeps the dialog open.
TEST_F(FromScratch, AParameterIsMadeAndPlaced) {
    WhenModal<QDialog> making([](QDialog& dialog) {
        auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("EIme"));
        auto* ok = dialog.findChild<QPushButton*>(QStringLiteral("BVredu"));
        QTest::keyClicks(name, QStringLiteral("od dne"));
        QTest::mouseClick(ok, Qt::LeftButton);
        ASSERT_TRUE(dialog.isVisible()) << "a blank in the name";
        name->clear();
        QTest::keyClicks(name, QStringLiteral("OD_DNE"));
        auto* kind = dialog.findChild<QComboBox*>(QStringLiteral("EVrsta"));
        kind->setFocus();
        QTest::keyClicks(kind, QStringLiteral("Datum"));
        QTest::keyClicks(dialog.findChild<QLineEdit*>(QStringLiteral("EPrivzeto")), QStringLiteral("2024,01,01"));
        QTest::keyClicks(dialog.findChild<QLineEdit*>(QStringLiteral("EVprasanje")), QStringLiteral("Od dne"));
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    click("BNovParameter");
    const QList<ParameterField>& parameters = window.document().report().parameters;
    ASSERT_EQ(parameters.size(), 1);
    EXPECT_EQ(parameters[0], (ParameterField{QStringLiteral("OD_DNE"), QStringLiteral("date"),
                                             QStringLiteral("2024,01,01"), QStringLiteral("Od dne")}));
    drag({QStringLiteral("Parametri"), QStringLiteral("OD_DNE")}, section(ReportSection::Kind::PageHeader), {0, 2});
    const ReportObject& placed =
        window.document().report().sections[section(ReportSection::Kind::PageHeader)].objects.last();
    EXPECT_EQ(placed.kind, ReportObject::Kind::Parameter);
    EXPECT_EQ(placed.content, QStringLiteral("OD_DNE"));
}

}  // namespace
