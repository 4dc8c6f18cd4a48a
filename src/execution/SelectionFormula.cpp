// The entered values of the parameter window as the engine's selection
// formula, parameter values and the FILTER description lines.
#include "PrintReport.h"

#include "FormulaText.h"

#include "core/Data.h"
#include "core/Lookups.h"
#include "core/SqlText.h"
#include "platform/Regional.h"
#include "uikit/ACComboBox.h"
#include "uikit/DateEdit.h"

#include <QLineEdit>
#include <QRegularExpression>

namespace {

// A text inside a quoted text of the formula language: its quotes doubled.
QString inText(const QString& text) { return FormulaText::inQuotes(text); }

// Just the first letter of a type counts, in either case, so "datum" and "D" are both dates. An
// empty type is handled as text.
QChar typeLetter(const QString& type) { return type.isEmpty() ? u'S' : type.at(0).toUpper(); }

// Text that can't be read as a date, empty text included, becomes today. The caller therefore gets
// a valid date and no error is raised here.
QDate dateOrToday(const QString& value) {
    QDate date;
    return Regional::system().tryStrToDate(value.trimmed(), &date) ? date : QDate::currentDate();
}

// What selectionCondition hands to FillFields: the formula text, and the operator that the
// description line shows.
struct Condition {
    QString text;
    QString operatorWord;  // empty for ranges and lists
};

}  // namespace

// Gives a value as a literal of the formula language. Texts come out quoted with inner quotes
// doubled, so O'Neil becomes 'O''Neil'. An unknown type letter gives an empty text.
QString TFPrintReport::ConvertFilterValue(const QString& value, const QString& type) {
    switch (typeLetter(type).unicode()) {
        case u'D':
            return FormulaText::date(dateOrToday(value));
        case u'K':
        case u'S':
            return u'\'' + inText(value) + u'\'';
        case u'N':
        case u'T':
            // A number as it is; anything else only as a text, never as formula text.
            return FormulaText::plainNumber(value).value_or(u'\'' + inText(value) + u'\'');
        default:
            return {};
    }
}

// The value is set into a report parameter and doesn't become part of the formula, so no quotes
// are added. T is passed as plain text here, while ConvertFilterValue first tries it as a number.
QString TFPrintReport::ConvertParameterValue(const QString& value, const QString& type) {
    switch (typeLetter(type).unicode()) {
        case u'D':
            return FormulaText::parameterDate(dateOrToday(value));
        case u'N':
            return FormulaText::plainNumber(value).value_or(value);
        case u'K':
        case u'S':
        case u'T':
            return value;
        default:
            return {};
    }
}

// Turns the separator of two backslashes into formula code that closes the quoted text, adds a
// carriage return and opens the quotes again. With A and B on either side of it the result is
// A,'+Chr(13)+'B, which is valid only when the caller's text stands inside quotes.
QString TFPrintReport::ReplaceFilter(const QString& text) {
    return QString(text).replace(QStringLiteral("\\\\"), QStringLiteral(",'+Chr(13)+'"));
}

// Reads what was entered for one parameter from the controls named S_ plus id (first value) and R_
// plus id (second value). If neither control exists, all parts of the result stay empty. For a
// whole-list box, `second` holds the item texts and not an upper bound.
TFPrintReport::Entered TFPrintReport::FindData(const QString& id, const QString& type, int comparison,
                                               const QString& source) {
    Entered e;
    const QString first = QStringLiteral("S_") + id, second = QStringLiteral("R_") + id;
    for (QObject* o : PFields->children()) {
        const QString name = o->objectName();
        const bool isFirst = name == first;
        if (!isFirst && name != second)
            continue;
        // Tested before QLineEdit, because a date field can also pass as a line edit and has to be
        // read through Date().
        if (auto* date = qobject_cast<TDateEdit*>(o)) {
            (isFirst ? e.value : e.second) = date->Date();
        } else if (auto* box = qobject_cast<TACComboBox*>(o)) {
            if (box->currentIndex() < 0)
                continue;  // typed, not chosen
            if (!isFirst) {
                e.second = box->SelectedKey();
            } else if (comparison == 6 && source != QStringLiteral("F")) {
                // The whole content of the box is the list, not just the chosen item. The keys
                // become literals here, so number keys 7 and 9 give "7, 9", ready for the brackets
                // of an "in" condition.
                QStringList values, texts;
                for (int i = 0; i < box->count(); ++i) {
                    values << ConvertFilterValue(box->itemKey(i), type);
                    texts << box->itemText(i);
                }
                e.value = values.join(QStringLiteral(", "));
                e.second = texts.join(QStringLiteral(", "));
                // Quotes are doubled in each text before joining. ReplaceFilter adds formula
                // quotes of its own at the separators later, and those must not be doubled.
                QStringList shown;
                for (const QString& t : texts)
                    shown << inText(t);
                e.description = shown.join(QStringLiteral("\\\\"));
            } else if (source == QStringLiteral("F")) {
                // For comparison 6 the key is made a literal already here, since
                // selectionCondition puts a list between its brackets unchanged. For the other
                // comparisons the key stays raw and is converted there; converting it twice would
                // quote it twice.
                e.value = comparison == 6 ? ConvertFilterValue(box->SelectedKey(), type) : box->SelectedKey();
                e.description = inText(box->itemDescription(box->currentIndex()));
            } else {
                e.value = box->SelectedKey();
                e.description = inText(box->currentText());
            }
        } else if (auto* edit = qobject_cast<QLineEdit*>(o)) {
            (isFirst ? e.value : e.second) = edit->text();
            if (isFirst && comparison == 6)  // a typed list is values, never formula text
                e.value = typedList(edit->text(), type, QString());
        }
    }
    e.description = ReplaceFilter(e.description);
    return e;
}

// Returns the typed items as a list of formula literals, or raises a message that says what kind
// of items was expected. FindData passes no caption, CheckEnteredNumbers passes the field's
// caption so that the message names the field.
QString TFPrintReport::typedList(const QString& typed, const QString& type, const QString& caption) {
    if (const std::optional<QString> items = FormulaText::list(typed, typeLetter(type)))
        return *items;
    const QString what = typeLetter(type) == u'N'   ? QStringLiteral("števil")
                         : typeLetter(type) == u'D' ? QStringLiteral("datumov")
                                                    : QStringLiteral("vrednosti");
    throw EKymError(
        QStringLiteral("Vrednost '%1'%2 ni seznam %3, ločenih z vejico ali podpičjem "
                       "(besedila lahko v narekovajih, npr. 'L', 'V').")
            .arg(typed.trimmed(), caption.isEmpty() ? QString() : QStringLiteral(" v polju ") + caption, what));
}

// Checks the visible number fields and typed lists before a script runs. At the first wrong entry
// the cursor goes to that field and the error is raised. An empty number is accepted here;
// CheckRequiredPlaceholders decides whether a script needs it.
void TFPrintReport::CheckEnteredNumbers() {
    const DataSet& rows = LQ.data();
    for (int r = 0; r < rows.recordCount(); ++r) {
        const bool list = rows.textAt(r, QStringLiteral("PREVERI")).toInt() == 6;
        if (rows.textAt(r, QStringLiteral("VIDNO")) != QStringLiteral("1") ||
            (typeLetter(rows.textAt(r, QStringLiteral("TIP_PODATKA"))) != u'N' && !list))
            continue;
        const QString id = rows.textAt(r, QStringLiteral("ID_PARAMETRA"));
        for (QObject* child : PFields->children()) {
            // Both bounds of a range are checked. Date fields are left out even when the row is a
            // list.
            auto* edit = qobject_cast<QLineEdit*>(child);
            if (!edit || qobject_cast<TDateEdit*>(edit) ||
                (edit->objectName() != QStringLiteral("S_") + id && edit->objectName() != QStringLiteral("R_") + id))
                continue;
            const QString typed = edit->text().trimmed();
            if (list) {
                // Caught only to put the cursor in the field; the same error then goes on to the
                // caller.
                try {
                    typedList(typed, rows.textAt(r, QStringLiteral("TIP_PODATKA")),
                              rows.textAt(r, QStringLiteral("NASLOV_PAR")).trimmed());
                } catch (const EKymError&) {
                    edit->setFocus();
                    edit->selectAll();
                    throw;
                }
            } else if (!typed.isEmpty() && !FormulaText::plainNumber(typed)) {
                edit->setFocus();
                edit->selectAll();
                throw EKymError(QStringLiteral("Vrednost '%1' v polju %2 ni število.")
                                    .arg(typed, rows.textAt(r, QStringLiteral("NASLOV_PAR")).trimmed()));
            }
        }
    }
}

// The formula is built in pieces, and every piece after the first carries its own " and ". A=1
// followed by B=2 gives "A=1" and " and B=2", so conditions should be added through this method.
void TFPrintReport::AddSelection(const QString& condition) {
    CR.SelectionFormula << (CR.SelectionFormula.isEmpty() ? condition : QStringLiteral(" and ") + condition);
}

// Remembers the contract and the person that the filter names. The field name must contain a dot
// before IDPOG or SFOSB, so a name without its table isn't recognised.
void TFPrintReport::CheckpogOsbFilter(const QString& polje, const QString& value) {
    const QString field = polje.toUpper();
    if (field.contains(QStringLiteral(".IDPOG"))) {
        // Of a list only the first item is kept: "12, 15" gives 12. The person is then looked up
        // from that contract.
        ContractId = value.section(u',', 0, 0);
        try {
            PersonCode = LookupValue(QStringLiteral("POG"), QStringLiteral("SFOSB"),
                                     QStringLiteral("IDPOG=") + SqlKeyLiteral(ContractId));
        } catch (const EKymError&) {
            // the person stays as it was
        }
    }
    if (field.contains(QStringLiteral(".SFOSB")))
        PersonCode = value.section(u',', 0, 0);
}

namespace {

// The condition of a selection row; nothing for an unknown comparison.
std::optional<Condition> selectionCondition(const QString& f, int comparison, const QString& value,
                                            const QString& second, const QString& type) {
    const auto c = [&type](const QString& v) { return TFPrintReport::ConvertFilterValue(v, type); };
    // A date's upper bound takes its whole day: on a date-time column the rows
    // after midnight of the last day belong to it. Before the next day holds
    // for a date column and a date-time column alike, in the formula and in
    // the SQL it is pushed down as.
    const bool date = typeLetter(type) == u'D';
    // An upper bound of 31.01.2024 on a date becomes "<" 01.02.2024; a number 9 becomes "<=9".
    const auto upTo = [&](const QString& v) -> QString {
        return date ? f + QStringLiteral("<") + FormulaText::date(dateOrToday(v).addDays(1))
                    : f + QStringLiteral("<=") + c(v);
    };
    // The position in this table is the comparison code, so the order must not change: code 2
    // gives ">=".
    static const char* const words[] = {"=", ">", ">=", "<", "<="};
    switch (comparison) {
        case 0:
        case 1:
        case 2:
        case 3:
            return Condition{f + QLatin1StringView(words[comparison]) + c(value),
                             QString::fromLatin1(words[comparison])};
        case 4:
            // The description shows "<=" with the day that was entered, although a date's formula
            // compares with "<" and the next day.
            return Condition{upTo(value), QStringLiteral("<=")};
        case 5:
            // With both bounds the condition is a closed range. A date range is written as two
            // comparisons, because "in ... to ..." can't leave out its upper end, and the brackets
            // keep the pair together.
            if (!value.isEmpty() && !second.isEmpty()) {
                if (date)
                    return Condition{
                        u'(' + f + QStringLiteral(">=") + c(value) + QStringLiteral(" and ") + upTo(second) + u')', {}};
                return Condition{f + QStringLiteral(" in ") + c(value) + QStringLiteral(" to ") + c(second), {}};
            }
            // With one bound missing the range is open on that side. FillFields skips a visible
            // row whose bounds are both empty before it gets here.
            if (!second.isEmpty())
                return Condition{upTo(second), {}};
            return Condition{f + QStringLiteral(">=") + c(value), {}};
        case 6:
            // The value must already be a list of literals. FindData prepares it for visible rows;
            // a hidden row's default goes in just as FillDefault returned it.
            return Condition{f + QStringLiteral(" in [") + value + u']', {}};
        case 7:
            return Condition{f + QStringLiteral("<>") + c(value), QStringLiteral("<>")};
        default:
            return std::nullopt;
    }
}

}  // namespace

// Takes each row of LQ to its place: kind S becomes a condition of the selection formula, other
// kinds become parameter values. Hidden rows use their default, visible rows their controls. Only
// visible rows add FILTER lines, and of the parameters only kind F.
void TFPrintReport::FillFields() {
    const DataSet& rows = LQ.data();
    for (int r = 0; r < rows.recordCount(); ++r) {
        const QString id = rows.textAt(r, QStringLiteral("ID_PARAMETRA"));
        const QString type = rows.textAt(r, QStringLiteral("TIP_PODATKA"));
        const int comparison = rows.textAt(r, QStringLiteral("PREVERI")).toInt();
        const QString source = rows.textAt(r, QStringLiteral("SOURCE"));
        const QString kind = rows.textAt(r, QStringLiteral("TIP_PAR"));
        const QString polje = rows.textAt(r, QStringLiteral("POLJE"));
        // Quotes in the caption are doubled as in the values, because the FILTER lines are text
        // for use inside formula quotes.
        const QString caption = inText(rows.textAt(r, QStringLiteral("NASLOV_PAR")));
        // Sets every parameter whose name equals the row's field exactly; without a match nothing
        // changes.
        const auto setParameters = [&](const QString& value) {
            for (TCrpe::ParamItem& p : CR.ParamFields())
                if (p.Name == polje)
                    p.CurrentValue = ConvertParameterValue(value, type);
        };

        if (rows.textAt(r, QStringLiteral("VIDNO")) != QStringLiteral("1")) {
            const QString defaultValue = rows.textAt(r, QStringLiteral("PRIVZETO"));
            // A hidden parameter without a default isn't touched, so it keeps the value it already
            // has.
            if (kind != QStringLiteral("S") && !defaultValue.isEmpty()) {
                setParameters(FillDefault(defaultValue));
            } else if (kind == QStringLiteral("S")) {
                const QString value = FillDefault(defaultValue);
                CheckpogOsbFilter(polje, value);
                // The single default serves as both bounds, so comparison 5 with the number 10
                // gives "in 10 to 10".
                if (!value.isEmpty())
                    if (const auto condition = selectionCondition(polje, comparison, value, value, type))
                        AddSelection(condition->text);
            }
            continue;
        }

        Entered e = FindData(id, type, comparison, source);
        CheckpogOsbFilter(polje, e.value);
        // The first visible date row that has a value sets the report date, with the upper bound
        // preferred. A date that is already set isn't replaced.
        if (ReportDate.isEmpty() && typeLetter(type) == u'D')
            ReportDate = e.second.isEmpty() ? e.value : e.second;
        if (kind != QStringLiteral("S")) {
            setParameters(e.value);
            if (e.description.isEmpty())
                e.description = inText(e.value);
            if (kind == QStringLiteral("F") && !e.description.isEmpty())
                FilterLines << caption + QStringLiteral(": ") + e.description;
            continue;
        }
        if (e.value.isEmpty() && e.second.isEmpty())
            continue;
        const auto condition = selectionCondition(polje, comparison, e.value, e.second, type);
        if (!condition)
            continue;
        AddSelection(condition->text);
        if (comparison == 6) {
            if (e.description.isEmpty())
                e.description = inText(e.second);
            // A list whose source isn't F is shown in brackets, as in "Caption: (A, B)"; the
            // others follow the colon directly.
            FilterLines << (source != QStringLiteral("F")
                                ? QString(caption + QStringLiteral(": (") + e.description + u')')
                                : QString(caption + QStringLiteral(": ") + e.description));
        } else if (comparison == 5) {
            FilterLines << caption + u' ' + inText(e.value) + QStringLiteral(" - ") + inText(e.second);
        } else {
            if (e.description.isEmpty())
                e.description = inText(e.value);
            // Equality reads as "Caption: 5", any other comparison shows its operator, as in
            // "Caption > 5".
            FilterLines << (condition->operatorWord == QStringLiteral("=")
                                ? QString(caption + QStringLiteral(": ") + e.description)
                                : QString(caption + u' ' + condition->operatorWord + u' ' + e.description));
        }
    }
}

// Replaces the variables of a stored filter, in any letter case. The dates and the user go in as
// quoted texts. The computer name goes in bare, so a filter that needs it as a text has to bring
// the quotes itself.
QString TFPrintReport::ZamenjajSpremenljivkeVSelectionu(const QString& filter) const {
    QString text = filter;
    const Regional& r = Regional::system();
    text.replace(QStringLiteral("|DATUM|"),
                 u'\'' + r.formatDateTime(QStringLiteral("DD.MM.YYYY"), QDate::currentDate()) + u'\'',
                 Qt::CaseInsensitive);
    text.replace(QStringLiteral("|KDATUM|"), u'\'' + inText(D->Today) + u'\'', Qt::CaseInsensitive);
    text.replace(QStringLiteral("|UPORABNIK|"), u'\'' + inText(D->User) + u'\'', Qt::CaseInsensitive);
    text.replace(QStringLiteral("|COMPUTER|"), D->ComputerName, Qt::CaseInsensitive);
    return text;
}
