/*
 * Shows a report definition as a tree and turns clicks, keys and drops on it into edits of the
 * shared DesignDocument. Items that place an object carry its kind and content in data roles, and
 * a drag carries the same pair as text, which droppedObject reads back. Edits go through
 * m_document, whose changed signal runs rebuild; that clears the tree and fills it again, so
 * handlers copy what they need from an item before they change the document. setConnection has to
 * name an open connection before AddTable can read a table's columns.
 */
#include "FieldExplorer.h"

#include "DialogButtons.h"
#include "FormulaEditor.h"
#include "RunValues.h"
#include "uikit/SloDial3.h"

#include "core/DataSet.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

namespace {

// An item has a kind and content when it places an object, or a link index when it stands for a
// link. Branch headings and tables have none of the three, so the handlers pass them by.
constexpr int kKindRole = Qt::UserRole;
constexpr int kContentRole = Qt::UserRole + 1;
constexpr int kLinkRole = Qt::UserRole + 2;  // the link's place in the report's list

// Whether an item places an object of a kind.
bool places(const QTreeWidgetItem* item, ReportObject::Kind kind) {
    // The isValid test matters because an unset role converts to 0, and 0 is a number
    // droppedObject takes for a kind. Without it a heading or a link could pass for an object. A
    // null item gives false, so callers can pass currentItem() or itemAt() unchecked.
    return item && item->data(0, kKindRole).isValid() && item->data(0, kKindRole).toInt() == int(kind);
}

// "{ALIAS.FIELD}" as its alias and field.
std::pair<QString, QString> columnOf(const QString& field) {
    // The braces are cut off first, then the text is split at the first dot: "{KUPCI.IME}" gives
    // KUPCI and IME. Everything after that dot stays in the field, so "{A.B.C}" gives A and B.C.
    const QString inner = field.mid(1).chopped(1);
    return {inner.section(u'.', 0, 0), inner.section(u'.', 1)};
}

// Items that place an object carry its kind and content; a drag takes them along.
class ExplorerTree : public QTreeWidget {
public:
    using QTreeWidget::QTreeWidget;
    // The constructor of FieldExplorer sets these callbacks. While one is empty, its key goes on
    // to QTreeWidget, and a drop is refused when linkColumns is empty.
    std::function<void()> removeCurrent;  // what Delete does
    std::function<void()> renameCurrent;  // what F2 does
    // A column dropped on a column of another table: both "{ALIAS.FIELD}"
    std::function<void(const QString& dropped, const QString& onto)> linkColumns;

protected:
    // The column a drop at a point would link the dragged column to; empty when none.
    QString linkTarget(const QMimeData* data, QPoint at) const {
        // Data in another format or with an unreadable kind comes back as nullopt and is refused
        // below, as is a point with no item under it or an item that is not a column.
        const std::optional<ReportObject> dragged = data ? FieldExplorer::droppedObject(*data) : std::nullopt;
        const QTreeWidgetItem* onto = itemAt(at);
        if (!dragged || dragged->kind != ReportObject::Kind::Field || !places(onto, ReportObject::Kind::Field))
            return {};
        const QString target = onto->data(0, kContentRole).toString();
        // Two columns of one table cannot be linked, so a match of the aliases, whatever their
        // case, gives an empty target. Dragging {KUPCI.ID} over {KUPCI.IME} is refused; over
        // {RACUNI.KUPEC} it returns "{RACUNI.KUPEC}".
        return columnOf(target).first.compare(columnOf(dragged->content).first, Qt::CaseInsensitive) == 0 ? QString()
                                                                                                          : target;
    }
    // Accepting here looks at the format alone. Qt sends move events to a widget that accepted the
    // enter event, and the item under the pointer is judged there.
    void dragEnterEvent(QDragEnterEvent* event) override {
        if (event->mimeData()->hasFormat(QString::fromLatin1(FieldExplorer::kMimeType)))
            event->acceptProposedAction();
    }
    // The target is worked out again at each move, so the cursor shows whether a drop at this
    // point would make a link.
    void dragMoveEvent(QDragMoveEvent* event) override {
        if (linkTarget(event->mimeData(), event->position().toPoint()).isEmpty())
            event->ignore();
        else
            event->acceptProposedAction();
    }
    void dropEvent(QDropEvent* event) override {
        // The target is taken as a string before linkColumns runs, because the new link rebuilds
        // the tree and deletes the item under the pointer. The base dropEvent is left out on
        // purpose: it would try to insert the dragged data into the tree itself.
        const QString onto = linkTarget(event->mimeData(), event->position().toPoint());
        if (onto.isEmpty() || !linkColumns)
            return event->ignore();
        event->acceptProposedAction();
        // The dereference holds because linkTarget gives a non-empty result only after
        // droppedObject has read the same data.
        linkColumns(FieldExplorer::droppedObject(*event->mimeData())->content, onto);
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Delete && removeCurrent)
            return removeCurrent();
        if (event->key() == Qt::Key_F2 && renameCurrent)
            return renameCurrent();
        QTreeWidget::keyPressEvent(event);
    }
    QStringList mimeTypes() const override { return {QString::fromLatin1(FieldExplorer::kMimeType)}; }
    QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override {
        // Headings, tables and links have no kind; a null result makes Qt start no drag for them.
        if (items.isEmpty() || !items.first()->data(0, kKindRole).isValid())
            return nullptr;
        auto* data = new QMimeData;  // the drag owns it
        const ReportObject o = FieldExplorer::objectOf(*items.first());
        // The payload is the kind's number, a line break, then the content. droppedObject splits
        // at the first line break, so a content with line breaks of its own arrives whole. Size
        // and alignment are not sent; placed() sets them again on arrival.
        data->setData(QString::fromLatin1(FieldExplorer::kMimeType),
                      (QString::number(int(o.kind)) + u'\n' + o.content).toUtf8());
        return data;
    }
};

QTreeWidgetItem* placing(QTreeWidgetItem* parent, const QString& caption, ReportObject::Kind kind,
                         const QString& content) {
    auto* item = new QTreeWidgetItem(parent, {caption});  // owned by its parent
    item->setData(0, kKindRole, int(kind));
    item->setData(0, kContentRole, content);
    // Setting the flags outright drops the defaults, among them Qt::ItemIsDropEnabled. Links still
    // work, since ExplorerTree decides about drops in its own event handlers and not by item
    // flags.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
    return item;
}

// The kind a report reads a column of a data set as.
QString kindOf(FieldKind kind) {
    // Both integer kinds become "integer", and a kind not listed here falls to "text". AddTable
    // stores the result in the report's table, and rebuild shows it through FieldKindName.
    switch (kind) {
        case FieldKind::SmallInt:
        case FieldKind::Integer:
            return QStringLiteral("integer");
        case FieldKind::Float:
            return QStringLiteral("number");
        case FieldKind::Memo:
            return QStringLiteral("memo");
        case FieldKind::Date:
            return QStringLiteral("date");
        case FieldKind::DateTime:
            return QStringLiteral("datetime");
        case FieldKind::Boolean:
            return QStringLiteral("boolean");
        case FieldKind::Blob:
            return QStringLiteral("blob");
        default:
            return QStringLiteral("text");
    }
}

}  // namespace

// The order here matters: rebuild reads m_summaryFooter and m_tree, so it runs last, when all the
// widgets exist. Later runs come from the document's changed signal.
FieldExplorer::FieldExplorer(DesignDocument& document, QWidget* parent) : QWidget(parent), m_document(document) {
    setObjectName(QStringLiteral("FieldExplorer"));
    // The local pointer keeps the ExplorerTree type, which the callbacks below need. They capture
    // this, which is sound because the tree is a child of the widget and goes with it.
    auto* tree = new ExplorerTree(this);
    m_tree = tree;
    m_tree->setObjectName(QStringLiteral("ExplorerTree"));
    m_tree->setHeaderHidden(true);
    m_tree->setDragEnabled(true);
    m_tree->setDragDropMode(QAbstractItemView::DragDrop);  // a column dropped on another links their tables
    tree->linkColumns = [this](const QString& dropped, const QString& onto) {
        TableLink link;
        std::tie(link.fromAlias, link.fromField) = columnOf(dropped);
        std::tie(link.toAlias, link.toField) = columnOf(onto);
        // Dropping the same pair again changes nothing. The link's join is left at the default of
        // TableLink; a double click on the link in the tree changes it later.
        if (!m_document.report().data.links.contains(link))
            m_document.change(QStringLiteral("Povezava"), [&link](ReportDefinition& r) { r.data.links << link; });
    };
    m_tables = new QComboBox(this);
    m_tables->setObjectName(QStringLiteral("DatabaseTables"));
    m_add = new QPushButton(QStringLiteral("Dodaj tabelo"), this);
    m_add->setObjectName(QStringLiteral("BDodajTabelo"));
    // The button stays off until setConnection has found tables to offer.
    m_add->setEnabled(false);
    auto* row = new QHBoxLayout;
    row->addWidget(m_tables, 1);
    row->addWidget(m_add);
    m_newFormula = new QPushButton(QStringLiteral("Nova formula"), this);
    m_newFormula->setObjectName(QStringLiteral("BNovaFormula"));
    m_link = new QPushButton(QStringLiteral("Povezava"), this);
    m_link->setObjectName(QStringLiteral("BPovezava"));
    connect(m_link, &QPushButton::clicked, this, &FieldExplorer::AddLink);
    m_parameter = new QPushButton(QStringLiteral("Nov parameter"), this);
    m_parameter->setObjectName(QStringLiteral("BNovParameter"));
    connect(m_parameter, &QPushButton::clicked, this, &FieldExplorer::AddParameter);
    m_newSubreport = new QPushButton(QStringLiteral("Novo podporočilo"), this);
    m_newSubreport->setObjectName(QStringLiteral("BNovoPodporocilo"));
    connect(m_newSubreport, &QPushButton::clicked, this, &FieldExplorer::NewSubreport);
    // A link chosen in the tree goes with Delete; a double click turns its join
    const auto formulaOf = [](const QTreeWidgetItem* item) {
        // An empty string means that the current item is not a formula, or that there is none;
        // both callbacks below stop on it.
        return places(item, ReportObject::Kind::Formula) ? item->data(0, kContentRole).toString() : QString();
    };
    tree->removeCurrent = [this, formulaOf] {
        const QTreeWidgetItem* item = m_tree->currentItem();
        // Links are tried first and go without a question. The index is copied out of the item
        // before the change, since the change rebuilds the tree and frees the item.
        if (item && item->data(0, kLinkRole).isValid()) {
            const int link = item->data(0, kLinkRole).toInt();
            m_document.change(QStringLiteral("Brisanje povezave"),
                              [link](ReportDefinition& r) { r.data.links.removeAt(link); });
            return;
        }
        // A formula goes after the author saw where it is used
        const QString formula = formulaOf(item);
        if (formula.isEmpty())
            return;
        // The uses are collected before the question, so the author reads where the formula
        // appears and can still keep it. An answer other than mrYes leaves the document as it was.
        const QStringList uses = m_document.formulaUses(formula);
        const QString question = uses.isEmpty() ? QStringLiteral("Izbrišem formulo %1?").arg(formula)
                                                : QStringLiteral("Formula %1 se uporablja: %2. Jo vseeno izbrišem?")
                                                      .arg(formula, uses.join(QStringLiteral(", ")));
        if (ConfirmDlg(question) == mrYes)
            m_document.removeFormula(formula);
    };
    tree->renameCurrent = [this, formulaOf] {
        const QString formula = formulaOf(m_tree->currentItem());
        QString name = formula;
        // The old name is offered in the input box, and name returns the new one. Cancelling
        // leaves the formula alone.
        if (formula.isEmpty() ||
            !InputQueryDlg(QStringLiteral("Preimenovanje formule"), QStringLiteral("Novo ime formule"), name))
            return;
        name = name.trimmed();
        // The comparison respects case, so changing only the case of a name, as from Marza to
        // MARZA, still counts as a rename.
        if (name.isEmpty() || name == formula)
            return;
        // FilledByProgram picks out the names that a run from the catalogue fills in. Under
        // another name the formula keeps the report's own text in the output, so the rename needs
        // a second consent.
        if (FilledByProgram(formula) &&
            ConfirmDlg(QStringLiteral("Formulo %1 ob zagonu iz kataloga izpolni program; pod imenom %2 bo v izpisu "
                                      "taka, kot je v poročilu. Jo vseeno preimenujem?")
                           .arg(formula, name)) != mrYes)
            return;
        m_document.renameFormula(formula, name);
    };
    m_group = new QPushButton(QStringLiteral("Skupina po polju"), this);
    m_group->setObjectName(QStringLiteral("BSkupina"));
    m_summary = new QComboBox(this);
    m_summary->setObjectName(QStringLiteral("EPovzetek"));
    const QList<QPair<QString, QString>> summaries{{QStringLiteral("Vsota"), QStringLiteral("Sum")},
                                                   {QStringLiteral("Število"), QStringLiteral("Count")},
                                                   {QStringLiteral("Povprečje"), QStringLiteral("Average")},
                                                   {QStringLiteral("Najmanj"), QStringLiteral("Min")},
                                                   {QStringLiteral("Največ"), QStringLiteral("Max")},
                                                   {QStringLiteral("Tekoča vsota"), QStringLiteral("Running")},
                                                   {QStringLiteral("Delež od vsote (%)"), QStringLiteral("Percent")}};
    // The caption is for the author; the function's name goes along as item data, and that is what
    // addSummary receives. Translating or rewording a caption therefore does not affect the
    // report.
    for (const auto& [caption, function] : summaries)
        m_summary->addItem(caption, function);
    m_summaryFooter = new QComboBox(this);  // the innermost group's footer first, the report's last
    m_summaryFooter->setObjectName(QStringLiteral("ENoga"));
    m_addSummary = new QPushButton(QStringLiteral("V nogo"), this);
    m_addSummary->setObjectName(QStringLiteral("BPovzetek"));
    auto* fieldRow = new QHBoxLayout;
    fieldRow->addWidget(m_group);
    fieldRow->addWidget(m_summary);
    fieldRow->addWidget(m_summaryFooter);
    fieldRow->addWidget(m_addSummary);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(row);
    layout->addWidget(m_tree, 1);
    layout->addLayout(fieldRow);
    auto* moreRow = new QHBoxLayout;
    moreRow->addWidget(m_newFormula);
    moreRow->addWidget(m_link);
    moreRow->addWidget(m_parameter);
    moreRow->addWidget(m_newSubreport);
    layout->addLayout(moreRow);
    // What a field offers: a group on it, a summary of it in the innermost footer
    const auto fieldChosen = [this] {
        // Groups take columns only, while a summary also takes a formula. With a formula current,
        // m_group is off and m_addSummary is on.
        m_group->setEnabled(!currentField().isEmpty());
        m_addSummary->setEnabled(!summarised().isEmpty());
    };
    connect(m_tree, &QTreeWidget::currentItemChanged, this, fieldChosen);
    // No signal has come yet, so this first call sets both buttons to off for the empty tree.
    fieldChosen();
    connect(m_group, &QPushButton::clicked, this, [this] {
        if (!currentField().isEmpty())
            m_document.addGroup(currentField());
    });
    // The footer's data is a group's number, or 0 for the report's footer, as rebuild filled it.
    connect(m_addSummary, &QPushButton::clicked, this, [this] {
        if (!summarised().isEmpty())
            m_document.addSummary(m_summary->currentData().toString(), summarised(),
                                  m_summaryFooter->currentData().toInt());
    });
    connect(m_newFormula, &QPushButton::clicked, this, [this] {
        QString name;
        // A name that already exists is no error: EditFormula finds the formula and opens its
        // present text instead of making a second one.
        if (InputQueryDlg(QStringLiteral("Nova formula"), QStringLiteral("Ime formule"), name) &&
            !name.trimmed().isEmpty())
            EditFormula(name.trimmed());
    });
    // A formula opens in the editor by a double click
    // (every change rebuilds the tree: nothing of the item is read after one)
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        // The index is copied before any branch acts on the item. The kinds are tried first; an
        // item that has neither a kind nor a link index, such as a heading, does nothing here
        // beyond what the tree does with a double click.
        const QVariant linkIndex = item->data(0, kLinkRole);
        if (places(item, ReportObject::Kind::Formula))
            EditFormula(item->data(0, kContentRole).toString());
        else if (places(item, ReportObject::Kind::Subreport))
            Q_EMIT subreportChosen(item->data(0, kContentRole).toString());
        else if (linkIndex.isValid()) {
            const int link = linkIndex.toInt();
            m_document.change(QStringLiteral("Vrsta povezave"), [link](ReportDefinition& r) {
                TableLink& l = r.data.links[link];
                l.join = l.join == TableLink::Join::Inner ? TableLink::Join::LeftOuter : TableLink::Join::Inner;
            });
        }
    });
    connect(m_add, &QPushButton::clicked, this, [this] { AddTable(m_tables->currentText()); });
    connect(&m_document, &DesignDocument::changed, this, &FieldExplorer::rebuild);
    rebuild();
}

// Can be called again with another name: the old list is cleared first, and the button goes off
// when the new connection offers no tables.
void FieldExplorer::setConnection(const QString& connectionName) {
    m_connection = connectionName;
    m_tables->clear();
    // The false argument keeps Qt from opening the connection just by looking it up. A closed or
    // unknown one leaves the list empty.
    const QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (db.isOpen()) {
        QStringList tables = db.tables();
        std::sort(tables.begin(), tables.end(),
                  [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
        m_tables->addItems(tables);
    }
    m_add->setEnabled(m_tables->count() > 0);
}

// Returns false when the connection is closed, the table is not in its list or the query fails.
// True means that the report has the table, whether it was added now or was there before.
bool FieldExplorer::AddTable(const QString& table) {
    const QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    // The list is searched with case, so the name must be spelled as the driver gives it, as the
    // items of m_tables are.
    if (!db.isOpen() || !db.tables().contains(table))
        return false;
    // The columns with the kinds the program reads them as (declared types on SQLite)
    QSqlQuery query(db);
    // The condition is never true, so the query brings the columns and no rows, however large the
    // table is. A table name cannot be a bound value, which is why the driver escapes it as an
    // identifier.
    if (!query.exec(QStringLiteral("SELECT * FROM ") + db.driver()->escapeIdentifier(table, QSqlDriver::TableName) +
                    QStringLiteral(" WHERE 1 = 0")))
        return false;
    const DataSet columns = DataSet::read(query, db.driverName());
    ReportTable added;
    // Names go into the report in upper case, and the alias equals the name: a table racuni
    // becomes RACUNI with alias RACUNI. The duplicate check below compares aliases without regard
    // to case.
    added.name = table.toUpper();
    added.alias = added.name;
    for (const FieldDef& field : columns.fields())
        added.fields << TableField{field.name.toUpper(), kindOf(field.kind)};
    for (const ReportTable& t : m_document.report().data.tables)
        if (t.alias.compare(added.alias, Qt::CaseInsensitive) == 0)
            return true;  // already there
    // A column of the same name in a table already read offers the link
    std::optional<TableLink> link = SharedColumnLink(m_document.report().data, added);
    if (link && ConfirmDlg(QStringLiteral("Tabela %1 ima stolpec %2 kot tabela %3. Ju povežem (%3.%2 = %1.%2)?")
                               .arg(added.alias, link->toField, link->fromAlias)) != mrYes)
        link.reset();
    // Table and link go in through one change, so the report is not shown in between with the
    // table but without the link the author agreed to.
    m_document.change(QStringLiteral("Nova tabela"), [&](ReportDefinition& report) {
        report.data.tables << added;
        if (link)
            report.data.links << *link;
    });
    return true;
}

namespace {

// A new object of a kind showing a content, in the size it starts with.
ReportObject placed(ReportObject::Kind kind, const QString& content) {
    // Both objectOf and droppedObject build their objects here, so an object starts with the same
    // size and alignment whichever of the two made it.
    ReportObject o;
    o.kind = kind;
    o.content = content;
    o.width = o.kind == ReportObject::Kind::Special ? 40 : 30;
    o.height = 5;
    if (o.kind == ReportObject::Kind::Special)
        o.align = ReportObject::Align::Right;
    return o;
}

}  // namespace

QString FieldExplorer::currentField() const {
    const QTreeWidgetItem* item = m_tree->currentItem();
    // Empty when nothing is chosen or the item is not a column; the buttons and their handlers
    // treat that as nothing to act on.
    if (!places(item, ReportObject::Kind::Field))
        return {};
    return item->data(0, kContentRole).toString();
}

QString FieldExplorer::summarised() const {
    const QTreeWidgetItem* item = m_tree->currentItem();
    // A formula's item holds the bare name, so it is wrapped the way a reference is written: Marza
    // becomes "{@Marza}". A column's content already has its braces and is returned as it is.
    if (places(item, ReportObject::Kind::Formula))
        return QStringLiteral("{@") + item->data(0, kContentRole).toString() + u'}';
    return currentField();
}

void FieldExplorer::EditFormula(const QString& name) {
    const ReportDefinition& report = m_document.report();
    QString text;
    bool known = false;
    // Names match without regard to case. A miss leaves the text empty and known false, which
    // makes this a new formula and also picks the label of the change below.
    for (const NamedFormula& f : report.formulas)
        if (f.name.compare(name, Qt::CaseInsensitive) == 0) {
            text = f.text;
            known = true;
        }
    FormulaEditor editor(name, text, m_document.scope(), window());
    if (editor.exec() != QDialog::Accepted)
        return;
    // The text is copied out of the editor, and the document changes only after the dialog was
    // accepted; cancelling leaves no trace.
    const QString edited = editor.text();
    m_document.change(known ? QStringLiteral("Formula %1").arg(name) : QStringLiteral("Nova formula %1").arg(name),
                      [&](ReportDefinition& r) {
                          // An existing formula gets only its text replaced and keeps its name as
                          // stored: opening "marza" when the report has "Marza" leaves it Marza.
                          // With no match the formula is appended.
                          for (NamedFormula& f : r.formulas)
                              if (f.name.compare(name, Qt::CaseInsensitive) == 0) {
                                  f.text = edited;
                                  return;
                              }
                          r.formulas << NamedFormula{name, edited};
                      });
}

void FieldExplorer::AddLink() {
    // Both boxes list the same columns, written as ALIAS.FIELD; the part before the first dot
    // tells the table.
    const QStringList columns = ReportColumns(m_document.report().data);
    QDialog dialog(window());
    dialog.setObjectName(QStringLiteral("FPovezava"));
    dialog.setWindowTitle(QStringLiteral("Povezava tabel"));
    auto* from = new QComboBox(&dialog);
    from->setObjectName(QStringLiteral("EOd"));
    from->addItems(columns);
    auto* to = new QComboBox(&dialog);
    to->setObjectName(QStringLiteral("EDo"));
    to->addItems(columns);
    auto* join = new QComboBox(&dialog);
    join->setObjectName(QStringLiteral("EVrsta"));
    join->addItems({QStringLiteral("Notranja"), QStringLiteral("Leva zunanja")});
    QDialogButtonBox* buttons = OkCancelButtons(dialog);
    // With two columns of the same table the dialog simply stays open. The references the lambda
    // captures stay valid, as exec returns before the local widgets go.
    connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        if (from->currentText().section(u'.', 0, 0) != to->currentText().section(u'.', 0, 0))  // two tables
            dialog.accept();
    });
    auto* form = new QFormLayout(&dialog);
    form->addRow(QStringLiteral("Od"), from);
    form->addRow(QStringLiteral("Do"), to);
    form->addRow(QStringLiteral("Vrsta"), join);
    form->addRow(buttons);
    // Without columns the dialog is not shown at all: the test comes before exec, and there is
    // nothing to link.
    if (columns.isEmpty() || dialog.exec() != QDialog::Accepted)
        return;
    TableLink link;
    std::tie(link.fromAlias, link.fromField) =
        std::pair{from->currentText().section(u'.', 0, 0), from->currentText().section(u'.', 1)};
    std::tie(link.toAlias, link.toField) =
        std::pair{to->currentText().section(u'.', 0, 0), to->currentText().section(u'.', 1)};
    // Index 1 is the second entry added to the box above, so the order of those entries and this
    // test belong together.
    link.join = join->currentIndex() == 1 ? TableLink::Join::LeftOuter : TableLink::Join::Inner;
    m_document.change(QStringLiteral("Povezava"), [&](ReportDefinition& r) { r.data.links << link; });
}

void FieldExplorer::AddParameter() {
    QDialog dialog(window());
    dialog.setObjectName(QStringLiteral("FParameter"));
    dialog.setWindowTitle(QStringLiteral("Nov parameter"));
    auto* name = new QLineEdit(&dialog);
    name->setObjectName(QStringLiteral("EIme"));
    auto* kind = new QComboBox(&dialog);
    kind->setObjectName(QStringLiteral("EVrsta"));
    const QList<QPair<QString, QString>> kinds{{QStringLiteral("Besedilo"), QStringLiteral("text")},
                                               {QStringLiteral("Število"), QStringLiteral("number")},
                                               {QStringLiteral("Datum"), QStringLiteral("date")},
                                               {QStringLiteral("Datum in čas"), QStringLiteral("datetime")},
                                               {QStringLiteral("Da/ne"), QStringLiteral("boolean")}};
    for (const auto& [caption, value] : kinds)
        kind->addItem(caption, value);
    auto* fallback = new QLineEdit(&dialog);
    fallback->setObjectName(QStringLiteral("EPrivzeto"));
    fallback->setPlaceholderText(QStringLiteral("datum kot 2024,03,01"));
    auto* prompt = new QLineEdit(&dialog);
    prompt->setObjectName(QStringLiteral("EVprasanje"));
    QDialogButtonBox* buttons = OkCancelButtons(dialog);
    const ReportDefinition& report = m_document.report();
    // The dialog closes only for a name that passes both tests. Od_datuma is accepted; an empty
    // name, 1datum and a name with a space are not, nor is one the report already has in another
    // case.
    connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
        const bool taken = std::any_of(
            report.parameters.begin(), report.parameters.end(),
            [&](const ParameterField& p) { return p.name.compare(name->text().trimmed(), Qt::CaseInsensitive) == 0; });
        if (identifier.match(name->text().trimmed()).hasMatch() && !taken)
            dialog.accept();
    });
    auto* form = new QFormLayout(&dialog);
    form->addRow(QStringLiteral("Ime"), name);
    form->addRow(QStringLiteral("Vrsta"), kind);
    form->addRow(QStringLiteral("Privzeta vrednost"), fallback);
    form->addRow(QStringLiteral("Vprašanje"), prompt);
    form->addRow(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The name is trimmed here as it was for the check, so the stored name is the one that was
    // tested. The kind is the box's data, such as "date", and not its caption "Datum".
    const ParameterField added{name->text().trimmed(), kind->currentData().toString(), fallback->text(),
                               prompt->text()};
    m_document.change(QStringLiteral("Nov parameter"), [&](ReportDefinition& r) { r.parameters << added; });
}

void FieldExplorer::NewSubreport() {
    QString name;
    if (!InputQueryDlg(QStringLiteral("Novo podporočilo"), QStringLiteral("Ime podporočila"), name) ||
        name.trimmed().isEmpty())
        return;
    // Trimmed before the comparison, so a name that differs from an existing one only in outer
    // spaces or case is refused.
    name = name.trimmed();
    for (const SubreportDefinition& s : m_document.report().subreports)
        if (s.name.compare(name, Qt::CaseInsensitive) == 0) {
            ErrorDlg(QStringLiteral("Podporočilo %1 že obstaja.").arg(s.name));
            return;
        }
    m_document.change(QStringLiteral("Novo podporočilo %1").arg(name), [&name](ReportDefinition& r) {
        SubreportDefinition sub;
        sub.name = name;
        // The new subreport starts with a report header, details and a report footer, each of
        // height 5, so its bands are there when it is opened.
        for (const auto kind :
             {ReportSection::Kind::ReportHeader, ReportSection::Kind::Details, ReportSection::Kind::ReportFooter}) {
            ReportSection section;
            section.kind = kind;
            section.height = 5;
            sub.sections << section;
        }
        r.subreports << sub;
    });
    // Emitted after the change, so a receiver that looks the subreport up by name finds it in the
    // document. A double click on a subreport in the tree sends the same signal.
    Q_EMIT subreportChosen(name);
}

void FieldExplorer::setSubreportMode() {
    // The flag is set before rebuild, which leaves out the parameters' branch when it is on. The
    // buttons for groups, parameters and new subreports are hidden too, and no method here turns
    // the mode off again.
    m_subreportMode = true;
    rebuild();
    m_group->hide();
    m_parameter->hide();
    m_newSubreport->hide();
}

void FieldExplorer::EditSelection() {
    // The selection is one text of the report's data and not a named formula, so the first
    // argument is just a label for the editor, and the result replaces the whole text.
    FormulaEditor editor(QStringLiteral("selection formula"), m_document.report().data.selection, m_document.scope(),
                         window());
    editor.setWindowTitle(QStringLiteral("Izbirna formula"));
    editor.allowEmpty();
    if (editor.exec() != QDialog::Accepted)
        return;
    const QString edited = editor.text();
    m_document.change(QStringLiteral("Izbirna formula"), [&](ReportDefinition& r) { r.data.selection = edited; });
}

ReportObject FieldExplorer::objectOf(const QTreeWidgetItem& item) {
    // Meant for items with a kind: the role is converted without a test, so callers check it
    // first, as mimeData does.
    return placed(ReportObject::Kind(item.data(0, kKindRole).toInt()), item.data(0, kContentRole).toString());
}

std::optional<ReportObject> FieldExplorer::droppedObject(const QMimeData& data) {
    if (!data.hasFormat(QString::fromLatin1(kMimeType)))
        return std::nullopt;
    const QString text = QString::fromUtf8(data.data(QString::fromLatin1(kMimeType)));
    bool ok = false;
    // The number is checked before the cast to Kind, so text that is no number or lies outside 0
    // to Kind::Subreport gives nullopt and not an object of an unknown kind.
    const int kind = text.section(u'\n', 0, 0).toInt(&ok);
    if (!ok || kind < 0 || kind > int(ReportObject::Kind::Subreport))
        return std::nullopt;
    return placed(ReportObject::Kind(kind), text.section(u'\n', 1));
}

void FieldExplorer::rebuild() {
    const ReportDefinition& report = m_document.report();
    // The footer chosen stays while the groups do; else the innermost group's is offered
    const QVariant footerChosen = m_summaryFooter->currentData();
    // The box is refilled from the innermost group outwards. With two groups the data are 2, 1 and
    // 0, the last for the report's footer.
    m_summaryFooter->clear();
    for (int g = int(report.groups.size()); g >= 1; --g)
        m_summaryFooter->addItem(QStringLiteral("Noga skupine %1").arg(g), g);
    m_summaryFooter->addItem(QStringLiteral("Noga poročila"), 0);
    // The same number means the same footer only while the count of groups is unchanged. After a
    // group is added or removed the box stays at its first entry, the innermost footer. At the
    // first run the box was empty, so footerChosen is invalid.
    if (m_groupsBefore == report.groups.size() && footerChosen.isValid())
        m_summaryFooter->setCurrentIndex(qMax(0, m_summaryFooter->findData(footerChosen)));
    m_groupsBefore = int(report.groups.size());
    QSet<QString> closed;  // the branches the author closed stay closed; new ones open
    // Step -1 looks at the top item itself, the later ones at its children, which covers branches
    // and tables. Items are remembered by caption, since the items themselves are deleted. An
    // empty branch is not counted as closed, so it opens when it gets its first entry.
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i)
        for (int j = -1; j < m_tree->topLevelItem(i)->childCount(); ++j) {
            QTreeWidgetItem* item = j < 0 ? m_tree->topLevelItem(i) : m_tree->topLevelItem(i)->child(j);
            if (!item->isExpanded() && item->childCount() > 0)
                closed << item->text(0);
        }
    // The item the author chose stays chosen: a sum after a sum needs no new pick
    const QTreeWidgetItem* chosen = m_tree->currentItem();
    // Kind and content are copied because clear() deletes the item that chosen points to.
    const QVariant chosenKind = chosen ? chosen->data(0, kKindRole) : QVariant();
    const QVariant chosenContent = chosen ? chosen->data(0, kContentRole) : QVariant();
    // Runs when rebuild returns, with the new tree filled. Choosing the item sends
    // currentItemChanged, which sets the buttons again. A link has no kind and is not chosen
    // again, nor is an object whose content changed, such as a renamed formula.
    const auto again = qScopeGuard([&] {
        if (chosenKind.isValid())
            for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
                if ((*it)->data(0, kKindRole) == chosenKind && (*it)->data(0, kContentRole) == chosenContent) {
                    m_tree->setCurrentItem(*it);
                    break;
                }
    });
    m_tree->clear();
    const auto branch = [this, &closed](const QString& caption) {
        auto* item = new QTreeWidgetItem(m_tree, {caption});  // owned by the tree
        // The item is expanded after it has joined the tree, because Qt ignores setExpanded on an
        // item without a view.
        item->setExpanded(!closed.contains(caption));
        return item;
    };
    QTreeWidgetItem* tables = branch(QStringLiteral("Tabele"));
    for (const ReportTable& t : report.data.tables) {
        const QString& alias = t.aliasOrName();
        auto* table = new QTreeWidgetItem(tables, {alias});
        table->setExpanded(!closed.contains(alias));
        // The caption shows the name with its kind, while the content is the reference a report
        // uses: column IME of KUPCI carries "{KUPCI.IME}". linkTarget and columnOf rely on that
        // form.
        for (const TableField& f : t.fields)
            placing(table, f.name + QStringLiteral("  (") + FieldKindName(f.kind) + u')', ReportObject::Kind::Field,
                    u'{' + alias + u'.' + f.name + u'}');
    }
    QTreeWidgetItem* links = branch(QStringLiteral("Povezave"));
    for (int l = 0; l < report.data.links.size(); ++l) {
        const TableLink& link = report.data.links[l];
        auto* item = new QTreeWidgetItem(
            links, {QStringLiteral("%1.%2 → %3.%4 (%5)")
                        .arg(link.fromAlias, link.fromField, link.toAlias, link.toField,
                             link.join == TableLink::Join::Inner ? QStringLiteral("notranja")
                                                                 : QStringLiteral("leva zunanja"))});
        // The index holds until the next change, when rebuild numbers the links again: after link
        // 0 is deleted, the former link 1 carries 0.
        item->setData(0, kLinkRole, l);
    }
    QTreeWidgetItem* formulas = branch(QStringLiteral("Formule"));
    for (const NamedFormula& f : report.formulas)
        placing(formulas, f.name, ReportObject::Kind::Formula, f.name);
    if (!m_subreportMode) {
        QTreeWidgetItem* parameters = branch(QStringLiteral("Parametri"));
        for (const ParameterField& p : report.parameters)
            placing(parameters, p.name, ReportObject::Kind::Parameter, p.name);
    }
    // This branch appears only when the report has subreports, while tables, links and formulas
    // keep their headings even when empty.
    if (!report.subreports.isEmpty()) {
        QTreeWidgetItem* subreports = branch(QStringLiteral("Podporočila"));
        for (const SubreportDefinition& sub : report.subreports)
            placing(subreports, sub.name, ReportObject::Kind::Subreport, sub.name);
    }
    QTreeWidgetItem* specials = branch(QStringLiteral("Posebna polja"));
    // The caption is what the author sees; the second value becomes the object's content, and
    // placed() makes such objects wider and aligned right.
    for (const auto& [caption, what] : SpecialFields())
        placing(specials, caption, ReportObject::Kind::Special, what);
}
