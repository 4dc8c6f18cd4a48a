/*
 * Builds the window that the translation tests work on and reads its texts back by translation
 * key. The constructor gives every control but one a fixed object name and a Slovene text; text()
 * takes the same names, plus the extended keys for hints, items and columns, and finds the control
 * that shows the text. The names are therefore shared by the constructor, text() and the tests'
 * seed data, and a change in one has to be made in all.
 */
#include "TestWindow.h"

#include "uikit/Panel.h"
#include "uikit/RadioGroup.h"
#include "uikit/XPanel.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The parent must already have a layout, since it is used without a check. The parent also owns
// the new control, so callers need not delete it.
template <typename T>
T* named(QWidget* parent, const QString& name) {
    auto* w = new T(parent);
    w->setObjectName(name);
    parent->layout()->addWidget(w);
    return w;
}

}  // namespace

TestWindow::TestWindow(const QString& name) {
    setObjectName(name);
    setWindowTitle(QStringLiteral("Testno okno"));
    // Has to come before the first named() call, which adds to this layout.
    new QVBoxLayout(this);
    auto* menuBar = new QMenuBar(this);
    auto* file = menuBar->addMenu(QStringLiteral("Datoteka"));
    file->setObjectName(QStringLiteral("MnuDatoteka"));
    file->addAction(QStringLiteral("Natisni"))->setObjectName(QStringLiteral("MiNatisni"));
    // The separator gets a name so that being a separator is the one reason to skip it.
    file->addSeparator()->setObjectName(QStringLiteral("N1"));
    file->addAction(QStringLiteral("Izhod"))->setObjectName(QStringLiteral("MiIzhod"));
    named<QLabel>(this, QStringLiteral("Label1"))->setText(QStringLiteral("Naziv:"));
    named<QPushButton>(this, QStringLiteral("BOk"))->setText(QStringLiteral("&Shrani"));
    auto* search = named<QToolButton>(this, QStringLiteral("SbIsci"));
    search->setText(QStringLiteral("Išči"));
    search->setToolTip(QStringLiteral("Iskanje stranke"));
    named<QCheckBox>(this, QStringLiteral("CbVsi"))->setText(QStringLiteral("Vse"));
    named<QRadioButton>(this, QStringLiteral("RbDa"))->setText(QStringLiteral("Da"));
    auto* tabs = named<QTabWidget>(this, QStringLiteral("PageControl1"));
    // Created without a parent; addTab() takes it over. Its text belongs to the tab, so text()
    // asks the tab widget and not the page.
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TsSplosno"));
    tabs->addTab(page, QStringLiteral("Splošno"));
    auto* filter = named<QGroupBox>(this, QStringLiteral("GbFilter"));
    filter->setTitle(QStringLiteral("Filter"));
    filter->setProperty("Tag", 1);  // a group box is translated all the same
    auto* kind = named<TRadioGroup>(this, QStringLiteral("RgVrsta"));
    kind->setTitle(QStringLiteral("Vrsta"));
    kind->setItems({QStringLiteral("Fizične"), QStringLiteral("Pravne")});
    named<TPanel>(this, QStringLiteral("PnlNaslov"))->setCaption(QStringLiteral("Naslov"));
    auto* keys = named<TXPanel>(this, QStringLiteral("XPanel1"));
    // The '!' on the second entry lets tests check that the mark stays in the window and is left
    // out of the tables.
    keys->Items = {QStringLiteral("F2-Novo"), QStringLiteral("!F3-Briši")};
    keys->BuildButtons();
    // One column and no records are enough, because the tests look at the column title alone. The
    // key DBGrid1.Column.NAZIV joins the grid's name and this field name.
    FieldDef naziv{QStringLiteral("NAZIV"), FieldKind::Text, 60};
    naziv.displayLabel = QStringLiteral("Naziv stranke");
    rows = DataSet({naziv});
    model = new DataSetModel(this);
    model->setDataSet(&rows);
    named<QTableView>(this, QStringLiteral("DBGrid1"))->setModel(model);
    // The Tag of 1 keeps this label from being translated or recorded.
    auto* tagged = named<QLabel>(this, QStringLiteral("LblTag"));
    tagged->setText(QStringLiteral("Ostane"));
    tagged->setProperty("Tag", 1);
    // Without a name it cannot be looked up, so the pointer is kept for the tests.
    unnamed = named<QLabel>(this, QString());
    unnamed->setText(QStringLiteral("Brez imena"));
}

// Keys that are not the name of a control holding its own text are handled first; what is left is
// looked up by name and read according to its type. The special branches use what they find
// without a null check, so they rely on the constructor having made those controls.
QString TestWindow::text(const QString& what) const {
    if (what == QStringLiteral("Title"))
        return windowTitle();
    if (what == QStringLiteral("MnuDatoteka"))
        return findChild<QMenu*>(what)->title();
    if (auto* action = findChild<QAction*>(what))
        return action->text();
    if (what == QStringLiteral("SbIsci_Hint"))
        return findChild<QToolButton*>(QStringLiteral("SbIsci"))->toolTip();
    if (what == QStringLiteral("TsSplosno"))
        return findChild<QTabWidget*>()->tabText(0);
    // The prefix has 8 characters, so "RgVrsta_1" leaves "1" and gives the second item. Plain
    // "RgVrsta" does not match and is read further down as a group box title.
    if (what.startsWith(QStringLiteral("RgVrsta_")))
        return findChild<TRadioGroup*>()->Items().value(what.mid(8).toInt());
    // Here 13 characters are cut off: "XPanel1.Item.1" gives entry 1, with its '!' if it has one.
    if (what.startsWith(QStringLiteral("XPanel1.Item.")))
        return findChild<TXPanel*>()->Items.value(what.mid(13).toInt());
    if (what == QStringLiteral("DBGrid1.Column.NAZIV"))
        return model->columnTitle(0);
    // Also finds controls a test has added to the window itself, such as LblNova.
    QObject* o = findChild<QObject*>(what);
    if (auto* b = qobject_cast<QAbstractButton*>(o))
        return b->text();
    if (auto* l = qobject_cast<QLabel*>(o))
        return l->text();
    if (auto* g = qobject_cast<QGroupBox*>(o))
        return g->title();
    if (auto* p = qobject_cast<TPanel*>(o))
        return p->Caption();
    // An unknown or misspelt key ends here with an empty text, not with an error.
    return {};
}
