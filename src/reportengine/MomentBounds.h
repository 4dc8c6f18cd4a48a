#pragma once

#include <QDate>
#include <QDateTime>
#include <QVariant>

// How a server compares a bound day or moment with a column, and the bound
// values that keep every row the formula would keep.
enum class MomentForm {
    Typed,       // bound as a date or date-time value
    StoredText,  // SQLite: ISO texts ("2024-07-01", " " or "T", seconds or not, fractions), compared as text
    ZonedText,   // PostgreSQL: a text with the program's UTC offset, so no session zone changes it
};

// A bound on one side of a comparison: every value the formula's comparison
// keeps lies within it; `exact` when it keeps no more than those.
struct MomentBound {
    QVariant value;
    bool exact = true;
};

namespace MomentBounds {

// The first moment of a day, as the `lower` bound of `column >= day` or the
// upper bound of `column < day`, whatever the column holds of the time.
MomentBound dayStart(const QDate& day, MomentForm form, bool lower);
// Bounds of a moment: the least value every stored form of a moment at or
// after it reaches (for >= and >), and the greatest one every stored form of
// a moment at or before it stays under (for <= and <; `strictly` for <).
MomentBound lowest(const QDateTime& moment, MomentForm form);
MomentBound highest(const QDateTime& moment, MomentForm form, bool strictly);

}  // namespace MomentBounds
