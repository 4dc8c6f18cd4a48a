#pragma once

#include "Field.h"

#include <QByteArrayView>
#include <QVariant>

#include <vector>

// One column of a data set, its values held in the form of its kind: whole
// numbers and days as numbers, texts as UTF-8 one after another, anything
// else as variants. A value comes out as the QVariant its kind's form is.
// A value the column's form cannot hold exactly turns the column into
// variants, so what comes out is always what went in.
class DataColumn {
public:
    explicit DataColumn(FieldKind kind = FieldKind::Unknown);

    size_t size() const { return m_size; }
    void reserve(size_t rows);

    void appendNull();
    void appendInteger(qint64 value);
    void appendReal(double value);
    void appendUtf8(QByteArrayView text);
    // A date, or a date-time made of a day and a time in local time.
    void appendMoment(const QDate& day, const QTime& time);
    // A value already in the kind's form (ColumnKinds::normalise).
    void append(const QVariant& value);

    QVariant value(size_t row) const;
    bool isNull(size_t row) const { return row < m_nulls.size() && m_nulls[row]; }

private:
    enum class Form { Numbers, Reals, Texts, Days, Moments, Variants };
    void markNull(bool null);
    void toVariants();  // from here on every value as it came
    void appendVariant(const QVariant& value);

    Form m_form;
    size_t m_size = 0;
    std::vector<bool> m_nulls;      // up to the last null
    std::vector<qint64> m_numbers;  // whole numbers; days; moments as msecs from the Julian day 0
    std::vector<double> m_reals;
    std::vector<char> m_utf8;
    std::vector<size_t> m_textEnds;
    std::vector<QVariant> m_variants;
};
