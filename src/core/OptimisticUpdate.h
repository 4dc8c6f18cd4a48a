#pragma once

#include <QList>
#include <QString>
#include <QVariant>

// A field of a row as an editor read it and as the clerk left it.
struct FieldEdit {
    QString column;
    QVariant read;  // null: the row had nothing there
    QVariant now;
};

enum class UpdateOutcome { NothingChanged, Written, ChangedMeanwhile };

// Writes the fields the clerk changed, and only where each is still as it
// was read (an empty text read counts as nothing, as some servers store it):
// another clerk's change of another field stays, of the same field makes the
// update write nothing and say so.
UpdateOutcome UpdateChangedFields(const QString& table, const QString& keyColumn, const QVariant& key,
                                  const QList<FieldEdit>& fields);
