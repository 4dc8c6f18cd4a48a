#pragma once

#include <QDate>
#include <QString>

#include <functional>

// The named-formula rules that the parameter window and the unattended
// runner share; where they differ (the size of a PDB piece, the unit) the
// difference is an argument.
namespace SharedFormulas {

// The euro changeover of mark "ES" or "EE" has been reached on `date` (no
// row: the earliest date, so reached).
bool EuroDateReached(const QDate& date, const QString& mark = QStringLiteral("ES"));
// F_ORG_<column>: the column of the unit's ORG row as a formula text; the
// whole table's first row when `unit` is empty. Raises "Napaka pri
// pridobivanju podatkov Org. enote (column)." on any failure.
QString OrgField(const QString& column, const QString& unit);
// F_PDB_<column><n>: piece n (from 1) of `pieceSize` characters of the
// column's text as a formula text, '' past the end; a name not ending in a
// digit raises the conversion error.
QString PdbPiece(const QString& formulaName, int pieceSize,
                 const std::function<QString(const QString& column)>& columnText);
// FUPORABNIK and UPORABNIK; empty for other names.
QString UserFormula(const QString& upperName);
// The macro {@DMCSFVP}: the security of the euro changeover once reached, else 1.
QString DmcSfVp(bool changeoverReached);
// F_TECAJ_<currency> after the changeover: the rate turned round.
QString InvertedRate(const QString& formulaText);

}  // namespace SharedFormulas
