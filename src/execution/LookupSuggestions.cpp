/*
 * Each edit restarts a short timer, and its expiry runs one SELECT whose rows replace the model
 * behind the completer's popup. Picking a row leads to take(), which reads the key back from the
 * model item and selects the box item with that key, adding it first if needed. The model is what
 * links the two steps, so a picked row number is valid only against the rows of the latest query.
 */
#include "LookupSuggestions.h"

#include "core/Data.h"
#include "core/SqlText.h"
#include "uikit/ACComboBox.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QLineEdit>
#include <QStandardItemModel>

namespace {

constexpr int kKeyRole = Qt::UserRole + 1;

}  // namespace

LookupSuggestions::LookupSuggestions(TACComboBox* box, Source source)
    : QObject(box),
      m_box(box),
      m_source(std::move(source)),
      m_rows(new QStandardItemModel(this)),
      m_completer(new QCompleter(this)) {
    // Starting a running timer begins its wait anew, so a burst of keystrokes ends in one query,
    // 300 ms after the last.
    m_pause.setSingleShot(true);
    m_pause.setInterval(kPauseMs);
    connect(&m_pause, &QTimer::timeout, this, &LookupSuggestions::Suggest);
    m_completer->setModel(m_rows);
    // The SELECT has already matched the rows, so the completer must show them all and not filter
    // by a prefix of its own.
    m_completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    m_completer->setWidget(box->lineEdit());
    connect(m_completer, qOverload<const QModelIndex&>(&QCompleter::activated), this,
            [this](const QModelIndex& index) { take(index.row()); });
    // textEdited comes only from the user's typing; the setText() in take() does not start another
    // look-up.
    connect(box->lineEdit(), &QLineEdit::textEdited, &m_pause, qOverload<>(&QTimer::start));
}

void LookupSuggestions::Suggest() {
    m_pause.stop();
    // What the clerk typed: the box's own completion from its items is the selected rest.
    const QLineEdit* edit = m_box->lineEdit();
    QString text = edit->text();
    // With "Ljubljana" shown and "ubljana" selected up to the end, "Lj" is looked up. A selection
    // elsewhere leaves the text whole.
    if (edit->hasSelectedText() && edit->selectionEnd() == text.size())
        text.truncate(edit->selectionStart());
    text = text.trimmed();
    m_rows->clear();
    if (text.isEmpty() || !D)
        return;
    QString sql = QStringLiteral("SELECT %1, %2 FROM %3 WHERE %4 LIKE :TEXT")
                      .arg(m_source.keyField, m_source.descriptionField, m_source.table,
                           StartsWithColumn(m_source.descriptionField, false));
    if (!m_source.filter.trimmed().isEmpty())
        sql += QStringLiteral(" AND (") + m_source.filter + u')';
    sql += QStringLiteral(" ORDER BY %1, %2").arg(m_source.descriptionField, m_source.keyField) +
           D->DB.dialect().rowsLimited(kRows);
    const DataSet found = D->DB.select(sql, {{QStringLiteral("TEXT"), QVariant(text.toUpper() + u'%')}});
    for (int r = 0; r < found.recordCount(); ++r) {
        const QString key = found.fieldAt(r, 0).asString(), description = found.fieldAt(r, 1).asString();
        auto* item = new QStandardItem(description + QStringLiteral("  (") + key + u')');
        item->setData(key, kKeyRole);
        item->setData(description, Qt::ToolTipRole);
        m_rows->appendRow(item);
    }
    if (m_rows->rowCount() > 0 && m_box->lineEdit()->hasFocus())
        m_completer->complete();
}

void LookupSuggestions::take(int row) {
    const QStandardItem* item = m_rows->item(row);
    if (!item)
        return;
    const QString key = item->data(kKeyRole).toString();
    int index = -1;
    // An item already in the box is reused, so taking the same row twice adds no duplicate.
    for (int i = 0; i < m_box->count() && index < 0; ++i)
        if (m_box->itemKey(i) == key)
            index = i;
    if (index < 0) {
        m_box->AddItem(key, item->data(Qt::ToolTipRole).toString());
        index = m_box->count() - 1;
    }
    m_box->setCurrentIndex(index);
    m_box->lineEdit()->setText(m_box->itemText(index));
    m_box->lineEdit()->setCursorPosition(0);
}
