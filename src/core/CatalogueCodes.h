#pragma once

#include <QString>
#include <QStringList>

// The stored codes of the report catalogue (kategorije, porocila, porocila_par).
namespace CatalogueCodes {

// Ids below this mark standard definitions; customer ids start one above it.
constexpr qint64 FirstCustomId = 10000001;
constexpr qint64 CustomRangeStart = 10000000;

// tip_par: what a parameter row fills.
inline const QString SelectionColumn = QStringLiteral("S");
inline const QString ReportParameter = QStringLiteral("P");
inline const QString SqlParameter = QStringLiteral("F");

// preveri: the comparison, the leading digit of its editor text.
enum Comparison {
    Equal = 0,
    Greater = 1,
    GreaterOrEqual = 2,
    Less = 3,
    LessOrEqual = 4,
    Between = 5,
    InList = 6,
    NotEqual = 7
};
const QStringList& ComparisonTexts();  // "0 = Enako" ... "7 <> Različno od"

// tip_podatka: the data type, by editor position.
inline const QString DateType = QStringLiteral("D");
inline const QString TextType = QStringLiteral("S");
inline const QString NumberType = QStringLiteral("N");
inline const QString AccountType = QStringLiteral("K");
inline const QString PartnerType = QStringLiteral("T");
const QStringList& DataTypeTexts();  // "Datum", "Črke", "Številka", "Konto", "Kupec/Dobavitelj"
// The code stored for an editor position; "S" for any unknown position.
QString DataTypeCode(int position);
int DataTypePosition(const QString& code);  // -1 for an unknown code

}  // namespace CatalogueCodes

// New ids of the catalogue tables: the largest id of the range plus 1.
qint64 NextCategoryId();
qint64 NextCustomReportId();
qint64 NextCustomParamId();
qint64 NextStandardReportId();
qint64 NextStandardParamId();
