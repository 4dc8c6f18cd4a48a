/*
 * Saves an edited row that another user may have changed or deleted since it was read.
 * SaveEditedRow tries UpdateChangedFields first; when that reports a change meanwhile, it reads
 * the stored values and either merges them into the edits and tries again, or lists the clashing
 * fields and asks the user. Edits, stored values and captions are matched by index, so their order
 * must agree throughout. The remaining functions build the texts of the question and of the error
 * messages.
 */
#include "EditedRowSave.h"

#include "Data.h"
#include "platform/Regional.h"
#include "uikit/DialogPresenter.h"
#include "uikit/SloDial3.h"

namespace {

// The row's fields as stored now, each of the kind the editor read it as; empty when the row is gone.
QList<QVariant> storedNow(const EditedRow& row, const QList<FieldEdit>& edits) {
    QStringList columns;
    for (const FieldEdit& edit : edits)
        columns << edit.column;
    // Table and column names cannot be bound as parameters, so they are put into the text; only
    // the key is bound. The columns stand in the order of the edits, which lets result column i
    // answer edit i.
    const DataSet now = D->DB.select(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = :KEY")
                                         .arg(columns.join(QStringLiteral(", ")), row.table, row.keyColumn),
                                     {{QStringLiteral("KEY"), row.key}});
    QList<QVariant> values;
    // An empty list is the caller's only sign that the row no longer exists.
    if (now.isEmpty())
        return values;
    for (qsizetype i = 0; i < edits.size(); ++i) {
        // The type comes from the value as read, or from the edited value when the one read
        // carries no type.
        const QMetaType kind = edits[i].read.metaType().isValid() ? edits[i].read.metaType() : edits[i].now.metaType();
        QVariant value = now.isNull(0, int(i)) ? QVariant() : now.value(0, int(i));
        // A null takes on the editor's type as well, so stored values reach the comparisons in the
        // same form as the values read.
        if (value.isNull())
            value = QVariant(kind);
        else if (kind.isValid() && value.metaType() != kind)
            value.convert(kind);
        values << value;
    }
    return values;
}

// Puts a value in quotation marks for the message; one that is empty or only blanks becomes
// "(prazno)", so the line never shows a bare gap.
QString shown(const QString& value) {
    const QString text = ClashTitle(value);
    return text.isEmpty() ? QStringLiteral("(prazno)") : QStringLiteral("»%1«").arg(text);
}

// The fields where both clerks wrote different values, as lines of the message.
QStringList clashLines(const EditedRow& row, const QList<FieldEdit>& edits, const QList<QVariant>& stored) {
    const auto text = [&row](qsizetype i, const QVariant& value) {
        if (row.display)
            return row.display(i, value);
        return value.isNull() ? QString() : value.toString();
    };
    QStringList lines;
    for (qsizetype i = 0; i < edits.size(); ++i) {
        const FieldEdit& e = edits[i];
        // All three values must differ pairwise. Read 5, typed 7, stored 9 is a clash; stored 5
        // means nobody else touched the field, and stored 7 means both users want the same.
        if (!SameFieldValue(e.read, e.now) && !SameFieldValue(e.read, stored[i]) && !SameFieldValue(e.now, stored[i]))
            lines << ClashLine(row.captions.value(i, e.column), text(i, e.now), text(i, stored[i]));
    }
    return lines;
}

QString gone(const EditedRow& row) {
    // Both values go in with one arg call, so a "%2" inside a title is not mistaken for a
    // placeholder.
    return QStringLiteral("%1 je medtem izbrisal drug uporabnik%2; sprememb ni mogoče shraniti.")
        .arg(row.what, LastChangeOf(row.table, row.key));
}

}  // namespace

QString ClashLine(const QString& caption, const QString& mine, const QString& stored) {
    return QStringLiteral("%1: vaše %2, shranjeno %3").arg(caption, shown(mine), shown(stored));
}

QString ClashTitle(const QString& title) {
    constexpr int kLongest = 80;
    const QString text = title.simplified();
    // The cut leaves room for the ellipsis: 81 characters become 79 plus "…", exactly 80. Since
    // simplified() has already turned inner line breaks into single spaces, a value cannot break
    // up its line of the message.
    return text.size() <= kLongest ? text : text.left(kLongest - 1) + u'…';
}

QString TooLongForColumn(const QString& caption, const QString& text, int limit) {
    if (text.size() <= limit)
        return QString();
    return QStringLiteral("%1: shrani se največ %2 znakov, vpisanih je %3.").arg(caption).arg(limit).arg(text.size());
}

ClashChoice AskAboutClash(const QString& what, const QString& who, const QStringList& clashes, bool mayOverwrite) {
    QString text = QStringLiteral(
                       "%1 je medtem spremenil drug uporabnik%2. Vaših sprememb nisem shranil, da ne "
                       "prekrijejo njegovih.")
                       .arg(what, who);
    if (!clashes.isEmpty())
        text += QStringLiteral("\n\n") + clashes.join(u'\n');
    text += QStringLiteral("\n\nOsveži: pokaže shranjeno, vaše spremembe drugih polj ostanejo.");
    if (mayOverwrite)
        text += QStringLiteral("\nPrepiši: shrani vaše vrednosti čez njegove.");
    text += QStringLiteral("\nPrekliči: okno ostane, kot je.");
    // The standard buttons carry other meanings here: Yes refreshes and No overwrites, and No is
    // offered only when overwriting is allowed.
    const MessageButtons buttons = mayOverwrite ? MessageButton::Yes | MessageButton::No | MessageButton::Cancel
                                                : MessageButton::Yes | MessageButton::Cancel;
    const auto dialog = BuildMessageDialog(text, MessageKind::Warning, buttons);
    dialog->renameButton(MessageButton::Yes, QStringLiteral("&Osveži"));
    dialog->renameButton(MessageButton::No, QStringLiteral("P&repiši"));
    switch (DialogPresenter::current().runMessage(*dialog)) {
        case mrYes:
            return ClashChoice::Refresh;
        case mrNo:
            return mayOverwrite ? ClashChoice::Overwrite : ClashChoice::Cancel;
        // Any other way of ending the dialog counts as Cancel, the choice that writes nothing and
        // leaves the typed values alone.
        default:
            return ClashChoice::Cancel;
    }
}

QList<FieldEdit> MergeWithStored(const QList<FieldEdit>& edits, const QList<QVariant>& stored) {
    QList<FieldEdit> merged;
    for (qsizetype i = 0; i < edits.size(); ++i) {
        const FieldEdit& e = edits[i];
        const bool mine = !SameFieldValue(e.read, e.now), theirs = !SameFieldValue(e.read, stored[i]);
        // The stored value becomes the new `read`, so the next save compares against the row as it
        // is now. Read A, typed B, stored A gives A/B and the edit survives; read A, typed B,
        // stored C gives C/C and the typed value is dropped.
        merged.append({e.column, stored[i], mine && !theirs ? e.now : stored[i]});
    }
    return merged;
}

QString LastChangeOf(const QString& table, const QVariant& key) {
    // The entry with the highest IDACT counts as the latest change. The table name is looked up in
    // capitals and the key as text.
    const DataSet last = D->DB.select(
        QStringLiteral(
            "SELECT USR, CAS FROM ACT WHERE IDACT = (SELECT MAX(IDACT) FROM ACT WHERE TBL = :TBL AND ID = :ID)"),
        {{QStringLiteral("TBL"), table.toUpper()}, {QStringLiteral("ID"), key.toString()}});
    if (last.isEmpty())
        return QString();
    // The leading space belongs to the result: callers append it directly to a word, and an empty
    // result then leaves no stray blank.
    return QStringLiteral(" (%1, %2)")
        .arg(last.textAt(0, QStringLiteral("USR")).trimmed(),
             Regional::system().formatDateTime(QStringLiteral("DD.MM.YYYY HH:NN"),
                                               last.fieldByName(QStringLiteral("CAS")).asDateTime()));
}

SaveResult SaveEditedRow(const EditedRow& row, const QList<FieldEdit>& typed) {
    QList<FieldEdit> edits = typed;
    // Another clerk's change that left every field the clerk changed as the clerk wants it is no
    // clash: the save goes on from the row as stored (a few times at most, should it keep changing).
    for (int attempt = 0;; ++attempt) {
        switch (UpdateChangedFields(row.table, row.keyColumn, row.key, edits)) {
            case UpdateOutcome::NothingChanged:
                return {SaveOutcome::NothingChanged, {}};
            case UpdateOutcome::Written:
                return {SaveOutcome::Written, {}};
            case UpdateOutcome::ChangedMeanwhile:
                // Leaves only the switch; the rest of the loop body deals with the changed row.
                break;
        }
        const QList<QVariant> stored = storedNow(row, edits);
        if (stored.isEmpty()) {
            ErrorDlg(gone(row));
            return {SaveOutcome::Gone, {}};
        }
        const QStringList clashes = clashLines(row, edits, stored);
        // Merging without a question loses nothing typed, because no field clashes. Attempts 0 to
        // 2 may merge and go round again; on attempt 3 the user is asked even with an empty clash
        // list, which keeps the loop finite.
        if (clashes.isEmpty() && attempt < 3) {
            edits = MergeWithStored(edits, stored);
            continue;
        }
        switch (AskAboutClash(row.what, LastChangeOf(row.table, row.key), clashes, row.mayOverwrite)) {
            case ClashChoice::Refresh:
                // Clashing fields come back with the stored value, the user's other edits with
                // what was typed; nothing has been written at this point.
                return {SaveOutcome::Refreshed, MergeWithStored(edits, stored)};
            case ClashChoice::Overwrite:
                // Passes the edits themselves, not a merge with `stored`, since a merge would
                // replace the clashing values the user has just chosen to keep. A false result is
                // reported as a deleted row.
                if (OverwriteChangedFields(row.table, row.keyColumn, row.key, edits))
                    return {SaveOutcome::Written, {}};
                ErrorDlg(gone(row));
                return {SaveOutcome::Gone, {}};
            case ClashChoice::Cancel:
                return {SaveOutcome::Kept, {}};
        }
        return {SaveOutcome::Kept, {}};
    }
}
