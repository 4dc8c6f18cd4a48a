#include "MomentBounds.h"

#include "platform/StoredDates.h"

namespace {

QString twoDigits(int value) { return QString::number(value).rightJustified(2, u'0'); }

// "+02:00" of an offset in seconds.
QString offsetText(int seconds) {
    const int minutes = qAbs(seconds) / 60;
    return (seconds < 0 ? u'-' : u'+') + twoDigits(minutes / 60) + u':' + twoDigits(minutes % 60);
}

// The program's UTC offsets a day before and after a wall-clock time: the same
// but near a change of the clocks, where the time happens twice or never.
std::pair<int, int> offsetsAround(const QDateTime& wall) {
    const QDateTime local(wall.date(), wall.time());
    return {local.addDays(-1).offsetFromUtc(), local.addDays(1).offsetFromUtc()};
}

// Where a text's own end is: before the era of a day before the common era.
qsizetype endOf(const QString& text) { return text.endsWith(QStringLiteral(" BC")) ? text.size() - 3 : text.size(); }

QString wallText(const QDateTime& wall) {
    QString text = StoredDates::dateTimeText(wall);
    if (const int ms = wall.time().msec(); ms != 0)
        text.insert(endOf(text), u'.' + QString::number(ms).rightJustified(3, u'0'));
    return text;
}

// A zoned text of the wall time: with the larger offset of the two around it
// for a lower bound (the earlier instant), the smaller for an upper one (the later).
MomentBound zoned(const QDateTime& wall, bool lower) {
    const auto [before, after] = offsetsAround(wall);
    const int offset = lower ? qMax(before, after) : qMin(before, after);
    QString text = wallText(wall);
    text.insert(endOf(text), offsetText(offset));
    return {text, before == after};
}

}  // namespace

namespace MomentBounds {

MomentBound dayStart(const QDate& day, MomentForm form, bool lower) {
    switch (form) {
        case MomentForm::StoredText:
            return {QVariant(StoredDates::dateText(day)), true};  // every form of the day sorts at or after it
        case MomentForm::ZonedText:
            return zoned(QDateTime(day, QTime(0, 0)), lower);
        case MomentForm::Typed:
            break;
    }
    return {day, true};
}

MomentBound lowest(const QDateTime& moment, MomentForm form) {
    switch (form) {
        case MomentForm::StoredText: {
            // Its space form with the zeros at its end left off, which every
            // longer or "T" form of the same moment or a later one sorts after.
            const QTime t = moment.time();
            QString text = StoredDates::dateText(moment.date());
            if (t != QTime(0, 0)) {
                text += u' ' + twoDigits(t.hour()) + u':' + twoDigits(t.minute());
                if (t.second() != 0 || t.msec() != 0)
                    text += u':' + twoDigits(t.second());
                if (t.msec() != 0) {  // its fraction's own digits: ".5" is the least form of half a second
                    QString fraction = QString::number(t.msec()).rightJustified(3, u'0');
                    while (fraction.endsWith(u'0'))
                        fraction.chop(1);
                    text += u'.' + fraction;
                }
            }
            return {text, false};  // "T" forms earlier that day come too
        }
        case MomentForm::ZonedText:
            return zoned(moment, true);
        case MomentForm::Typed:
            break;
    }
    return {moment, true};
}

MomentBound highest(const QDateTime& moment, MomentForm form, bool strictly) {
    switch (form) {
        case MomentForm::StoredText: {
            // Its "T" form: every space form and date alone of that day sorts
            // before it; '~' after it also keeps the same moment's longer forms.
            QString text = wallText(moment);
            text[10] = u'T';
            return {strictly ? text : text + u'~', false};
        }
        case MomentForm::ZonedText:
            return zoned(moment, false);
        case MomentForm::Typed:
            break;
    }
    return {moment, true};
}

}  // namespace MomentBounds
