#pragma once

#include <QChar>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTime>

class ExactNumber;

// Regional settings and the Delphi-compatible formatting and parsing that the
// whole program uses: FormatFloat, FormatDateTime, StrToDate, StrToDateTime.
// Slovenian by default, as the users' Windows was; the environment variable
// CRPRINT_LOCALE names another locale (for example "en_US").
class Regional {
public:
    QChar decimalSeparator = u',';
    QChar thousandSeparator = u'.';
    QChar dateSeparator = u'.';
    QChar timeSeparator = u':';
    QString shortDateFormat = QStringLiteral("dd.mm.yyyy");
    QString longDateFormat = QStringLiteral("d. mmmm yyyy");
    QString shortTimeFormat = QStringLiteral("h:nn");
    QString longTimeFormat = QStringLiteral("h:nn:ss");
    QString timeAmString = QStringLiteral("dop.");
    QString timePmString = QStringLiteral("pop.");
    QStringList shortMonthNames;  // January first
    QStringList longMonthNames;
    QStringList shortDayNames;  // Sunday first, as Delphi counts
    QStringList longDayNames;
    int twoDigitYearCenturyWindow = 50;
    QString localeName = QStringLiteral("sl_SI");  // whose alphabetical order texts follow

    static Regional slovenian();
    static Regional fromLocaleName(const QString& name);
    // The settings of this process: CRPRINT_LOCALE when set, else Slovenian.
    static const Regional& system();

    // Delphi FormatFloat: sections "positive;negative;zero", 0 # . , E+ E-,
    // quoted literals. '%' is a literal, as in Delphi. Halves round away from
    // zero on the value's 15 significant digits.
    QString formatFloat(const QString& format, double value) const;
    // Delphi FloatToStr: up to 15 significant digits, the decimal separator.
    QString floatToStr(double value) const;
    // The same for a number kept exactly: every digit it has, rounded only
    // where the format says so.
    QString formatExact(const QString& format, const ExactNumber& value) const;
    QString exactToStr(const ExactNumber& value) const;
    double strToFloat(const QString& text) const;  // throws EConvertError
    bool tryStrToFloat(const QString& text, double* result) const;

    // Delphi FormatDateTime; an invalid date-time gives empty text.
    QString formatDateTime(const QString& format, const QDateTime& value) const;
    QString formatDateTime(const QString& format, const QDate& value) const;
    QString dateToStr(const QDate& value) const;
    QString dateTimeToStr(const QDateTime& value) const;  // time left out at midnight

    // Delphi StrToDate / StrToDateTime in the short date format; two-digit
    // years use the century window. Throw EConvertError for anything else.
    QDate strToDate(const QString& text) const;
    QDateTime strToDateTime(const QString& text) const;
    QTime strToTime(const QString& text) const;
    bool tryStrToDate(const QString& text, QDate* result) const;
    bool tryStrToDateTime(const QString& text, QDateTime* result) const;

    // The alphabetical order of the locale (Slovenian: c < č < d, s < š < t,
    // z < ž); texts that order alike but differ still compare unequal.
    int compareText(const QString& a, const QString& b) const;

private:
    enum class DateOrder { DMY, MDY, YMD };
    DateOrder dateOrder() const;
    bool scanDate(const QString& text, qsizetype& pos, QDate* result) const;
    bool scanTime(const QString& text, qsizetype& pos, QTime* result) const;
    int expandYear(int year, int digits) const;
};
