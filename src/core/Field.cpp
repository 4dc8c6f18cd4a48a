/*
 * Converts the values of a data set into text, numbers, dates, bytes and booleans according to
 * each field's kind. A Field stores no value: every accessor fetches it anew through value(),
 * settles null first and then chooses the conversion. ExactNumber values are recognised by their
 * type before the general conversions, and locale-dependent forms go through Regional. displayText
 * adds the field's display format on top and falls back to asString.
 */
#include "Field.h"
#include "platform/ExactNumber.h"

#include "DataSet.h"
#include "platform/Convert.h"
#include "platform/Regional.h"

#include <cmath>

QString fieldKindName(FieldKind kind) {
    switch (kind) {
        case FieldKind::SmallInt:
            return QStringLiteral("SmallInt");
        case FieldKind::Integer:
            return QStringLiteral("Integer");
        case FieldKind::Float:
            return QStringLiteral("Float");
        case FieldKind::Text:
            return QStringLiteral("Text");
        case FieldKind::Memo:
            return QStringLiteral("Memo");
        case FieldKind::Date:
            return QStringLiteral("Date");
        case FieldKind::DateTime:
            return QStringLiteral("DateTime");
        case FieldKind::Time:
            return QStringLiteral("Time");
        case FieldKind::Boolean:
            return QStringLiteral("Boolean");
        case FieldKind::Blob:
            return QStringLiteral("Blob");
        // Unknown, like a number outside the enum, ends at the common return below.
        case FieldKind::Unknown:
            break;
    }
    return QStringLiteral("Unknown");
}

bool isNumericKind(FieldKind kind) {
    return kind == FieldKind::SmallInt || kind == FieldKind::Integer || kind == FieldKind::Float;
}

// Fills in only a missing label and a width of zero or less, so values set beforehand survive. The
// alignment has no such test: a numeric kind is set to the right whatever it was before.
void FieldDef::applyDefaults() {
    if (displayLabel.isEmpty())
        displayLabel = name;
    if (displayWidth <= 0) {
        switch (kind) {
            case FieldKind::Text:
                // A text field of size 40 gets width 40; one without a known size gets 20.
                displayWidth = size > 0 ? size : 20;
                break;
            case FieldKind::Memo:
                displayWidth = 30;
                break;
            case FieldKind::DateTime:
                displayWidth = 18;
                break;
            default:
                displayWidth = 10;
                break;
        }
    }
    if (isNumericKind(kind))
        alignment = Qt::AlignRight;
}

// Looked up through the data set on each call, so the data set must outlive the Field.
const FieldDef& Field::def() const { return m_dataSet->fields()[m_index]; }

QVariant Field::value() const {
    // With CurrentRow the result follows the data set's cursor, so the same Field gives another
    // value after a move; a fixed row stays put.
    return m_row == CurrentRow ? m_dataSet->currentValue(m_index) : m_dataSet->value(m_row, m_index);
}

bool Field::isNull() const {
    const int row = m_row == CurrentRow ? m_dataSet->recNo() : m_row;
    // A row at or beyond the record count is null, and the test comes first so that the data set
    // is not asked about such a row. With no records, row 0 is therefore null.
    return row >= m_dataSet->recordCount() || m_dataSet->isNull(row, m_index);
}

QString Field::asString() const {
    const QVariant& v = value();
    if (v.isNull())
        return {};
    const Regional& regional = Regional::system();
    switch (kind()) {
        case FieldKind::Float:
        case FieldKind::Integer:
            // Tested before the conversions below because a double holds only about 15 to 17
            // significant digits and would round a longer number.
            if (v.metaType() == QMetaType::fromType<ExactNumber>())
                return regional.exactToStr(v.value<ExactNumber>());
            if (kind() == FieldKind::Integer)
                return v.toString();
            return regional.floatToStr(v.toDouble());
        case FieldKind::Date:
            return regional.dateToStr(v.toDate());
        case FieldKind::DateTime:
            return regional.dateTimeToStr(v.toDateTime());
        case FieldKind::Time:
            // The formatter takes a date with the time, so the time is set on 30 December 1899,
            // day zero of Delphi's TDateTime; asDateTime uses the same day.
            return regional.formatDateTime(regional.longTimeFormat, QDateTime(QDate(1899, 12, 30), v.toTime()));
        case FieldKind::Boolean:
            return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
        case FieldKind::Blob:
            // Latin-1 maps each byte to one character, so no byte is lost or merged, whatever the
            // blob contains.
            return QString::fromLatin1(v.toByteArray());
        default:
            return v.toString();
    }
}

qint64 Field::asInteger() const {
    const QVariant& v = value();
    if (v.isNull())
        return 0;
    switch (kind()) {
        case FieldKind::SmallInt:
        case FieldKind::Integer:
            return v.toLongLong();
        case FieldKind::Float:
            // Rounds to the nearest whole number, halves away from zero: 2.5 gives 3 and -2.5
            // gives -3. An exact number passes through double on the way.
            return std::llround(asFloat());
        case FieldKind::Boolean:
            return v.toBool() ? 1 : 0;
        default:
            return StrToInt(v.toString());
    }
}

double Field::asFloat() const {
    const QVariant& v = value();
    if (v.isNull())
        return 0;
    if (v.metaType() == QMetaType::fromType<ExactNumber>())
        return v.value<ExactNumber>().toDouble();
    if (isNumericKind(kind()))
        return v.toDouble();
    // Text is read by the regional settings, the same ones asString writes with.
    return Regional::system().strToFloat(v.toString());
}

// A null gives an invalid date, and a time field gives 30 December 1899.
QDate Field::asDate() const { return asDateTime().date(); }

QDateTime Field::asDateTime() const {
    const QVariant& v = value();
    if (v.isNull())
        return {};
    switch (kind()) {
        case FieldKind::Date:
            return QDateTime(v.toDate(), QTime(0, 0));
        case FieldKind::DateTime:
            return v.toDateTime();
        case FieldKind::Time:
            return QDateTime(QDate(1899, 12, 30), v.toTime());
        default:
            return Regional::system().strToDateTime(v.toString());
    }
}

QByteArray Field::asBytes() const {
    const QVariant& v = value();
    if (v.isNull())
        return {};
    // Only a blob gives its raw bytes; other kinds give the UTF-8 form of their asString text, so
    // a float's bytes depend on the regional settings.
    return kind() == FieldKind::Blob ? v.toByteArray() : asString().toUtf8();
}

bool Field::asBoolean() const {
    const QVariant& v = value();
    if (v.isNull())
        return false;
    if (kind() == FieldKind::Boolean || isNumericKind(kind()))
        return asFloat() != 0;
    // Blanks around the text and letter case do not matter: " true " is true. Any other text, such
    // as "yes", is false and raises nothing.
    const QString t = v.toString().trimmed().toUpper();
    return t == QStringLiteral("TRUE") || t == QStringLiteral("1");
}

QString Field::displayText() const {
    const FieldDef& d = def();
    // Null must be settled before formatting: asFloat turns it into 0, and the format would then
    // show a number where the field is empty.
    if (isNull() || d.displayFormat.isEmpty())
        return asString();
    const Regional& regional = Regional::system();
    switch (d.kind) {
        case FieldKind::SmallInt:
        case FieldKind::Integer:
        case FieldKind::Float:
            // Exact numbers are formatted directly, as asFloat would round them to a double first.
            if (const QVariant v = value(); v.metaType() == QMetaType::fromType<ExactNumber>())
                return regional.formatExact(d.displayFormat, v.value<ExactNumber>());
            return regional.formatFloat(d.displayFormat, asFloat());
        case FieldKind::Date:
        case FieldKind::DateTime:
        case FieldKind::Time:
            return regional.formatDateTime(d.displayFormat, asDateTime());
        // The remaining kinds ignore the display format.
        default:
            return asString();
    }
}
