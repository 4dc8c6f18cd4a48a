/*
 * Holds one column of a result in packed vectors instead of one QVariant per row. The field kind
 * picks the form; append and the typed append methods add rows, and value rebuilds a QVariant from
 * the packed data. A value that the form cannot give back exactly turns the whole column into
 * plain variants, for good. Nulls are kept apart in m_nulls, and the vectors, m_nulls and m_size
 * have to advance together.
 */
#include "DataColumn.h"

#include <QDateTime>

#include <limits>

namespace {

// Marks a value that is present but invalid, which is not the same as null.
constexpr qint64 kInvalid = std::numeric_limits<qint64>::min();  // an invalid date or date-time
constexpr qint64 kMsecsPerDay = 86400000;
// One day is held back so that day * kMsecsPerDay plus the time of day cannot overflow 64 bits.
constexpr qint64 kLatestPackedDay = std::numeric_limits<qint64>::max() / kMsecsPerDay - 1;

// A lone surrogate would not survive the trip through UTF-8. Proper pairs are reported as well, so
// such text is kept as a variant.
bool hasSurrogate(const QString& text) {
    for (QChar c : text)
        if (c.isSurrogate())
            return true;
    return false;
}

}  // namespace

DataColumn::DataColumn(FieldKind kind) {
    switch (kind) {
        case FieldKind::SmallInt:
        case FieldKind::Integer:
            m_form = Form::Numbers;
            break;
        case FieldKind::Float:
            m_form = Form::Reals;
            break;
        case FieldKind::Text:
        case FieldKind::Memo:
            m_form = Form::Texts;
            break;
        case FieldKind::Date:
            m_form = Form::Days;
            break;
        case FieldKind::DateTime:
            m_form = Form::Moments;
            break;
        default:
            m_form = Form::Variants;
            break;
    }
}

// For texts only the end offsets are reserved, as the row count does not tell the number of bytes.
void DataColumn::reserve(size_t rows) {
    switch (m_form) {
        case Form::Numbers:
        case Form::Days:
        case Form::Moments:
            m_numbers.reserve(rows);
            break;
        case Form::Reals:
            m_reals.reserve(rows);
            break;
        case Form::Texts:
            m_textEnds.reserve(rows);
            break;
        case Form::Variants:
            m_variants.reserve(rows);
            break;
    }
}

// Call once per row, after its value is stored. m_nulls grows only on a null, so it may be shorter
// than the column: a first null in row 5 makes it 6 long, and rows past its end are not null.
void DataColumn::markNull(bool null) {
    if (null) {
        m_nulls.resize(m_size + 1, false);
        m_nulls[m_size] = true;
    }
    ++m_size;
}

// A placeholder goes into the vector so that later rows keep their index.
void DataColumn::appendNull() {
    switch (m_form) {
        case Form::Numbers:
        case Form::Days:
        case Form::Moments:
            m_numbers.push_back(0);
            break;
        case Form::Reals:
            m_reals.push_back(0);
            break;
        case Form::Texts:
            m_textEnds.push_back(m_utf8.size());
            break;
        case Form::Variants:
            m_variants.emplace_back();
            break;
    }
    markNull(true);
}

void DataColumn::appendInteger(qint64 value) {
    if (m_form != Form::Numbers)
        return append(QVariant(value));
    m_numbers.push_back(value);
    markNull(false);
}

void DataColumn::appendReal(double value) {
    if (m_form != Form::Reals)
        return append(QVariant(value));
    m_reals.push_back(value);
    markNull(false);
}

// Texts lie end to end without separators: "ab", "" and "c" give the ends 2, 2 and 3.
void DataColumn::appendUtf8(QByteArrayView text) {
    if (m_form != Form::Texts)
        return append(QString::fromUtf8(text));
    m_utf8.insert(m_utf8.end(), text.begin(), text.end());
    m_textEnds.push_back(m_utf8.size());
    markNull(false);
}

void DataColumn::appendMoment(const QDate& day, const QTime& time) {
    if (m_form == Form::Days) {
        m_numbers.push_back(day.isValid() ? day.toJulianDay() : kInvalid);
        return markNull(false);
    }
    // A valid day without a valid time goes through QDateTime, which sets midnight, and comes back
    // here from append.
    if (m_form != Form::Moments || (day.isValid() && !time.isValid()))
        return append(QDateTime(day, time));
    if (!day.isValid()) {
        m_numbers.push_back(kInvalid);
        return markNull(false);
    }
    const qint64 julianDay = day.toJulianDay();
    // Negative days would not unpack, since / and % round towards zero.
    if (julianDay < 0 || julianDay > kLatestPackedDay)
        return appendVariant(QDateTime(day, time));
    // Day 2460000 at 01:00 is stored as 212544003600000; dividing by kMsecsPerDay gives the day
    // back, and the remainder 3600000 the time.
    m_numbers.push_back(julianDay * kMsecsPerDay + time.msecsSinceStartOfDay());
    markNull(false);
}

// Only the exact type is packed: even an Int in a Numbers column leads to variants, as does a
// number beyond 64 bits.
void DataColumn::append(const QVariant& value) {
    if (value.isNull())
        return appendNull();
    const int type = value.metaType().id();
    switch (m_form) {
        case Form::Numbers:
            if (type == QMetaType::LongLong)
                return appendInteger(value.toLongLong());
            break;
        case Form::Reals:
            if (type == QMetaType::Double)
                return appendReal(value.toDouble());
            break;
        case Form::Texts:
            if (type == QMetaType::QString && !hasSurrogate(value.toString()))
                return appendUtf8(value.toString().toUtf8());
            break;
        case Form::Days:
            if (type == QMetaType::QDate)
                return appendMoment(value.toDate(), QTime(0, 0));
            break;
        case Form::Moments:
            if (type == QMetaType::QDateTime) {
                const QDateTime moment = value.toDateTime();
                // The packed form has no room for a time zone, so a valid UTC or offset moment is
                // kept as a variant.
                if (!moment.isValid() || moment.timeSpec() == Qt::LocalTime) {
                    // A driver's local time in the hour the clocks skip is no valid moment, but its day and time are.
                    if (moment.isValid() || !moment.date().isValid() || moment.time().isValid())
                        return appendMoment(moment.date(), moment.time());
                }
            }
            break;
        case Form::Variants:
            break;
    }
    appendVariant(value);
}

// Conversion comes first, because toVariants replaces m_variants with the earlier rows.
void DataColumn::appendVariant(const QVariant& value) {
    toVariants();
    m_variants.push_back(value);
    markNull(value.isNull());
}

QVariant DataColumn::value(size_t row) const {
    if (isNull(row))
        return {};
    switch (m_form) {
        case Form::Numbers:
            return m_numbers[row];
        case Form::Reals:
            return m_reals[row];
        case Form::Texts: {
            // A text starts where the previous row ends; row 0 starts at 0.
            const size_t begin = row == 0 ? 0 : m_textEnds[row - 1];
            return QString::fromUtf8(m_utf8.data() + begin, qsizetype(m_textEnds[row] - begin));
        }
        case Form::Days:
            return m_numbers[row] == kInvalid ? QDate() : QDate::fromJulianDay(m_numbers[row]);
        case Form::Moments: {
            const qint64 packed = m_numbers[row];
            if (packed == kInvalid)
                return QDateTime();
            const QDate day = QDate::fromJulianDay(packed / kMsecsPerDay);
            const QTime time = QTime::fromMSecsSinceStartOfDay(int(packed % kMsecsPerDay));
            const QDateTime local(day, time);
            // The spring hour the clocks skip is no local time: its wall clock as stored.
            return local.isValid() ? local : QDateTime(day, time, Qt::UTC);
        }
        case Form::Variants:
            return m_variants[row];
    }
    return {};
}

void DataColumn::toVariants() {
    if (m_form == Form::Variants)
        return;
    std::vector<QVariant> values;
    values.reserve(m_size + 1);
    // value reads by the old form, so m_form and the vectors may change only after this loop. Row
    // numbers stay the same, which keeps m_nulls valid.
    for (size_t row = 0; row < m_size; ++row)
        values.push_back(value(row));
    m_form = Form::Variants;
    m_variants = std::move(values);
    m_numbers = {};
    m_reals = {};
    m_utf8 = {};
    m_textEnds = {};
}
