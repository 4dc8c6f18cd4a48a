/*
 * Lets the user pick one row of a database table and hands back its key and description. Search
 * first reads the columns without rows, runs Refresh when there is an opening text, then waits in
 * the dialog. Refresh counts the matches and loads the first page into LQ; fetchPage appends later
 * pages to the same data, which m_model shows in the grid. Both set up their query in prepare from
 * m_searched, not from the edit field, so later pages belong to the last search run and not to
 * text typed since.
 */
#include "Iskanje.h"

#include "core/Data.h"
#include "core/DataSetModel.h"
#include "core/SqlText.h"
#include "platform/Regional.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// After the key, the columns a person recognises a row by, in this order.
const QStringList kLeadingColumns = {QStringLiteral("NZV"), QStringLiteral("IME"),    QStringLiteral("MTS"),
                                     QStringLiteral("DVS"), QStringLiteral("NSL"),    QStringLiteral("MST"),
                                     QStringLiteral("PST"), QStringLiteral("KRTKDD"), QStringLiteral("KRT")};

// Rows read at a time, and the most a search counts.
constexpr int kPage = 200;
// Refresh counts to one more than this, so exactly 10000 matches can be told from more than 10000.
constexpr int kCountCap = 10000;

}  // namespace

// D has to exist before the dialog is built, as LQ takes its database here. Nothing is read yet;
// the grid gets its rows from Search.
TFIskanje::TFIskanje(QWidget* parent) : QDialog(parent), LQ(D->DB), m_model(new DataSetModel(this)) {
    setObjectName(QStringLiteral("FIskanje"));
    setWindowTitle(QStringLiteral("Iskanje"));
    setFixedSize(632, 353);
    auto* layout = new QVBoxLayout(this);
    auto* rows = new QHBoxLayout;
    LBSort = new QListWidget(this);
    LBSort->setObjectName(QStringLiteral("LBSort"));
    LBSort->setToolTip(QStringLiteral("Sort field"));
    LBSort->setFixedWidth(130);
    // The clicked row is an index into FieldNames, so the list and FieldNames must be filled in
    // the same order. The new sort column also becomes the one searched, with whatever text is in
    // the field now.
    connect(LBSort, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        m_sortField = FieldNames.value(LBSort->row(item));
        Refresh();
    });
    rows->addWidget(LBSort);
    auto* gridColumn = new QVBoxLayout;
    DBGrid1 = new QTableView(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setModel(m_model);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->verticalHeader()->hide();
    connect(DBGrid1, &QTableView::doubleClicked, this, &QDialog::accept);
    gridColumn->addWidget(DBGrid1);
    // The navigator: first, previous, next, last.
    auto* navigator = new QHBoxLayout;
    const QList<QPair<QString, int>> moves = {
        {QStringLiteral("|◀"), -2}, {QStringLiteral("◀"), -1}, {QStringLiteral("▶"), 1}, {QStringLiteral("▶|"), 2}};
    for (const auto& [text, move] : moves) {
        auto* button = new QToolButton(this);
        button->setText(text);
        connect(button, &QToolButton::clicked, this, [this, move = move] {
            const int count = m_model->rowCount();
            if (count == 0)
                return;
            const int row = DBGrid1->currentIndex().row();
            // The moves work on the rows loaded so far: with 200 of 450 loaded, "last" goes to row
            // 199. With no current row, row is -1 and both single steps end at row 0.
            const int target = move == -2 ? 0 : move == 2 ? count - 1 : qBound(0, row + move, count - 1);
            DBGrid1->selectRow(target);
        });
        navigator->addWidget(button);
    }
    navigator->addStretch();
    LZadetki = new QLabel(this);
    LZadetki->setObjectName(QStringLiteral("LZadetki"));
    navigator->addWidget(LZadetki);
    gridColumn->addLayout(navigator);
    rows->addLayout(gridColumn, 1);
    layout->addLayout(rows, 1);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(QStringLiteral("Išči:"), this));
    eiskanje = new QLineEdit(this);
    eiskanje->setObjectName(QStringLiteral("eiskanje"));
    // textEdited comes only from typing, so the setText inside does not call this again. setText
    // moves the cursor to the end, hence the position is put back for edits in the middle of the
    // text.
    connect(eiskanje, &QLineEdit::textEdited, this, [this](const QString& text) {  // shown as it is compared
        const int cursor = eiskanje->cursorPosition();
        eiskanje->setText(text.toUpper());
        eiskanje->setCursorPosition(cursor);
    });
    eiskanje->installEventFilter(this);
    bottom->addWidget(eiskanje, 1);
    auto* clear = new QPushButton(QStringLiteral("Briši"), this);
    clear->setObjectName(QStringLiteral("BBrisi"));
    connect(clear, &QPushButton::clicked, this, [this] {
        eiskanje->clear();
        eiskanje->setFocus();  // typing goes on in the search text
    });
    auto* ok = new QPushButton(QStringLiteral("V REDU"), this);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* cancel = new QPushButton(QStringLiteral("PREKLIC"), this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Push buttons in a dialog are auto-default, so Enter could press one of them; here Enter
    // belongs to the search text.
    for (QPushButton* b : {clear, ok, cancel}) {
        b->setAutoDefault(false);
        bottom->addWidget(b);
    }
    layout->addLayout(bottom);
}

// The view asks for the next page as the clerk scrolls to the end.
void TFIskanje::connectPaging() {
    // With 450 rows found, pages are asked for at 200 and 400 loaded rows and no more at 450.
    // m_found must therefore be right before the view scrolls.
    m_model->setPaging([this] { return LQ.data().recordCount() < m_found; }, [this] { fetchPage(); });
}

TFIskanje::~TFIskanje() {
    // the grids outlive the rows they show while the window's children go
    m_model->setDataSet(nullptr);
}

// Blocks until the dialog closes. A cancelled search returns an empty result; an accepted one
// without a current row has accepted set and both texts empty.
TFIskanje::Result TFIskanje::Search(const QString& table, const QString& keyField, const QString& filter,
                                    const QString& initialText, const QString& descriptionField) {
    m_keyField = keyField;
    m_sortField = descriptionField;
    m_lookupFilter = filter;
    LQ.FromClause = table;
    LQ.Columns = QStringLiteral("*");
    eiskanje->setText(initialText.toUpper());
    // The columns first, with no row: what a search compares depends on their kinds.
    LQ.ClearConditions();
    // The condition 0 = 1 holds for no row, so only the fields come back.
    LQ.AddCondition(QString(), QStringLiteral("0"), u'I', QStringLiteral("1"));
    LQ.WhereClause.clear();
    LQ.OrderByClause.clear();
    LQ.RowLimit = 0;
    LQ.Open();
    m_found = 0;
    dressColumns();
    connectPaging();
    // Without an opening text the grid stays empty, and the table is not read until the user
    // searches or picks a sort column.
    if (!eiskanje->text().isEmpty())
        Refresh();
    showFound();
    // Comes after dressColumns, because the list copies the model's columns in their final order.
    fillSortList();
    Result result;
    if (exec() != QDialog::Accepted)
        return result;
    result.accepted = true;
    // The rows are still in LQ after the dialog has closed, so the current row can be read here.
    result.key = currentValue(keyField);
    result.description = currentValue(descriptionField);
    return result;
}

// The typed text compared with the sort column in any letter case on every
// server; a number's column by its digits.
void TFIskanje::prepare(TLangQuery& query, int offset) const {
    const DataSet& shown = LQ.data();
    const int sortColumn = shown.indexOf(m_sortField);
    const bool number = sortColumn >= 0 && isNumericKind(shown.fields()[sortColumn].kind);
    query.FromClause = LQ.FromClause;
    query.Columns = LQ.Columns;
    // A text searched is in the order it is compared in (the servers find its
    // rows by that, not by walking the whole column); the key after it: the
    // same order page after page.
    const QString compared = StartsWithColumn(m_sortField, number);
    const QString sorted = m_searched.isEmpty() || number ? m_sortField : compared;
    // Rows with equal sort values have no fixed order of their own, so without the key a row could
    // appear on two pages or on none. The key is not repeated when it is the sort column itself.
    query.OrderByClause = m_sortField.compare(m_keyField, Qt::CaseInsensitive) == 0 || m_keyField.isEmpty()
                              ? sorted
                              : sorted + QStringLiteral(", ") + m_keyField;
    query.ClearConditions();
    // Only the start of the value is compared: the text "nov" becomes LIKE "NOV%". An empty text
    // adds no condition and leaves just the look-up filter.
    if (!m_searched.isEmpty())
        query.AddConditionOp(QString(), compared, QStringLiteral(" LIKE "), u'S', m_searched.toUpper() + u'%');
    query.WhereClause = m_lookupFilter;
    query.RowLimit = kPage;
    query.RowOffset = offset;
}

void TFIskanje::Refresh() {
    DBGrid1->setUpdatesEnabled(false);
    // The guard turns painting on again even when a query throws; otherwise the grid would stay
    // frozen.
    const auto updated = qScopeGuard([this] { DBGrid1->setUpdatesEnabled(true); });
    // Has to be set before prepare, which reads it for both the condition and the order.
    m_searched = eiskanje->text();
    m_lastSearch = m_searched;  // the text it opened with too: Enter on another text searches first
    prepare(LQ, 0);
    m_found = LQ.CountRows(kCountCap + 1);
    LQ.Open();
    dressColumns();
    showFound();
}

// Uses a query of its own, since opening LQ again would replace the rows already shown.
void TFIskanje::fetchPage() {
    TLangQuery page(D->DB);
    DataSet& rows = LQ.data();
    // The number of rows loaded is the offset of the next page: with 200 loaded, reading goes on
    // after the 200th.
    prepare(page, rows.recordCount());
    page.Open();
    const DataSet& more = page.data();
    if (more.isEmpty()) {
        // Lowering the count to what is loaded also ends the paging; otherwise the view would go
        // on asking for a page that does not come.
        m_found = rows.recordCount();  // fewer than counted: rows went meanwhile
        showFound();
        return;
    }
    // dressColumns has moved LQ's fields, while the new page has them as the query returned them.
    // Columns are therefore matched by name, and one missing from the page gives an empty value.
    QList<int> from;
    for (const FieldDef& field : rows.fields())
        from << more.indexOf(field.name);
    // The model must hear of the new rows before they are added and again afterwards, so the view
    // keeps its place and selection.
    m_model->beginAppend(more.recordCount());
    for (int r = 0; r < more.recordCount(); ++r) {
        QList<QVariant> values;
        for (const int column : std::as_const(from))
            values << (column >= 0 ? more.value(r, column) : QVariant());
        rows.appendRow(values);
    }
    m_model->endAppend();
}

// Blank before the first search, "more than" the cap when the count went past it, else the number
// itself; a search without matches shows 0.
void TFIskanje::showFound() {
    if (m_searched.isEmpty() && m_found == 0)
        LZadetki->clear();
    else if (m_found > kCountCap)
        LZadetki->setText(QStringLiteral("Zadetkov: več kot %1")
                              .arg(Regional::system().formatFloat(QStringLiteral("#,##0"), kCountCap)));
    else
        LZadetki->setText(QStringLiteral("Zadetkov: %1")
                              .arg(Regional::system().formatFloat(QStringLiteral("#,##0"), double(m_found))));
}

// Must run after each opening of LQ, since fresh data has neither the labels nor the column order.
void TFIskanje::dressColumns() {
    DataSet& rows = LQ.data();
    const QString key = m_keyField.toUpper();
    for (int i = 0; i < rows.fieldCount(); ++i) {
        FieldDef& field = rows.fieldDef(i);
        if (field.name.toUpper() == key)
            field.displayLabel = QStringLiteral("*");
        else
            D->fld.dress(field);
    }
    QList<int> order;
    // Names the table lacks and columns already taken are skipped, so order ends up with each
    // field exactly once. With the fields OPIS, ID, NZV and the key ID it becomes 1, 2, 0.
    const auto take = [&](const QString& name) {
        const int index = rows.indexOf(name);
        if (index >= 0 && !order.contains(index))
            order << index;
    };
    take(key);
    for (const QString& name : kLeadingColumns)
        take(name);
    for (int i = 0; i < rows.fieldCount(); ++i)
        if (!order.contains(i))
            order << i;
    rows.reorderFields(order);
    rows.first();
    m_model->setDataSet(&rows);
    SizeColumnsToDisplayWidths(*DBGrid1, *m_model);
    // A current row from the start lets Enter or the OK button take the first match at once.
    if (m_model->rowCount() > 0)
        DBGrid1->selectRow(0);
}

// Rebuilds the list and FieldNames side by side, so a row number in one is valid in the other.
void TFIskanje::fillSortList() {
    const QSignalBlocker block(LBSort);
    LBSort->clear();
    FieldNames.clear();
    for (int c = 0; c < m_model->columnCount(); ++c) {
        FieldNames << m_model->columnFieldName(c);
        LBSort->addItem(m_model->columnTitle(c));
    }
    // The names are compared in upper case; a sort column not among them leaves no row marked.
    const int sorted = int(FieldNames.indexOf(m_sortField.toUpper()));
    if (sorted >= 0)
        LBSort->setCurrentRow(sorted);
}

// Grid rows and data rows have the same numbers, as no sorting model stands between them. No
// current row or an unknown field gives an empty text.
QString TFIskanje::currentValue(const QString& field) const {
    const DataSet& rows = LQ.data();
    const int row = DBGrid1->currentIndex().row();
    const int column = rows.indexOf(field);
    if (row < 0 || row >= rows.recordCount() || column < 0)
        return {};
    return rows.fieldAt(row, column).asString();
}

bool TFIskanje::eventFilter(QObject* watched, QEvent* event) {
    if (watched == eiskanje && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // After a search for "NOV", Enter takes the current row; once the text is "NOVA", the
            // first Enter searches and the second one takes. With no rows Enter does nothing.
            if (eiskanje->text() != m_lastSearch) {
                Refresh();
            } else if (m_model->rowCount() > 0) {
                accept();
            }
            // The key ends here, so the dialog does not handle Enter a second time.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// The zero timer waits until the event loop runs again, when the window's own focus handling is
// over and cannot undo the selection.
void TFIskanje::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The text it opened with is selected: typing replaces it.
    QTimer::singleShot(0, eiskanje, [this] {
        eiskanje->setFocus();
        eiskanje->selectAll();
    });
}
