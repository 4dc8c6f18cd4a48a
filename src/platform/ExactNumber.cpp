/*
 * Decimal arithmetic on a signed 128-bit count of units and a scale: 1.25 is 125 at scale 2. Both
 * parse overloads end in parseText, which refuses text beyond 38 digits. Adding and comparing
 * bring both operands to the larger scale through unitsAt; multiplying adds the scales and rounds
 * surplus decimals through dividedRounded. The operations leave their operands alone and return a
 * new number, or nothing when the result leaves the range. Conversion to double goes through the
 * text form.
 */
#include "ExactNumber.h"

#include <QByteArray>
#include <QLocale>

namespace {

using Int = __int128;

// 10^38: more digits are not kept.
constexpr Int limit() {
    Int value = 1;
    for (int i = 0; i < 38; ++i)
        value *= 10;
    return value;
}
constexpr Int kLimit = limit();

// Gives 1 for a zero or negative exponent. An exponent above 38 would overflow, which is why
// parseText caps the scale there.
Int power(int exponent) {
    Int value = 1;
    while (exponent-- > 0)
        value *= 10;
    return value;
}

// The range is symmetric, so a value that passes can be negated without overflow.
bool fits(Int value) { return value < kLimit && value > -kLimit; }

// Divided by 10^places, half away from zero.
Int dividedRounded(Int value, int places) {
    if (places <= 0)
        return value;
    const Int divisor = power(places);
    Int quotient = value / divisor;
    const Int remainder = value % divisor;
    // Division truncates toward zero and the remainder takes the value's sign: -125 by one place
    // gives -12 and -5, twice 5 reaches 10, and the quotient moves on to -13.
    const Int twice = remainder < 0 ? -remainder * 2 : remainder * 2;
    if (twice >= divisor)
        quotient += value < 0 ? -1 : 1;
    return quotient;
}

// The number's constructor is private, so the member function calling this hands it in as `make`.
template <typename Text>
std::optional<ExactNumber> parseText(const Text& text, qsizetype size, ExactNumber (*make)(Int, int)) {
    qsizetype i = 0;
    while (i < size && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    qsizetype end = size;
    while (end > i && (text[end - 1] == ' ' || text[end - 1] == '\t'))
        --end;
    bool negative = false;
    if (i < end && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    Int units = 0;
    int scale = 0, digits = 0;
    bool point = false, anyDigit = false;
    for (; i < end; ++i) {
        const auto c = text[i];
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (c < '0' || c > '9')
            return std::nullopt;
        anyDigit = true;
        // Leading zeros do not use up the 38 digits, but zeros after the point still raise the
        // scale: "000.05" has one digit, 5 units and scale 2.
        if (digits > 0 || c != '0')
            ++digits;
        if (digits > 38)
            return std::nullopt;
        units = units * 10 + (c - '0');
        if (point && ++scale > 38)
            return std::nullopt;
    }
    if (!anyDigit)
        return std::nullopt;
    return make(negative ? -units : units, scale);
}

}  // namespace

ExactNumber ExactNumber::integer(qint64 value) { return ExactNumber(Int(value), 0); }

std::optional<ExactNumber> ExactNumber::parse(QStringView text) {
    QByteArray latin;
    latin.reserve(text.size());
    for (const QChar c : text) {
        if (c.unicode() > 127)
            return std::nullopt;
        latin += char(c.unicode());
    }
    return parse(QByteArrayView(latin));
}

std::optional<ExactNumber> ExactNumber::parse(QByteArrayView text) {
    if (text.isEmpty() || text.size() > 80)
        return std::nullopt;
    return parseText(text.data(), text.size(), [](Int units, int scale) { return ExactNumber(units, scale); });
}

// Reading the text rounds once, to the nearest double; dividing the units by a power of ten in
// double could round twice.
double ExactNumber::toDouble() const { return toText().toDouble(); }

QVariant ExactNumber::asVariant() const {
    // A double keeps the number when its shortest form is the number and
    // 15 significant digits, as a double is shown, write it whole.
    const double value = toDouble();
    // 12345678901234567.89 fails the first test; 1234567890.123456 passes it but changes at 15
    // digits, so both stay exact. 0.1 passes both and becomes a double.
    const std::optional<ExactNumber> shortest = parse(QString::number(value, 'f', QLocale::FloatingPointShortest));
    if (shortest && shortest->compare(*this) == 0 && QString::number(value, 'g', 15).toDouble() == value)
        return value;
    return QVariant::fromValue(*this);
}

std::optional<ExactNumber> ExactNumber::of(const QVariant& value) {
    switch (value.metaType().id()) {
        case QMetaType::LongLong:
        case QMetaType::Int:
        case QMetaType::UInt:
            return integer(value.toLongLong());
        case QMetaType::QString:
            return parse(QStringView(value.toString()).trimmed());
        default:
            // The id of a custom type is assigned at run time, so it cannot be a case label.
            if (value.metaType() == QMetaType::fromType<ExactNumber>())
                return value.value<ExactNumber>();
            return std::nullopt;
    }
}

QString ExactNumber::digits() const {
    Int value = m_units < 0 ? -m_units : m_units;
    QString out;
    do {
        out.prepend(QChar(u'0' + int(value % 10)));
        value /= 10;
    } while (value != 0);
    // 5 units at scale 2 become "005", which leaves toText a digit before the point: "0.05".
    if (out.size() <= m_scale)
        out.prepend(QString(m_scale - out.size() + 1, u'0'));
    return out;
}

QString ExactNumber::toText() const {
    QString text = digits();
    if (m_scale > 0)
        text.insert(text.size() - m_scale, u'.');
    return m_units < 0 ? u'-' + text : text;
}

std::optional<qint64> ExactNumber::toInteger() const {
    // 500 units at scale 2 are the whole number 5; 501 are not whole and give nothing.
    if (m_scale != 0 && m_units % power(m_scale) != 0)
        return std::nullopt;
    const Int whole = m_units / power(m_scale);
    if (whole > std::numeric_limits<qint64>::max() || whole < std::numeric_limits<qint64>::min())
        return std::nullopt;
    return qint64(whole);
}

std::optional<Int> ExactNumber::unitsAt(int scale) const {
    if (scale <= m_scale)
        return m_units / power(m_scale - scale);  // only ever asked for more decimals
    Int result = 0;
    // The product can pass 128 bits before fits() could judge it, hence the checked
    // multiplication.
    if (__builtin_mul_overflow(m_units, power(scale - m_scale), &result) || !fits(result))
        return std::nullopt;
    return result;
}

std::optional<ExactNumber> ExactNumber::plus(const ExactNumber& other) const {
    // 1.5 + 0.25 becomes 150 + 25 at scale 2: 175 units, or 1.75.
    const int scale = qMax(m_scale, other.m_scale);
    const std::optional<Int> a = unitsAt(scale), b = other.unitsAt(scale);
    Int sum = 0;
    if (!a || !b || __builtin_add_overflow(*a, *b, &sum) || !fits(sum))
        return std::nullopt;
    return ExactNumber(sum, scale);
}

std::optional<ExactNumber> ExactNumber::minus(const ExactNumber& other) const { return plus(other.negated()); }

std::optional<ExactNumber> ExactNumber::times(const ExactNumber& other) const {
    Int product = 0;
    if (__builtin_mul_overflow(m_units, other.m_units, &product))
        return std::nullopt;
    // 1.25 * 0.5 is 125 * 5 = 625 units at scale 3. Scales of 10 and 10 make 20, so two digits are
    // rounded off.
    int scale = m_scale + other.m_scale;
    if (scale > kMaxScale) {
        product = dividedRounded(product, scale - kMaxScale);
        scale = kMaxScale;
    }
    if (!fits(product))
        return std::nullopt;
    return ExactNumber(product, scale);
}

ExactNumber ExactNumber::negated() const { return ExactNumber(-m_units, m_scale); }

std::optional<ExactNumber> ExactNumber::rounded(int decimals) const {
    decimals = qMax(0, decimals);
    // A number with fewer decimals comes back as it is, not padded with zeros. 2.345 to 2 places
    // drops one digit of 2345 and gives 235 at scale 2.
    if (decimals >= m_scale)
        return *this;
    return ExactNumber(dividedRounded(m_units, m_scale - decimals), decimals);
}

int ExactNumber::compare(const ExactNumber& other) const {
    const int scale = qMax(m_scale, other.m_scale);
    // 1 and 1.00 both become 100 units at scale 2 and compare equal.
    const std::optional<Int> a = unitsAt(scale), b = other.unitsAt(scale);
    if (a && b)
        return *a < *b ? -1 : *a > *b ? 1 : 0;
    // One side too large to scale: its integer part decides.
    const Int wholeA = m_units / power(m_scale), wholeB = other.m_units / power(other.m_scale);
    if (wholeA != wholeB)
        return wholeA < wholeB ? -1 : 1;
    return toDouble() < other.toDouble() ? -1 : toDouble() > other.toDouble() ? 1 : 0;
}
