/*
 * Keeps the choice lists of the report-definition editor in step with the codes stored in the
 * catalogue, and hands out new ids for its tables. A list entry is tied to its code by position
 * alone, so the texts and codes have to change together. New ids come from a named counter, which
 * is given a starting point computed from the table's highest id in the standard or customer
 * range.
 */
#include "CatalogueCodes.h"

#include "NamedCounters.h"

#include "Lookups.h"

namespace CatalogueCodes {

// The index of an entry equals its Comparison value: index 5 is "5 =<>= Med", Between.
const QStringList& ComparisonTexts() {
    static const QStringList texts = {
        QStringLiteral("0 = Enako"),
        QStringLiteral("1 > Večje"),
        QStringLiteral("2 >= Večje ali enako"),
        QStringLiteral("3 < Manjše"),
        QStringLiteral("4 <= Manjše ali enako"),
        QStringLiteral("5 =<>= Med"),
        QStringLiteral("6 V Nizu"),
        QStringLiteral("7 <> Različno od"),
    };
    return texts;
}

const QStringList& DataTypeTexts() {
    static const QStringList texts = {QStringLiteral("Datum"), QStringLiteral("Črke"), QStringLiteral("Številka"),
                                      QStringLiteral("Konto"), QStringLiteral("Kupec/Dobavitelj")};
    return texts;
}

namespace {

// Same order as DataTypeTexts: position 2 is "Številka" there and "N" here.
const QStringList& dataTypeCodes() {
    static const QStringList codes = {DateType, TextType, NumberType, AccountType, PartnerType};
    return codes;
}

}  // namespace

// A position outside the list, such as the -1 from DataTypePosition, falls back to "S".
QString DataTypeCode(int position) { return dataTypeCodes().value(position, TextType); }

int DataTypePosition(const QString& code) { return int(dataTypeCodes().indexOf(code)); }

}  // namespace CatalogueCodes

namespace {

qint64 maxId(const QString& table, const QString& column, const QString& condition) {
    return LookupIntegerExpr(table, QStringLiteral("MAXID"), condition,
                             QStringLiteral("MAX(") + column + QStringLiteral(") AS MAXID"));
}

// An id of a range from its counter: past every id the table holds (an
// installation's own ids, an imported definition), never one given before
// even when the highest was deleted, never one id to two clerks at once.
qint64 nextCustom(const QString& table, const QString& column) {
    const qint64 past =
        qMax(maxId(table, column, column + QStringLiteral(">=10000000")), CatalogueCodes::CustomRangeStart) + 1;
    return DrawCounter(table.toUpper() + QStringLiteral(".CUSTOM"), past);
}

// Customer ids are left out of the maximum; otherwise one customer report would push the next
// standard id past 10000000.
qint64 nextStandard(const QString& table, const QString& column) {
    return DrawCounter(table.toUpper() + QStringLiteral(".STANDARD"),
                       maxId(table, column, column + QStringLiteral("<10000000")) + 1);
}

}  // namespace

qint64 NextCategoryId() { return nextCustom(QStringLiteral("KATEGORIJE"), QStringLiteral("id_Kategorija")); }
qint64 NextCustomReportId() { return nextCustom(QStringLiteral("POROCILA"), QStringLiteral("ID_POROCILA")); }
qint64 NextCustomParamId() { return nextCustom(QStringLiteral("POROCILA_PAR"), QStringLiteral("ID_PARAMETRA")); }
qint64 NextStandardReportId() { return nextStandard(QStringLiteral("POROCILA"), QStringLiteral("ID_POROCILA")); }
qint64 NextStandardParamId() { return nextStandard(QStringLiteral("POROCILA_PAR"), QStringLiteral("ID_PARAMETRA")); }
