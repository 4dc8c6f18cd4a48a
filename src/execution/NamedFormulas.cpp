// The report's named formulas that the running system fills: the company,
// the chosen values, the user, rates, period dates, the unit's fields and
// the long texts of table PDB.
#include "PrintReport.h"

#include "FormulaText.h"
#include "SharedFormulas.h"

#include "core/Data.h"
#include "core/Lookups.h"
#include "core/SqlText.h"
#include "platform/Regional.h"
#include "uikit/ACComboBox.h"

#include <QRegularExpression>

namespace {

QString inText(const QString& text) { return FormulaText::inQuotes(text); }

QString formulaDate(const QDate& date, bool padded) { return FormulaText::date(date, padded); }

QString dateSql(const QDate& date) { return D->dialect().dateLiteral(date); }

constexpr int kPdbPiece = 200;  // the parameter window's pieces of PDB texts

}  // namespace

QString TFPrintReport::CrystalString(const QString& text) { return FormulaText::quotedWithBreaks(text); }

// Joins the lines into one formula expression: A and B become 'A'+Chr(13)+'B'. Quotes inside a
// line are not treated here, so callers pass lines that inText() has prepared. No lines give an
// empty text, not an empty literal.
QString TFPrintReport::QuotedLines(const QStringList& lines) {
    if (lines.isEmpty())
        return {};
    return u'\'' + lines.join(QStringLiteral("'+Chr(13)+'")) + u'\'';
}

// The query stays open in m_pdb because the F_PDB_ formulas read their columns from it later in
// the run. RetrieveFormulas() can ignore the result, as its column reader checks for an empty
// query itself.
bool TFPrintReport::LoadPdb() {
    m_pdb = std::make_unique<TLangQuery>(D->DB);
    m_pdb->FromClause = QStringLiteral("PDB");
    m_pdb->AddCondition(QString(), QStringLiteral("sforg"), u'I', unit());
    m_pdb->Open();
    return !m_pdb->IsEmpty();
}

// Turns the formula literal back into plain text: the outer quotes go and doubled ones become
// single, so 'O''Neil' gives O'Neil.
QString TFPrintReport::GetOrgField(const QString& column) {
    const QString quoted = SharedFormulas::OrgField(column, unit());
    return quoted.mid(1, quoted.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'"));
}

bool TFPrintReport::eurooDate(const QString& mark) { return SharedFormulas::EuroDateReached(GetDatumTecaj(), mark); }

bool TFPrintReport::GetFeuroobdBool() { return eurooDate(QStringLiteral("ES")); }
bool TFPrintReport::GetFeuroobdBoolEe() { return eurooDate(QStringLiteral("EE")); }
// True only while the ES mark is reached and the EE mark is not. Both are judged against the same
// GetDatumTecaj().
bool TFPrintReport::GetFeuroobdBoolEs() { return GetFeuroobdBool() && !GetFeuroobdBoolEe(); }

// The date that rates and periods are looked up for: the report date, or today when its text
// cannot be read in the system's format.
QDate TFPrintReport::GetDatumTecaj() {
    QDate date;
    return Regional::system().tryStrToDate(reportDate(), &date) ? date : QDate::currentDate();
}

// The latest OBD day on or before the rate date. With no such day the result is 1 January 1990, so
// the formula still gets a valid date.
QDate TFPrintReport::GetDanObd() {
    const QDateTime last = LookupMaxDate(QStringLiteral("OBD"), QStringLiteral("DAN"),
                                         QStringLiteral("DAN <= ") + dateSql(GetDatumTecaj()));
    return last.isValid() ? last.date() : QDate(1990, 1, 1);
}

QDate TFPrintReport::GetLastVlnDate() {
    return LookupMaxDate(QStringLiteral("VLN"), QStringLiteral("DAN"),
                         QStringLiteral("DAN <= ") + dateSql(GetDatumTecaj()))
        .date();
}

// Tests the member and not reportDate(), which would fill it. Without a report date the given day
// is returned and no query runs; otherwise it is the first TCN day on or after it.
QDate TFPrintReport::GetFirstTcnDate(const QDate& date) {
    if (ReportDate.isEmpty())
        return date;
    return LookupMinDate(QStringLiteral("TCN"), QStringLiteral("DAN"), QStringLiteral("DAN >= ") + dateSql(date))
        .date();
}

// The counterpart of GetFirstTcnDate(), searching backwards: the last TCN day on or before the
// given one.
QDate TFPrintReport::GetLastTcnDate(const QDate& date) {
    if (ReportDate.isEmpty())
        return date;
    return LookupMaxDate(QStringLiteral("TCN"), QStringLiteral("DAN"), QStringLiteral("DAN <= ") + dateSql(date))
        .date();
}

// Takes the code after "TECAJ_", finds its currency number in VLT and then the newest VLN row up
// to the rate date. A name with another prefix, an unknown code or a currency without such a row
// gives 0.
double TFPrintReport::GetTecaj(const QString& name) {
    if (!name.startsWith(QStringLiteral("TECAJ_"), Qt::CaseInsensitive))
        return 0;
    const QString code = name.mid(6).toUpper();
    const QString currency =
        LookupValue(QStringLiteral("VLT"), QStringLiteral("SFVLT"), QStringLiteral("KRT=") + SqlString(code));
    if (currency.isEmpty())
        return 0;
    // Newest first and cut to one row, so the result is the rate in force on the rate date even
    // when that day has no row of its own.
    const DataSet rows = D->DB.select(QStringLiteral("SELECT * FROM VLN WHERE DAN <= ") + dateSql(GetDatumTecaj()) +
                                      QStringLiteral(" AND SFVLN='0' AND SFVLT=") + SqlString(currency) +
                                      QStringLiteral(" ORDER BY DAN DESC") + D->dialect().firstRowOnly());
    if (rows.isEmpty())
        return 0;
    const double price = rows.fieldAt(0, rows.indexOf(QStringLiteral("TCJ"))).asFloat();
    const double units = rows.fieldAt(0, rows.indexOf(QStringLiteral("STV"))).asFloat();
    // The price may be quoted for several units: TCJ 120 with STV 100 gives 1.2. With STV 0 the
    // price is taken as it is, which avoids a division by zero.
    return units != 0 ? price / units : price;
}

QString TFPrintReport::GetDmcSfVp() { return SharedFormulas::DmcSfVp(GetFeuroobdBool()); }

// Goes through the report's formulas once and replaces the text of those whose name it knows, in
// any letter case; the others keep the text stored in the report. LoadPdb() has to come first,
// since the F_PDB_ branch reads the row it opens.
void TFPrintReport::RetrieveFormulas() {
    LoadPdb();
    CR.SelectSubreport(0);
    // The changeover question is asked by several formulas: its answer is read once a run.
    std::optional<bool> euroDate;
    // Asked lazily, so a report without such formulas does not look the changeover up at all.
    const auto euro = [this, &euroDate] {
        if (!euroDate)
            euroDate = GetFeuroobdBool();
        return *euroDate;
    };
    // The reference matters: set() writes into the report's own formula, and a copy would lose the
    // change.
    for (TCrpe::FormulaItem& formula : CR.Formulas()) {
        const QString name = formula.Name.toUpper();
        const auto set = [&formula](const QString& text) { formula.Formula = QStringList{text}; };
        if (name == QStringLiteral("PODJETJE")) {
            // Filled only when empty, so a second run of the same report reuses the lines;
            // PrepareReport() clears them for the next report.
            if (CompanyLines.isEmpty()) {
                const QString company = QStringLiteral("SFOSB=2");
                for (const char* column : {"NZV", "NSL"}) {
                    try {
                        const QString line = LookupValue(QStringLiteral("OSB"), QString::fromLatin1(column), company);
                        if (!line.isEmpty())
                            CompanyLines << inText(line);
                    } catch (const EKymError&) {
                        // a line that cannot be read is left out
                    }
                }
                // Postal code and town share one line. When both are empty only the joining blank
                // is left, and the line is not added.
                const QString place = LookupValue(QStringLiteral("OSB"), QStringLiteral("PST"), company).trimmed() +
                                      u' ' + LookupValue(QStringLiteral("OSB"), QStringLiteral("MST"), company);
                if (!place.trimmed().isEmpty())
                    CompanyLines << inText(place);
            }
            set(QuotedLines(CompanyLines));
        } else if (name == QStringLiteral("FBANKA")) {
            set(u'\'' + inText(LookupValue(QStringLiteral("OSB"), QStringLiteral("NZV"), QStringLiteral("SFOSB=2"))) +
                u'\'');
        } else if (name == QStringLiteral("FILTER")) {
            set(QuotedLines(FilterLines));
        } else if (name == QStringLiteral("F_EUROOBD")) {
            set(euro() ? QStringLiteral("True") : QStringLiteral("False"));
        } else if (name == QStringLiteral("F_EUROOBD_ES")) {
            set(euro() && !GetFeuroobdBoolEe() ? QStringLiteral("True") : QStringLiteral("False"));
        } else if (name == QStringLiteral("F_EUROOBD_EE")) {
            set(GetFeuroobdBoolEe() ? QStringLiteral("True") : QStringLiteral("False"));
        } else if (name == QStringLiteral("F_IDOBD")) {
            set(QString::number(GetIdObd()));
        } else if (name == QStringLiteral("F_DANOBD")) {
            set(formulaDate(GetDanObd(), true));
        } else if (name == QStringLiteral("F_DANVLN")) {
            set(formulaDate(GetLastVlnDate(), true));
        } else if (name == QStringLiteral("F_DANTCN")) {
            set(formulaDate(GetLastTcnDate(GetDatumTecaj()), true));
        } else if (name == QStringLiteral("F_VLT")) {
            set(euro() ? QStringLiteral("'EUR'") : QStringLiteral("'SIT'"));
        } else if (name.startsWith(QStringLiteral("F_TECAJ_"))) {
            // The new text is derived from the one the formula already has, so before the
            // changeover it simply stays.
            if (euro())
                set(SharedFormulas::InvertedRate(formula.Formula.join(u'\n')));
        } else if (name == QStringLiteral("FUPORABNIK") || name == QStringLiteral("UPORABNIK")) {
            set(SharedFormulas::UserFormula(name));
        } else if (name.startsWith(QStringLiteral("TECAJ_"))) {
            set(QString::number(GetTecaj(name), 'f', 4));
        } else if (name == QStringLiteral("TCN_DATE_BEGIN_MONTH")) {
            if (!ReportDate.isEmpty()) {
                // For a report date of 17 May the search starts at 1 May and gives the first TCN
                // day from there on.
                const QDate d = GetDatumTecaj();
                set(formulaDate(GetFirstTcnDate(QDate(d.year(), d.month(), 1)), false));
            }
        } else if (name == QStringLiteral("TCN_DATE_END_MONTH")) {
            if (!ReportDate.isEmpty())
                set(formulaDate(GetLastTcnDate(GetDatumTecaj()), false));
        } else if (name == QStringLiteral("TCN_DATE_END_LAST_YEAR")) {
            // The day before 1 January of the report's year: a date in 2024 gives 31 December
            // 2023, then the last TCN day up to it.
            if (!ReportDate.isEmpty())
                set(formulaDate(GetLastTcnDate(QDate(GetDatumTecaj().year(), 1, 1).addDays(-1)), false));
        } else if (name.startsWith(QStringLiteral("F_ORG_"))) {
            set(SharedFormulas::OrgField(formula.Name.mid(6), unit()));
        } else if (name.startsWith(QStringLiteral("F_PDB_"))) {
            set(SharedFormulas::PdbPiece(formula.Name, kPdbPiece, [this](const QString& column) {
                return m_pdb && !m_pdb->IsEmpty() ? m_pdb->FieldByName(column).asString() : QString();
            }));
        }
    }
}
