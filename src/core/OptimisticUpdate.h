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

// Whether two values of a field are the same as stored (nothing and an empty text alike).
bool SameFieldValue(const QVariant& a, const QVariant& b);

enum class UpdateOutcome { NothingChanged, Written, ChangedMeanwhile };

// Writes the fields the clerk changed, and only where each is still as it
// was read (an empty text read counts as nothing, as some servers store it):
// another clerk's change of another field stays, of the same field makes the
// update write nothing and say so.
UpdateOutcome UpdateChangedFields(const QString& table, const QString& keyColumn, const QVariant& key,
                                  const QList<FieldEdit>& fields);

// Writes the fields the clerk changed whatever the row now holds (the clerk
// chose to overwrite another's change); false when the row is gone.
bool OverwriteChangedFields(const QString& table, const QString& keyColumn, const QVariant& key,
                            const QList<FieldEdit>& fields);
