#include "Iskanje.h"

#include "core/Data.h"
#include "core/DataSetModel.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// After the key, the columns a person recognises a row by, in this order.
const QStringList kLeadingColumns = {QStringLiteral("NZV"), QStringLiteral("IME"),    QStringLiteral("MTS"),
                                     QStringLiteral("DVS"), QStringLiteral("NSL"),    QStringLiteral("MST"),
                                     QStringLiteral("PST"), QStringLiteral("KRTKDD"), QStringLiteral("KRT")};

}  // namespace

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
            const int target = move == -2 ? 0 : move == 2 ? count - 1 : qBound(0, row + move, count - 1);
            DBGrid1->selectRow(target);
        });
        navigator->addWidget(button);
    }
    navigator->addStretch();
    gridColumn->addLayout(navigator);
    rows->addLayout(gridColumn, 1);
    layout->addLayout(rows, 1);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(QStringLiteral("Išči:"), this));
    eiskanje = new QLineEdit(this);
    eiskanje->setObjectName(QStringLiteral("eiskanje"));
    connect(eiskanje, &QLineEdit::textEdited, this, [this](const QString& text) {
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
    for (QPushButton* b : {clear, ok, cancel}) {
        b->setAutoDefault(false);
        bottom->addWidget(b);
    }
    layout->addLayout(bottom);
}

TFIskanje::~TFIskanje() {
    // the grids outlive the rows they show while the window's children go
    m_model->setDataSet(nullptr);
}

TFIskanje::Result TFIskanje::Search(const QString& table, const QString& keyField, const QString& filter,
                                    const QString& initialText, const QString& descriptionField) {
    m_keyField = keyField;
    m_sortField = descriptionField;
    m_lookupFilter = filter;
    LQ.FromClause = table;
    LQ.Columns = QStringLiteral("*");
    eiskanje->setText(initialText.toUpper());
    if (!eiskanje->text().isEmpty()) {
        Refresh();
    } else {
        LQ.ClearConditions();
        LQ.AddCondition(QString(), QStringLiteral("0"), u'I', QStringLiteral("1"));
        LQ.WhereClause.clear();
        LQ.OrderByClause.clear();
        LQ.Open();
        dressColumns();
    }
    fillSortList();
    Result result;
    if (exec() != QDialog::Accepted)
        return result;
    result.accepted = true;
    result.key = currentValue(keyField);
    result.description = currentValue(descriptionField);
    return result;
}

void TFIskanje::Refresh() {
    DBGrid1->setUpdatesEnabled(false);
    LQ.OrderByClause = m_sortField;
    LQ.ClearConditions();
    if (!eiskanje->text().isEmpty())
        LQ.AddConditionOp(QString(), m_sortField, QStringLiteral(" LIKE "), u'S', eiskanje->text() + u'%');
    LQ.WhereClause = m_lookupFilter;
    try {
        LQ.Open();
    } catch (...) {
        DBGrid1->setUpdatesEnabled(true);
        throw;
    }
    dressColumns();
    DBGrid1->setUpdatesEnabled(true);
}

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
    if (m_model->rowCount() > 0)
        DBGrid1->selectRow(0);
}

void TFIskanje::fillSortList() {
    const QSignalBlocker block(LBSort);
    LBSort->clear();
    FieldNames.clear();
    for (int c = 0; c < m_model->columnCount(); ++c) {
        FieldNames << m_model->columnFieldName(c);
        LBSort->addItem(m_model->columnTitle(c));
    }
    const int sorted = int(FieldNames.indexOf(m_sortField.toUpper()));
    if (sorted >= 0)
        LBSort->setCurrentRow(sorted);
}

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
            if (eiskanje->text() != m_lastSearch) {
                m_lastSearch = eiskanje->text();
                Refresh();
            } else if (m_model->rowCount() > 0) {
                accept();
            }
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFIskanje::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The text it opened with is selected: typing replaces it.
    QTimer::singleShot(0, eiskanje, [this] {
        eiskanje->setFocus();
        eiskanje->selectAll();
    });
}
