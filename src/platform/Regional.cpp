/*
 * Fills the regional settings, from fixed Slovenian names or from a Qt locale turned into Delphi's
 * conventions, and compares texts in the locale's order. fromLocaleName() chooses between the two
 * sources, and system() keeps one result for the whole process. The date code reads these fields
 * directly, so patterns must use Delphi's letters and the name lists must keep their order.
 */
#include "Regional.h"

#include <QCollator>
#include <QLocale>

#include <optional>

namespace {

// Qt's date pattern in Delphi's letters; a textual month falls back to ISO order.
QString delphiDatePattern(QString qtPattern, QChar* separator) {
    // scanDate() reads numbers only, so a date with a month name could not be read back.
    if (qtPattern.contains(QStringLiteral("MMM")))
        qtPattern = QStringLiteral("yyyy-MM-dd");
    QString pattern;
    // Spaces and other letters are dropped: "d. M. yyyy" becomes "d.m.yyyy", with '.' as the
    // separator, the first one met.
    for (const QChar c : qtPattern) {
        if (c == u'M')
            pattern += u'm';
        else if (c == u'd' || c == u'y')
            pattern += c;
        else if (!c.isSpace() && !c.isLetter()) {
            if (separator->isNull())
                *separator = c;
            pattern += c;
        }
    }
    // The check is needed because "yyyy" itself contains "yy" twice and would grow to eight
    // letters.
    if (!pattern.contains(QStringLiteral("yyyy")))
        pattern.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
    return pattern;
}

}  // namespace

Regional Regional::slovenian() {
    // Only the names are set here; separators, formats and the locale name keep the defaults of
    // the class.
    Regional r;
    r.longMonthNames = {QStringLiteral("januar"),  QStringLiteral("februar"),  QStringLiteral("marec"),
                        QStringLiteral("april"),   QStringLiteral("maj"),      QStringLiteral("junij"),
                        QStringLiteral("julij"),   QStringLiteral("avgust"),   QStringLiteral("september"),
                        QStringLiteral("oktober"), QStringLiteral("november"), QStringLiteral("december")};
    r.shortMonthNames = {QStringLiteral("jan"), QStringLiteral("feb"), QStringLiteral("mar"), QStringLiteral("apr"),
                         QStringLiteral("maj"), QStringLiteral("jun"), QStringLiteral("jul"), QStringLiteral("avg"),
                         QStringLiteral("sep"), QStringLiteral("okt"), QStringLiteral("nov"), QStringLiteral("dec")};
    r.longDayNames = {QStringLiteral("nedelja"), QStringLiteral("ponedeljek"), QStringLiteral("torek"),
                      QStringLiteral("sreda"),   QStringLiteral("četrtek"),    QStringLiteral("petek"),
                      QStringLiteral("sobota")};
    r.shortDayNames = {QStringLiteral("ned"), QStringLiteral("pon"), QStringLiteral("tor"), QStringLiteral("sre"),
                       QStringLiteral("čet"), QStringLiteral("pet"), QStringLiteral("sob")};
    return r;
}

Regional Regional::fromLocaleName(const QString& name) {
    if (name.isEmpty() || name.startsWith(QStringLiteral("sl"), Qt::CaseInsensitive))
        return slovenian();
    const QLocale locale(name == QStringLiteral("C") || name == QStringLiteral("POSIX") ? QStringLiteral("en_US")
                                                                                        : name);
    Regional r;
    r.localeName = locale.name();
    r.decimalSeparator = locale.decimalPoint().front();
    r.thousandSeparator = locale.groupSeparator().isEmpty() ? QChar(u' ') : locale.groupSeparator().front();
    QChar separator;
    r.shortDateFormat = delphiDatePattern(locale.dateFormat(QLocale::ShortFormat), &separator);
    r.dateSeparator = separator.isNull() ? QChar(u'/') : separator;
    r.longDateFormat = r.shortDateFormat;
    const QString time = locale.timeFormat(QLocale::ShortFormat);
    // Qt marks a 12-hour clock with an A in the pattern, as in "h:mm AP".
    const bool twelveHours = time.contains(u'a', Qt::CaseInsensitive);
    r.shortTimeFormat = twelveHours ? QStringLiteral("h:nn ampm") : QStringLiteral("h:nn");
    r.longTimeFormat = twelveHours ? QStringLiteral("h:nn:ss ampm") : QStringLiteral("h:nn:ss");
    r.timeAmString = locale.amText();
    r.timePmString = locale.pmText();
    for (int m = 1; m <= 12; ++m) {
        r.longMonthNames << locale.monthName(m, QLocale::LongFormat);
        r.shortMonthNames << locale.monthName(m, QLocale::ShortFormat);
    }
    // Qt counts Monday as 1 and Sunday as 7. Starting at 7 puts Sunday at index 0, where
    // formatDateTime() looks for it with dayOfWeek() % 7.
    for (int d : {7, 1, 2, 3, 4, 5, 6}) {
        r.longDayNames << locale.dayName(d, QLocale::LongFormat);
        r.shortDayNames << locale.dayName(d, QLocale::ShortFormat);
    }
    return r;
}

int Regional::compareText(const QString& a, const QString& b) const {
    // One collator a thread, made again only when another locale asks.
    thread_local QString collatorLocale;
    thread_local std::optional<QCollator> collator;
    if (!collator || collatorLocale != localeName) {
        collator.emplace(QLocale(localeName));
        collatorLocale = localeName;
    }
    const int order = collator->compare(a, b);
    // Texts the collator ranks alike are ordered by their character codes, so 0 is left for
    // identical texts.
    return order != 0 ? order : a.compare(b);
}

const Regional& Regional::system() {
    // Built on the first call, once even when threads race for it; a later change of the variable
    // has no effect.
    static const Regional settings = fromLocaleName(qEnvironmentVariable("CRPRINT_LOCALE"));
    return settings;
}
