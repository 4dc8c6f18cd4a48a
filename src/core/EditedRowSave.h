#pragma once

#include "OptimisticUpdate.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

// A shared row an editor saves, and how the clerk knows it.
struct EditedRow {
    QString table;
    QString keyColumn;
    QVariant key;
    // The row as the object of a sentence: "Poročilo »Tretja C« (10000004)".
    QString what;
    // The fields' captions as the editor shows them, in the order of the edits.
    QStringList captions;
    // Whether the clerk may write over another clerk's change.
    bool mayOverwrite = false;
    // A field's value as the editor shows it (a code as its text); unset: the value itself.
    std::function<QString(qsizetype field, const QVariant& value)> display = {};
};

enum class SaveOutcome {
    NothingChanged,  // nothing written, nobody's change undone
    Written,
    Refreshed,  // the editor shows the row as stored now, with the clerk's edits that do not clash
    Kept,       // nothing written; the editor keeps what was typed
    Gone,       // deleted by another clerk meanwhile
};

struct SaveResult {
    SaveOutcome outcome = SaveOutcome::NothingChanged;
    // After Refreshed: per field, `read` what is stored now and `now` what the editor is to show.
    QList<FieldEdit> fields;
};

// Saves what the clerk changed where the row is still as read. When another
// clerk changed or deleted it meanwhile, says who and when (from the activity
// log) and lets the clerk refresh, overwrite (where allowed) or keep editing.
SaveResult SaveEditedRow(const EditedRow& row, const QList<FieldEdit>& edits);

// The clerk's edits laid over the row as stored now: a field the clerk changed
// keeps the clerk's value unless the other clerk changed it too.
QList<FieldEdit> MergeWithStored(const QList<FieldEdit>& edits, const QList<QVariant>& stored);

enum class ClashChoice { Refresh, Overwrite, Cancel };

// Tells the clerk that another clerk's change got in the way of a save (`clashes`: one line a field both
// changed) and asks what to do; Overwrite only when `mayOverwrite`.
ClashChoice AskAboutClash(const QString& what, const QString& who, const QStringList& clashes, bool mayOverwrite);

// "Naslov: vaše »A«, shranjeno »B«", a line of that question, from the values as shown.
QString ClashLine(const QString& caption, const QString& mine, const QString& stored);

// A title within a sentence: trimmed, a long one cut with "…".
QString ClashTitle(const QString& title);

// Why a text longer than its column holds cannot be saved, naming the field; empty when it fits.
QString TooLongForColumn(const QString& caption, const QString& text, int limit);

// " (marko, 04.01.2027 09:15)": who last wrote the row and when, by the activity log; empty when it has nothing.
QString LastChangeOf(const QString& table, const QVariant& key);
