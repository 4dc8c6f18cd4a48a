/*
 * Formats doubles and exactly kept numbers by Delphi-style format strings, and converts between
 * numbers and plain text with the locale's decimal separator. Both kinds of number become a
 * Decimal, a digit string with a point position, so rounding and placing of digits work on text
 * and share one path. That path splits the format into sections, picks one by sign and zero,
 * parses it into tokens, rounds the digits to its placeholders and then writes the tokens in
 * order. The sign travels apart from the magnitude until the text is written. Parsing text into a
 * double takes a separate, stricter route.
 */
#include "Regional.h"

#include "Errors.h"
#include "ExactNumber.h"

#include <cmath>
#include <vector>

namespace {

// A non-negative value as decimal digits: value = 0.digits * 10^pointPos.
struct Decimal {
    QString digits;    // no leading zeros; empty for zero
    int pointPos = 0;  // digits before the decimal point

    // Working from the 15-digit text lets halves behave as a person reads them: 2.675 is stored
    // slightly below that value, but becomes digits "2675" with pointPos 1 and so rounds to 2.68
    // at two decimals. The value must be finite and not negative, which formatFloat sees to.
    static Decimal of(double value) {
        Decimal d;
        if (value == 0)
            return d;
        // 15 significant digits, as the users' program rounded.
        const QString sci = QString::number(value, 'e', 14);
        const qsizetype e = sci.indexOf(u'e');
        // Scientific text has one digit before its point, while here the point stands before the
        // first digit, hence the exponent plus one: 0.05 is "5.00…e-02", giving digits "5" and
        // pointPos -1.
        d.digits = sci.left(e).remove(u'.');
        d.pointPos = sci.mid(e + 1).toInt() + 1;
        d.trim();
        return d;
    }

    // The digits of a number kept exactly, `scale` of them after the point.
    static Decimal ofDigits(const QString& digits, int scale) {
        Decimal d;
        d.digits = digits;
        d.pointPos = int(digits.size()) - scale;
        // Each leading zero dropped moves the point one place left, which keeps the value the
        // same: "0050" with scale 3 starts at pointPos 1 and ends as "5" with pointPos -1, that is
        // 0.05.
        while (!d.digits.isEmpty() && d.digits.front() == u'0') {
            d.digits.remove(0, 1);
            --d.pointPos;
        }
        d.trim();
        return d;
    }

    // Keeps `decimals` digits after the point, halves away from zero.
    void round(int decimals) {
        // The number of leading digits that survive. It equals 0 when the first digit lies just
        // after the last kept place; that digit can still round up, so 0.05 at one decimal becomes
        // 0.1. Below 0 the value is less than a tenth of the last kept unit and vanishes.
        const int keep = pointPos + decimals;
        if (keep >= digits.size())
            return;
        if (keep < 0) {
            digits.clear();
            return;
        }
        const bool up = digits[keep] >= u'5';
        digits.truncate(keep);
        if (up) {
            // Carries through the nines. When all kept digits were nines, or none were kept, a new
            // leading 1 moves the point: 9.99 at one decimal goes from "99" to "100" with pointPos
            // 2, which trim shortens to "1", still 10.
            int i = keep - 1;
            while (i >= 0 && digits[i] == u'9')
                digits[i--] = u'0';
            if (i >= 0)
                digits[i] = QChar(digits[i].unicode() + 1);
            else {
                digits.prepend(u'1');
                ++pointPos;
            }
        }
        trim();
    }

    void trim() {
        while (!digits.isEmpty() && digits.back() == u'0')
            digits.chop(1);
        if (digits.isEmpty())
            pointPos = 0;
    }

    bool isZero() const { return digits.isEmpty(); }

    // Empty for a value below 1, so that "#.##" writes 0.5 as ",5"; a required zero is added later
    // by formatSection. Trailing zeros that trim removed come back here: digits "12" with pointPos
    // 4 give "1200".
    QString integerDigits() const {
        if (pointPos <= 0)
            return {};
        return digits.left(pointPos) + QString(qMax(0, pointPos - int(digits.size())), u'0');
    }

    QString fractionDigits() const {
        if (pointPos >= digits.size())
            return {};
        if (pointPos >= 0)
            return digits.mid(pointPos);
        // Zeros between the point and the first digit are not stored: digits "5" with pointPos -1
        // give "05".
        return QString(-pointPos, u'0') + digits;
    }
};

struct Token {
    enum Kind { Literal, IntDigit, DecimalPoint, FracDigit, Exponent } kind;
    QChar placeholder;  // '0' or '#'
    QString text;       // literal text; exponent sign for Exponent
    int exponentDigits = 0;
};

// One parsed section. The counts are gathered in advance because rounding and zero padding must be
// finished before the first token is written.
struct Section {
    std::vector<Token> tokens;
    bool thousands = false;
    int intPlaceholders = 0;
    int minIntDigits = 0;
    int fracPlaceholders = 0;
    int minFracDigits = 0;
    bool scientific = false;
};

// Cuts only at semicolons outside quotes. The quotes stay in the text, since parseSection needs
// them to recognise literals. The list has at least one entry, even for an empty format, so the
// caller may take the first without checking.
QStringList splitSections(const QString& format) {
    QStringList sections;
    QString current;
    QChar quote;
    for (const QChar c : format) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u';') {
            sections << current;
            current.clear();
            continue;
        }
        current += c;
    }
    sections << current;
    return sections;
}

Section parseSection(const QString& format) {
    Section s;
    bool afterPoint = false;
    int firstIntZero = -1;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (c == u'"' || c == u'\'') {
            const qsizetype close = format.indexOf(c, i + 1);
            // A quote that is not closed takes the rest of the section as literal text.
            const qsizetype end = close < 0 ? format.size() : close;
            s.tokens.push_back({Token::Literal, {}, format.mid(i + 1, end - i - 1)});
            i = end;
        } else if (c == u'0' || c == u'#') {
            if (afterPoint) {
                s.tokens.push_back({Token::FracDigit, c, {}});
                ++s.fracPlaceholders;
                // The last '0' sets the minimum, and any '#' before it then counts as required
                // too: "0.0#0" needs three decimals.
                if (c == u'0')
                    s.minFracDigits = s.fracPlaceholders;
            } else {
                s.tokens.push_back({Token::IntDigit, c, {}});
                if (c == u'0' && firstIntZero < 0)
                    firstIntZero = s.intPlaceholders;
                ++s.intPlaceholders;
            }
        } else if (c == u'.') {
            if (!afterPoint) {
                afterPoint = true;
                s.tokens.push_back({Token::DecimalPoint, {}, {}});
            }
        } else if (c == u',') {
            // A comma anywhere among the placeholders turns grouping on for the whole number; its
            // position does not matter.
            s.thousands = true;
        } else if ((c == u'E' || c == u'e') && i + 1 < format.size() &&
                   (format[i + 1] == u'+' || format[i + 1] == u'-')) {
            Token t{Token::Exponent, {}, QString(c) + format[i + 1]};
            i += 2;
            while (i < format.size() && format[i] == u'0') {
                ++t.exponentDigits;
                ++i;
            }
            --i;
            s.tokens.push_back(t);
            s.scientific = true;
            break;  // digits after the exponent belong to it
        } else {
            s.tokens.push_back({Token::Literal, {}, QString(c)});
        }
    }
    if (s.intPlaceholders == 0) {
        // Integer digits still have to go somewhere: before the point, or at the end.
        auto at =
            std::find_if(s.tokens.begin(), s.tokens.end(), [](const Token& t) { return t.kind != Token::Literal; });
        // The added '#' requires no digit, so a section of plain text used for zero shows just
        // that text, while ".00" still writes 12.5 as "12,50".
        s.tokens.insert(at, {Token::IntDigit, u'#', {}});
        s.intPlaceholders = 1;
    }
    // Everything from the first '0' to the last integer placeholder is required: "#,##0" needs one
    // digit, "0###" needs four.
    s.minIntDigits = firstIntZero < 0 ? 0 : s.intPlaceholders - firstIntZero;
    return s;
}

// Writes the tokens in order with digits already rounded and padded. Integer digits are matched to
// placeholders from the right, so literals between placeholders keep their place: 1234567 in
// "000-000" gives "1234-567".
QString render(const Section& s, const Regional& r, const QString& intDigits, const QString& fracDigits,
               const QString& exponent, bool negative) {
    QString out;
    if (negative)
        out += u'-';
    const int length = int(intDigits.size());
    int placeholder = 0;
    int fracIndex = 0;
    auto emitDigit = [&](int index) {
        out += intDigits[index];
        const int fromRight = length - 1 - index;
        // Grouping counts the integer digits still to come, not the placeholders, so it also holds
        // for digits beyond them: 1234567 in "#,##0" gives "1.234.567".
        if (s.thousands && fromRight > 0 && fromRight % 3 == 0)
            out += r.thousandSeparator;
    };
    for (const Token& t : s.tokens) {
        switch (t.kind) {
            case Token::Literal:
                out += t.text;
                break;
            case Token::IntDigit: {
                const int fromRight = s.intPlaceholders - 1 - placeholder;
                const int index = length - 1 - fromRight;
                // The first placeholder also takes the digits for which the format has no room, so
                // a large number is not cut. A negative index means that the number has fewer
                // digits than placeholders, and nothing is written.
                if (placeholder == 0)
                    for (int i = 0; i < index; ++i)
                        emitDigit(i);
                if (index >= 0)
                    emitDigit(index);
                ++placeholder;
                break;
            }
            case Token::DecimalPoint:
                // The separator depends on the digits left after rounding: 5 in "0.##" is "5",
                // without a trailing comma.
                if (!fracDigits.isEmpty())
                    out += r.decimalSeparator;
                break;
            case Token::FracDigit:
                if (fracIndex < fracDigits.size())
                    out += fracDigits[fracIndex];
                ++fracIndex;
                break;
            case Token::Exponent:
                out += exponent;
                break;
        }
    }
    return out;
}

// The minus is decided after rounding, so -0.004 in "0.00" gives "0,00" and not "-0,00".
QString formatSection(const Section& s, const Regional& r, const Decimal& magnitude, bool negative) {
    if (!s.scientific) {
        Decimal d = magnitude;
        d.round(s.fracPlaceholders);
        QString intDigits = d.integerDigits();
        if (intDigits.size() < s.minIntDigits)
            intDigits = QString(s.minIntDigits - intDigits.size(), u'0') + intDigits;
        QString fracDigits = d.fractionDigits().left(s.fracPlaceholders);
        fracDigits = fracDigits.leftJustified(s.minFracDigits, u'0');
        return render(s, r, intDigits, fracDigits, {}, negative && !d.isZero());
    }
    const int intCount = qMax(1, s.intPlaceholders);
    Decimal d = magnitude;
    // Shifts the point so that the mantissa has as many integer digits as the section has integer
    // placeholders: 12345 in "0.00E+00" has pointPos 5, so the exponent is 4 and the result
    // "1,23E+04".
    int exponent = d.isZero() ? 0 : d.pointPos - intCount;
    d.pointPos = d.isZero() ? 0 : intCount;
    d.round(s.fracPlaceholders);
    // For example 9.996 in "0.00E+00" rounds to 10.00; putting the point back and raising the
    // exponent gives "1,00E+01".
    if (d.pointPos > intCount) {  // rounding carried into a new digit
        d.pointPos = intCount;
        ++exponent;
    }
    QString intDigits = d.integerDigits();
    if (intDigits.isEmpty())
        intDigits = QStringLiteral("0");
    QString fracDigits = d.fractionDigits().left(s.fracPlaceholders).leftJustified(s.minFracDigits, u'0');
    // The search cannot fail: parseSection sets `scientific` only together with adding an Exponent
    // token.
    const Token& e =
        *std::find_if(s.tokens.begin(), s.tokens.end(), [](const Token& t) { return t.kind == Token::Exponent; });
    QString exp = QString(e.text[0]);
    if (exponent < 0)
        exp += u'-';
    else if (e.text[1] == u'+')
        exp += u'+';
    exp += QString::number(std::abs(exponent)).rightJustified(e.exponentDigits, u'0');
    return render(s, r, intDigits, fracDigits, exp, negative && !d.isZero());
}

// A format's sections (positive; negative; zero) applied to a magnitude and its sign.
QString formatMagnitude(const Regional& r, const QString& format, const Decimal& magnitude, bool negative) {
    const QStringList sections = splitSections(format);
    const Section first = parseSection(sections[0]);
    // The negative section gets no automatic minus and must show the sign itself: -5 in
    // "0.00;(0.00)" gives "(5,00)". When that section is empty, the first one is used, with a
    // minus.
    if (negative && sections.size() >= 2 && !sections[1].isEmpty())
        return formatSection(parseSection(sections[1]), r, magnitude, false);
    if (sections.size() >= 3 && !sections[2].isEmpty()) {
        Decimal d = magnitude;
        // Zero is judged after rounding to the first section's decimals, so 0.004 in "0.00;;-"
        // uses the third section and gives "-".
        d.round(first.fracPlaceholders);
        if (d.isZero())
            return formatSection(parseSection(sections[2]), r, Decimal(), false);
    }
    return formatSection(first, r, magnitude, negative);
}

}  // namespace

QString Regional::formatFloat(const QString& format, double value) const {
    // Infinity and NaN have no digits to lay out, so they skip the format and come out as
    // floatToStr's words.
    if (format.isEmpty() || !std::isfinite(value))
        return floatToStr(value);
    return formatMagnitude(*this, format, Decimal::of(std::abs(value)), value < 0);
}

QString Regional::formatExact(const QString& format, const ExactNumber& value) const {
    if (format.isEmpty())
        return exactToStr(value);
    return formatMagnitude(*this, format, Decimal::ofDigits(value.digits(), value.scale()), value.isNegative());
}

QString Regional::exactToStr(const ExactNumber& value) const {
    QString text = value.toText();
    // Zeros are removed only when there is a point, since those of a whole number such as 100
    // count. "-0.00" shrinks to "-0", which the check below turns into "0".
    if (text.contains(u'.')) {  // as floatToStr writes it: no trailing zeros
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(u'.'))
            text.chop(1);
    }
    if (text == QStringLiteral("-0"))
        text = QStringLiteral("0");
    text.replace(u'.', decimalSeparator);
    return text;
}

QString Regional::floatToStr(double value) const {
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    QString text = QString::number(value, 'g', 15);
    const qsizetype e = text.indexOf(u'e');
    if (e >= 0) {
        // Delphi writes 1E20 and 1,5E-7: no '+', no leading exponent zeros.
        QString mantissa = text.left(e);
        const int exponent = text.mid(e + 1).toInt();
        text = mantissa + u'E' + QString::number(exponent);
    }
    text.replace(u'.', decimalSeparator);
    return text;
}

bool Regional::tryStrToFloat(const QString& text, double* result) const {
    QString t = text.trimmed();
    // With a decimal comma, a point is refused rather than guessed to be a decimal or thousands
    // mark: "1.234" fails, while "1,5" gives 1.5. On failure `*result` keeps its earlier value.
    if (t.contains(u'.') && decimalSeparator != u'.')
        return false;
    t.replace(decimalSeparator, u'.');
    bool ok = false;
    const double value = t.toDouble(&ok);
    if (ok)
        *result = value;
    return ok;
}

double Regional::strToFloat(const QString& text) const {
    double value = 0;
    if (!tryStrToFloat(text, &value))
        throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
    return value;
}
