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
    const DataSet now = D->DB.select(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = :KEY")
                                         .arg(columns.join(QStringLiteral(", ")), row.table, row.keyColumn),
                                     {{QStringLiteral("KEY"), row.key}});
    QList<QVariant> values;
    if (now.isEmpty())
        return values;
    for (qsizetype i = 0; i < edits.size(); ++i) {
        const QMetaType kind = edits[i].read.metaType().isValid() ? edits[i].read.metaType() : edits[i].now.metaType();
        QVariant value = now.isNull(0, int(i)) ? QVariant() : now.value(0, int(i));
        if (value.isNull())
            value = QVariant(kind);
        else if (kind.isValid() && value.metaType() != kind)
            value.convert(kind);
        values << value;
    }
    return values;
}

QString shown(const QVariant& value) {
    const QString text = value.isNull() ? QString() : value.toString().trimmed();
    return text.isEmpty() ? QStringLiteral("(prazno)") : QStringLiteral("»%1«").arg(text.left(80));
}

// The fields where both clerks wrote, as lines of the message.
QStringList clashLines(const EditedRow& row, const QList<FieldEdit>& edits, const QList<QVariant>& stored) {
    QStringList lines;
    for (qsizetype i = 0; i < edits.size(); ++i) {
        const FieldEdit& e = edits[i];
        if (!SameFieldValue(e.read, e.now) && !SameFieldValue(e.read, stored[i]) && !SameFieldValue(e.now, stored[i]))
            lines << ClashLine(row.captions.value(i, e.column), e.now, stored[i]);
    }
    return lines;
}

}  // namespace

QString ClashLine(const QString& caption, const QVariant& mine, const QVariant& stored) {
    return QStringLiteral("%1: vaše %2, shranjeno %3").arg(caption, shown(mine), shown(stored));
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
        default:
            return ClashChoice::Cancel;
    }
}

QList<FieldEdit> MergeWithStored(const QList<FieldEdit>& edits, const QList<QVariant>& stored) {
    QList<FieldEdit> merged;
    for (qsizetype i = 0; i < edits.size(); ++i) {
        const FieldEdit& e = edits[i];
        const bool mine = !SameFieldValue(e.read, e.now), theirs = !SameFieldValue(e.read, stored[i]);
        merged.append({e.column, stored[i], mine && !theirs ? e.now : stored[i]});
    }
    return merged;
}

QString LastChangeOf(const QString& table, const QVariant& key) {
    const DataSet last =
        D->DB.select(QStringLiteral("SELECT USR, CAS FROM ACT WHERE TBL = :TBL AND ID = :ID ORDER BY IDACT DESC"),
                     {{QStringLiteral("TBL"), table.toUpper()}, {QStringLiteral("ID"), key.toString()}});
    if (last.isEmpty())
        return QString();
    return QStringLiteral(" (%1, %2)")
        .arg(last.textAt(0, QStringLiteral("USR")).trimmed(),
             Regional::system().formatDateTime(QStringLiteral("DD.MM.YYYY HH:NN"),
                                               last.fieldByName(QStringLiteral("CAS")).asDateTime()));
}

SaveResult SaveEditedRow(const EditedRow& row, const QList<FieldEdit>& edits) {
    switch (UpdateChangedFields(row.table, row.keyColumn, row.key, edits)) {
        case UpdateOutcome::NothingChanged:
            return {SaveOutcome::NothingChanged, {}};
        case UpdateOutcome::Written:
            return {SaveOutcome::Written, {}};
        case UpdateOutcome::ChangedMeanwhile:
            break;
    }
    const QList<QVariant> stored = storedNow(row, edits);
    const QString who = LastChangeOf(row.table, row.key);
    if (stored.isEmpty()) {
        ErrorDlg(
            QStringLiteral("%1 je medtem izbrisal drug uporabnik%2; sprememb ni mogoče shraniti.").arg(row.what, who));
        return {SaveOutcome::Gone, {}};
    }
    switch (AskAboutClash(row.what, who, clashLines(row, edits, stored), row.mayOverwrite)) {
        case ClashChoice::Refresh:
            return {SaveOutcome::Refreshed, MergeWithStored(edits, stored)};
        case ClashChoice::Overwrite:
            if (OverwriteChangedFields(row.table, row.keyColumn, row.key, edits))
                return {SaveOutcome::Written, {}};
            ErrorDlg(QStringLiteral("%1 je medtem izbrisal drug uporabnik%2; sprememb ni mogoče shraniti.")
                         .arg(row.what, LastChangeOf(row.table, row.key)));
            return {SaveOutcome::Gone, {}};
        case ClashChoice::Cancel:
            break;
    }
    return {SaveOutcome::Kept, {}};
}
