/*
 * Works out values and formula texts that reports need from the database and the signed-in user.
 * Most results are text of the formula language, already quoted where they hold data; the
 * changeover test gives a plain yes or no, which DmcSfVp takes as its input. Nothing is cached
 * here, so callers that ask often have to keep the results.
 */
#include "SharedFormulas.h"

#include "FormulaText.h"

#include "core/Data.h"
#include "core/LangQuery.h"
#include "core/Lookups.h"
#include "core/SqlText.h"

#include <QRegularExpression>

namespace SharedFormulas {

bool EuroDateReached(const QDate& date, const QString& mark) {
    const QDateTime from =
        LookupDate(QStringLiteral("EUROOBD"), QStringLiteral("DANOD"), QStringLiteral("OZNAKA=") + SqlString(mark));
    // Without a stored date the changeover counts as reached, and the day itself counts too; the
    // time of day is dropped.
    return !from.isValid() || date >= from.date();
}

QString OrgField(const QString& column, const QString& unit) {
    const QString error = QStringLiteral("Napaka pri pridobivanju podatkov Org. enote (%1).").arg(column);
    // A column name taken from a formula's name: a name, never SQL text.
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!identifier.match(column).hasMatch())
        throw EKymError(error);
    try {
        TLangQuery org(D->DB);
        org.Columns = column;
        org.FromClause = QStringLiteral("ORG");
        // Without a unit there is no condition, and the first row that comes back is used.
        if (!unit.isEmpty())
            org.AddCondition(QString(), QStringLiteral("sforg"), u'I', unit);
        org.Open();
        return FormulaText::quoted(org.IsEmpty() ? QString() : org.data().field(0).asString());
    } catch (const EKymError&) {
        // Any EKymError of the query is replaced by the one message that names the column.
        throw EKymError(error);
    }
}

// Splits the name into six leading characters, the column and a final digit that numbers the
// pieces from 1. With pieces of 100, a name ending in TEXT2 reads column TEXT from position 100.
// The digit 0 or a piece past the end gives an empty quoted text.
QString PdbPiece(const QString& formulaName, int pieceSize,
                 const std::function<QString(const QString& column)>& columnText) {
    const QString rest = formulaName.mid(6);
    const QChar last = rest.isEmpty() ? QChar() : rest.back();
    if (!last.isDigit())
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(last));
    const QString value = columnText(rest.left(rest.size() - 1));
    const int from = (last.digitValue() - 1) * pieceSize;
    if (from < 0 || from >= value.size())
        return QStringLiteral("''");
    return FormulaText::quotedWithBreaks(value.mid(from, pieceSize));
}

// Expects the name in upper case; an empty result means that the name isn't one of these two, as a
// known name gives a quoted text.
QString UserFormula(const QString& upperName) {
    if (upperName == QStringLiteral("FUPORABNIK"))
        return FormulaText::quoted(D->UserFullName);
    if (upperName == QStringLiteral("UPORABNIK"))
        return FormulaText::quoted(D->User);
    return {};
}

QString DmcSfVp(bool changeoverReached) {
    return changeoverReached
               ? LookupValue(QStringLiteral("EUROOBD"), QStringLiteral("SfVPFrom"), QStringLiteral("OZNAKA='ES'"))
               : QStringLiteral("1");
}

// Guards the division against zero: "4" becomes "if 4<>0 then 1/4 else 0". The text is inserted
// without parentheses, so it must be a single operand.
QString InvertedRate(const QString& formulaText) {
    return QStringLiteral("if ") + formulaText + QStringLiteral("<>0 then 1/") + formulaText +
           QStringLiteral(" else 0");
}

}  // namespace SharedFormulas
