#pragma once

#include <QMetaType>
#include <QString>
#include <QStringView>
#include <QVariant>

#include <optional>

// A decimal number kept exactly: a count of units of 10^-scale in 128 bits,
// up to 38 digits. Sums, differences and comparisons are exact; a product
// keeps at most kMaxScale decimals, rounded half away from zero; what would
// not fit gives nothing, and the caller goes on in double.
class ExactNumber {
public:
    static constexpr int kMaxScale = 18;

    ExactNumber() = default;  // 0
    static ExactNumber integer(qint64 value);
    // A plain decimal text: an optional sign, digits, an optional point and
    // digits ("-12345678901234567.89"); nothing for anything else.
    static std::optional<ExactNumber> parse(QStringView text);
    static std::optional<ExactNumber> parse(QByteArrayView text);

    double toDouble() const;
    // "-12345678901234567.89": the digits as kept, the point before the last `scale`.
    QString toText() const;
    // The digits without sign or point, and how many of them come after the point.
    QString digits() const;
    int scale() const { return m_scale; }
    bool isNegative() const { return m_units < 0; }
    bool isZero() const { return m_units == 0; }
    // A whole number that fits 64 bits.
    std::optional<qint64> toInteger() const;

    std::optional<ExactNumber> plus(const ExactNumber& other) const;
    std::optional<ExactNumber> minus(const ExactNumber& other) const;
    std::optional<ExactNumber> times(const ExactNumber& other) const;
    ExactNumber negated() const;
    // Rounded to `decimals` places (at least 0), half away from zero.
    std::optional<ExactNumber> rounded(int decimals) const;
    // -1, 0 or 1, whatever the scales.
    int compare(const ExactNumber& other) const;
    bool operator==(const ExactNumber& other) const { return compare(other) == 0; }

    // A value read as a double where the double keeps every digit, else the
    // number itself (a decimal's cents beyond 15 digits, an integer beyond 64 bits).
    QVariant asVariant() const;
    // The number a variant holds: one kept exactly, or a double or integer's.
    static std::optional<ExactNumber> of(const QVariant& value);

private:
    ExactNumber(__int128 units, int scale) : m_units(units), m_scale(scale) {}
    // The same value with `scale` decimals; nothing when it does not fit.
    std::optional<__int128> unitsAt(int scale) const;

    __int128 m_units = 0;
    int m_scale = 0;
};

Q_DECLARE_METATYPE(ExactNumber)
