/*
 * Turns the saved texts of a report into typed formula values, and values into such texts. The
 * constructor fills the columns and rows of MemoryRows, reading each text by its column's kind.
 * text() and value() have to stay each other's reverse, or saved data would come back changed.
 */
#include "SavedRows.h"

#include "platform/StoredDates.h"

#include <QLocale>

SavedRows::SavedRows(const SavedData& data, QList<NamedFormula> formulas, QHash<QString, FormulaValue> parameters)
    : MemoryRows(std::move(formulas), parameters) {
    columns = data.columns;
    for (int r = 0; r < data.rows.size(); ++r) {
        std::vector<FormulaValue> row;
        // text() gives an empty string for a null and for an empty text alike, so the separate
        // null flags are needed to tell the two apart.
        for (int c = 0; c < data.columns.size(); ++c)
            row.push_back(data.nulls.value(r).value(c) ? FormulaValue()
                                                       : value(data.rows[r].value(c), data.kinds.value(c)));
        rows.push_back(std::move(row));
    }
}

QString SavedRows::text(const FormulaValue& v) {
    switch (v.type()) {
        case FormulaValue::Type::Number:
            // An exact number keeps every digit; a double gets the shortest digits that read back
            // as the same double, 0.1 as 0.1.
            return v.isExact() ? v.exact().toText() : QString::number(v.number(), 'g', QLocale::FloatingPointShortest);
        case FormulaValue::Type::Date:
            return StoredDates::dateText(v.date());
        case FormulaValue::Type::DateTime:
            return StoredDates::dateTimeText(v.dateTime());
        case FormulaValue::Type::Boolean:
            return v.boolean() ? QStringLiteral("true") : QStringLiteral("false");
        case FormulaValue::Type::Text:
            return v.text();
        case FormulaValue::Type::Null:
            break;
    }
    return {};
}

FormulaValue SavedRows::value(const QString& text, const QString& kind) {
    if (kind == QStringLiteral("integer") || kind == QStringLiteral("number"))
        return FormulaValue::numberOf(text);
    if (kind == QStringLiteral("date"))
        return StoredDates::parseDate(text);
    if (kind == QStringLiteral("datetime")) {
        QDate day;
        QTime time;
        if (!StoredDates::parseParts(QStringView(text), &day, &time) || !day.isValid() || !time.isValid())
            return {};
        return FormulaValue::wallClock(day, time);
    }
    // Anything but the exact word that text() writes, TRUE included, is false.
    if (kind == QStringLiteral("boolean"))
        return text == QStringLiteral("true");
    return text;
}
