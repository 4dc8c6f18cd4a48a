/*
 * Checks the formula language by compiling short texts and comparing their values, or the messages
 * of their errors, with expected ones. One scope object plays both sides: while compiling it
 * resolves field, formula and parameter names, while evaluating it hands out the values of a
 * single fixed row. Some errors come from compiling and others only from evaluating, so the error
 * table runs both steps. The last test evaluates nothing: it compiles against declared types
 * alone, so what it reports holds for whatever values the rows may have.
 */
#include "reportengine/Formula.h"
#include "reportengine/FormulaError.h"
#include "reportengine/ReportCheck.h"

#include "QtPrinters.h"

#include <QHash>

#include <gtest/gtest.h>

namespace {

// Fields of one row, formulas and parameters by name.
struct TestScope : FormulaScope, FormulaRow {
    // Runs parallel to row: the position of a name here is the index of its value there, so an
    // entry added to one list needs its partner in the other. The names must be in upper case,
    // because fieldIndex looks them up that way.
    QStringList names = {QStringLiteral("POG.IDPOG"),
                         QStringLiteral("POG.DAN"),
                         QStringLiteral("REPORT_SQL.COMPUTER"),
                         QStringLiteral("REPORT_SQL.RPTSEQ"),
                         QStringLiteral("OSB.NZV"),
                         QStringLiteral("OSB.EMPTY"),
                         QStringLiteral("ACT.CAS")};
    // The default-built value is the null that the cases with OSB.EMPTY rely on. The last entry is
    // at 10:30 on the day of the second one, which makes it the later of the two.
    std::vector<FormulaValue> row = {7.0,
                                     QDate(2024, 3, 15),
                                     QStringLiteral("PC1"),
                                     42.0,
                                     QStringLiteral("O'Brien"),
                                     FormulaValue(),
                                     QDateTime(QDate(2024, 3, 15), QTime(10, 30))};
    // Keys are in upper case for the lookup in formulaText. DOUBLE gives 7 * 2 = 14, so {@Double}
    // + 1 is 15. The other two serve the error cases: SELF refers to itself at its column 5, and
    // BAD ends where an operand is due, which is reported at column 4, just past its text.
    QHash<QString, QString> formulas = {{QStringLiteral("DOUBLE"), QStringLiteral("{POG.IDPOG} * 2")},
                                        {QStringLiteral("SELF"), QStringLiteral("1 + {@self}")},
                                        {QStringLiteral("BAD"), QStringLiteral("1 +")}};
    QHash<QString, FormulaValue> parameters = {{QStringLiteral("DATUM"), QDate(2024, 3, 1)},
                                               {QStringLiteral("DAN OD"), 3.0}};

    // Joins both parts and compares in upper case, so {report_sql.computer} finds
    // REPORT_SQL.COMPUTER. A name that is not in the list gives -1, which is how an unknown field
    // shows.
    int fieldIndex(const QString& table, const QString& field) const override {
        return int(names.indexOf((table + u'.' + field).toUpper()));
    }
    std::optional<QString> formulaText(const QString& name) const override {
        const auto it = formulas.constFind(name.toUpper());
        // The optional is spelled out because nullopt and a plain QString have no common type for
        // the conditional operator.
        return it == formulas.constEnd() ? std::nullopt : std::optional<QString>(*it);
    }
    // An empty optional means that there is no such parameter; a parameter whose value is null
    // would still come back as a filled optional.
    std::optional<FormulaValue> parameter(const QString& name) const override {
        const auto it = parameters.constFind(name.toUpper());
        return it == parameters.constEnd() ? std::nullopt : std::optional<FormulaValue>(*it);
    }
    // Takes an index that fieldIndex found; there is no bounds check, and -1 would turn into a
    // huge size_t. The reference points into row, so row must not change while it is in use.
    const FormulaValue& field(int index) const override { return row[size_t(index)]; }

    FormulaValue eval(const QString& text) const {
        // The scope is passed twice: first to resolve the names, then as the row that supplies the
        // values.
        return CompiledFormula::compile(text, QStringLiteral("test"), *this).evaluate(*this);
    }
};

struct Case {
    const char* formula;
    FormulaValue expected;
};

class FormulaCases : public ::testing::TestWithParam<Case> {};

TEST_P(FormulaCases, EvaluatesAsMeant) {
    TestScope scope;
    const Case& c = GetParam();
    EXPECT_EQ(scope.eval(QString::fromUtf8(c.formula)), c.expected) << c.formula;
}

// Rules worth knowing here: a date compares as its midnight; a null makes a comparison null, but
// "or true" and "and false" still decide, and a null condition takes the else branch. The branch
// not taken is not evaluated, so 1/0 there does no harm. Halves round away from zero: 2.675 gives
// 2.68, though its double lies slightly below, and -2.5 gives -3. In '0 %' the sign is plain text,
// so 0.5 gives "1 %". Decimals are capped: asking for 1000000000 gives 17 characters, "1," and 15
// digits.
INSTANTIATE_TEST_SUITE_P(
    Texts, FormulaCases,
    ::testing::Values(
        // what the system writes
        Case{"Date(2024,03,07)", QDate(2024, 3, 7)}, Case{"'a'+Chr(13)+'b'", QStringLiteral("a\rb")},
        Case{"{POG.IDPOG} in [7, 9]", true}, Case{"{POG.IDPOG} in [8, 9]", false},
        Case{"{POG.DAN} in Date(2024,03,01) to Date(2024,03,31)", true},
        Case{"{POG.DAN} in Date(2024,04,01) to Date(2024,04,30)", false},
        Case{"{report_sql.computer} = 'PC1' AND {report_sql.rptseq} = 42", true},
        Case{"if 239.64<>0 then 1/239.64 else 0", 1 / 239.64}, Case{"if 0<>0 then 1/0 else 0", 0.0}, Case{"True", true},
        Case{"'EUR'", QStringLiteral("EUR")}, Case{"2.3964", 2.3964},
        Case{"{POG.IDPOG} >= 5 and\n{POG.DAN} < Date(2024,04,01) and\n{OSB.NZV} = 'O''Brien'", true},
        // quoting, text, dates
        Case{"'it''s' & \" \"\"q\"\"\"", QStringLiteral("it's \"q\"")}, Case{"{OSB.NZV} > 'N'", true},
        // texts in the alphabetical order of the regional settings (Slovenian)
        Case{"'a' < 'B'", true}, Case{"'Čeh' in 'C' to 'D'", true}, Case{"'Čeh' >= 'P'", false},
        Case{"'Cvetko' < 'Čeh' and 'Čeh' < 'Dolinar'", true}, Case{"'Sv' < 'Šk' and 'Šk' < 'Tr'", true},
        Case{"'Zu' < 'Žagar' and 'Žagar' > 'Zz'", true}, Case{"'č' = 'c'", false}, Case{"{ACT.CAS} > {POG.DAN}", true},
        Case{"{POG.DAN} = DateTime(2024,3,15)", true}, Case{"{POG.DAN} - Date(2024,3,1)", 14.0},
        Case{"{POG.DAN} + 20", QDate(2024, 4, 4)}, Case{"Year({POG.DAN}) * 100 + Month({POG.DAN})", 202403.0},
        Case{"{?DATUM}", QDate(2024, 3, 1)}, Case{"{?dan od} + 1", 4.0}, Case{"{@Double} + 1", 15.0},
        // nulls
        Case{"{OSB.EMPTY} = 'x'", FormulaValue()}, Case{"IsNull({OSB.EMPTY})", true},
        Case{"{OSB.EMPTY} = 'x' or true", true}, Case{"{OSB.EMPTY} = 'x' and false", false},
        Case{"not ({OSB.EMPTY} = 'x')", FormulaValue()}, Case{"{OSB.EMPTY} in ['x']", FormulaValue()},
        Case{"if {OSB.EMPTY} = 'x' then 1 else 2", 2.0}, Case{"if false then 1", FormulaValue()},
        // operators and functions
        Case{"-(2 + 3) * 4 / 2", -10.0}, Case{"2 + 3 * 4 = 14 and not 1 > 2", true},
        Case{"ToText(1234.5)", QStringLiteral("1.234,50")}, Case{"ToText(1234.5, 0)", QStringLiteral("1.235")},
        Case{"ToText(Date(2024,3,5), 'dd.MM.yyyy')", QStringLiteral("05.03.2024")},
        Case{"ToText(0.5, '0 %')", QStringLiteral("1 %")},
        Case{"Trim('  x ') & UpperCase('č') & LowerCase('A') & Length('abc')", QStringLiteral("xČa3,00")},
        Case{"Left('abcdef', 2) + Mid('abcdef', 3, 2) + Right('abcdef', 1)", QStringLiteral("abcdf")},
        Case{"Round(2.675, 2)", 2.68}, Case{"Round(-2.5)", -3.0}, Case{"Round(1234.5, -2)", 1200.0},
        Case{"Length(ToText(1, 1000000000))", 17.0}, Case{"ToNumber('12.5') + Abs(-1) + Truncate(1.9)", 14.5},
        Case{"Day(Date({ACT.CAS}))", 15.0}, Case{"", FormulaValue()}));

TEST(Formula, ErrorsNameTheFormulaThePositionAndTheProblem) {
    TestScope scope;
    // Lines and columns count from 1. The name given to compile is put into the message, but an
    // error inside a formula referred to names that formula and the position in its own text. A
    // comparison or an operation is reported at the start of its left operand. Numbers have no
    // exponent form: in {POG.DAN} + 1e300 the number is just the 1 in column 13, so e300 is
    // unexpected in column 14.
    const struct {
        const char* formula;
        const char* message;
    } cases[] = {
        {"{POG.NOPE} = 1", "Napaka v izbirni formuli v vrstici 1, stolpec 1: neznano polje {POG.NOPE}"},
        {"1 +\n  )", "Napaka v izbirni formuli v vrstici 2, stolpec 3: nepričakovan )"},
        {"'open", "Napaka v izbirni formuli v vrstici 1, stolpec 1: besedilo brez zaključnega narekovaja"},
        {"{POG.IDPOG} = 'x'",
         "Napaka v izbirni formuli v vrstici 1, stolpec 1: neujemanje tipov: število in besedilo se ne dasta "
         "primerjati"},
        {"1 / ({POG.IDPOG} - 7)", "Napaka v izbirni formuli v vrstici 1, stolpec 1: deljenje z nič"},
        {"Nope(1)", "Napaka v izbirni formuli v vrstici 1, stolpec 1: neznana funkcija Nope"},
        {"Left('a')", "Napaka v izbirni formuli v vrstici 1, stolpec 1: Left sprejme argumentov: 2, ne 1"},
        {"{@self}", "Napaka v formuli @self v vrstici 1, stolpec 5: formula {@self} se sklicuje sama nase"},
        {"{@bad}", "Napaka v formuli @bad v vrstici 1, stolpec 4: nepričakovan konec formule"},
        {"{?NOPE}", "Napaka v izbirni formuli v vrstici 1, stolpec 1: neznan parameter {?NOPE}"},
        {"Date(2024, 2, 30)", "Napaka v izbirni formuli v vrstici 1, stolpec 1: Date(2024,2,30) ni datum"},
        {"Sum({POG.IDPOG})",
         "Napaka v izbirni formuli v vrstici 1, stolpec 1: Sum je povzetek skupine, tu pa ni skupine"},
        {"1 2", "Napaka v izbirni formuli v vrstici 1, stolpec 3: nepričakovan 2"},
        {"{POG.DAN} + 1e300", "Napaka v izbirni formuli v vrstici 1, stolpec 14: nepričakovan e300"},
        {"{POG.DAN} + 10000000000", "Napaka v izbirni formuli v vrstici 1, stolpec 1: datum bi bil zunaj obsega"},
    };
    for (const auto& c : cases) {
        try {
            const CompiledFormula f =
                CompiledFormula::compile(QString::fromUtf8(c.formula), QStringLiteral("izbirni formuli"), scope);
            // Needed although the result is dropped: a division by zero, for one, depends on the
            // row's value (7 - 7) and cannot show before this step.
            f.evaluate(scope);
            ADD_FAILURE() << "no error for " << c.formula;
        } catch (const EFormulaError& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message)) << c.formula;
        }
    }
}

TEST(Formula, DeepNestingIsAnErrorNotACrash) {
    TestScope scope;
    // Three ways to get deep: brackets, a long chain of additions and repeated signs. The brackets
    // are left unclosed, so the expected problem also shows that the depth is noticed before the
    // missing ends. A recursive walk without a limit could exhaust the stack on such texts.
    const QStringList deep = {QString(100000, u'(') + u'1', QStringLiteral("1") + QStringLiteral("+1").repeated(100000),
                              QStringLiteral("-").repeated(100000) + u'1'};
    for (const QString& text : deep) {
        try {
            CompiledFormula::compile(text, QStringLiteral("deep"), scope);
            ADD_FAILURE() << "accepted";
        } catch (const EFormulaError& e) {
            EXPECT_EQ(e.problem(), QStringLiteral("formula je pregloboko gnezdena"));
        }
    }
    // The limit must leave room for long but ordinary sums: 1 and two hundred times +1 make 201.
    EXPECT_EQ(scope.eval(QStringLiteral("1") + QStringLiteral("+1").repeated(200)), FormulaValue(201.0));
}

TEST(Formula, SelectionTakesOnlyTrue) {
    TestScope scope;
    // Evaluating an empty formula gives null, yet it selects the row, while the null of a real
    // formula in the next check rejects it.
    EXPECT_TRUE(CompiledFormula::compile(QString(), QStringLiteral("s"), scope).selects(scope))
        << "no formula selects all";
    EXPECT_FALSE(
        CompiledFormula::compile(QStringLiteral("{OSB.EMPTY} = 'x'"), QStringLiteral("s"), scope).selects(scope));
    EXPECT_TRUE(CompiledFormula::compile(QStringLiteral("{POG.IDPOG} = 7"), QStringLiteral("s"), scope).selects(scope));
    // A number is not taken for a truth value, not even 1; it is an error instead of a quiet yes
    // or no.
    EXPECT_THROW(CompiledFormula::compile(QStringLiteral("1"), QStringLiteral("s"), scope).selects(scope),
                 EFormulaError);
}

}  // namespace

namespace {

// Operands and branches whose types the report's declared fields, texts,
// parameters and functions tell are checked when compiled: those no row
// could make agree are an error at their line and column.
TEST(Formula, TypesThatCannotAgreeAreAnErrorWhenCompiled) {
    ReportData data;
    data.tables = {ReportTable{QStringLiteral("T"),
                               {},
                               {{QStringLiteral("N"), QStringLiteral("number")},
                                {QStringLiteral("S"), QStringLiteral("text")},
                                {QStringLiteral("D"), QStringLiteral("date")},
                                {QStringLiteral("C"), QStringLiteral("datetime")},
                                {QStringLiteral("B"), QStringLiteral("boolean")}}}};
    // A formula's type comes from its text, so {@BESEDILO} counts as text because it is 'a', and
    // {?OD} is a date by its declaration. There are no rows here at all.
    const DefinitionScope scope(data, {NamedFormula{QStringLiteral("BESEDILO"), QStringLiteral("'a'")}},
                                {ParameterField{QStringLiteral("OD"), QStringLiteral("date")}});
    const struct {
        const char* formula;
        const char* problem;  // empty: compiles
    } cases[] = {
        {"if {T.N} > 0\nthen {T.N}\nelse 'x'",
         "vrstici 3, stolpec 6: neujemanje tipov: ena veja if da število, druga besedilo"},
        {"{T.D} + 'a'", "vrstici 1, stolpec 1: neujemanje tipov: datum + besedilo ni določeno"},
        {"{@BESEDILO} - 1", "vrstici 1, stolpec 1: neujemanje tipov: besedilo - število ni določeno"},
        {"Sum({T.S})", "vrstici 1, stolpec 5: neujemanje tipov: Sum sešteva števila, ne besedilo"},
        {"not {T.N}", "vrstici 1, stolpec 5: neujemanje tipov: potrebna je logična vrednost, ne število"},
        {"{T.B} and 'x'", "vrstici 1, stolpec 11: neujemanje tipov: potrebna je logična vrednost, ne besedilo"},
        {"-{T.S}", "vrstici 1, stolpec 1: neujemanje tipov: negirati je mogoče le število, ne besedilo"},
        {"{T.S} in [1, 2]",
         "vrstici 1, stolpec 11: neujemanje tipov: vrednosti tipa besedilo ni mogoče iskati med vrednostmi tipa "
         "število"},
        {"{T.N} = {?OD}", "vrstici 1, stolpec 1: neujemanje tipov: število in datum se ne dasta primerjati"},
        {"if {T.S} then 1 else 2",
         "vrstici 1, stolpec 4: neujemanje tipov: pogoj if mora biti logična vrednost, ne besedilo"},
        {"Trim({T.S}) + 1", "vrstici 1, stolpec 1: neujemanje tipov: besedilo + število ni določeno"},
        {"if {T.B} then {T.D} else {T.D} + 1", ""},
        {"{T.C} - {T.D} > 1 and {T.D} >= {?OD}", ""},
        {"{T.S} & {T.N} & {T.D}", ""},
        {"if {T.B} then 1", ""},
        {"Max({T.D}) + 1 > {T.C}", ""},
        {"Count({T.S}) + Length({T.S})", ""},
        {"{T.N} in 1 to 5 or IsNull({T.S})", ""},
    };
    for (const auto& c : cases) {
        try {
            CompiledFormula::compile(QString::fromUtf8(c.formula), QStringLiteral("polju"), scope);
            // Reached only when compiling succeeded, so the case must be one that expects no
            // problem.
            EXPECT_STREQ(c.problem, "") << c.formula;
        } catch (const EFormulaError& e) {
            // The test of the first character matters: each text contains the empty one, so
            // without it an error in a case that should compile would pass.
            EXPECT_TRUE(*c.problem && e.message().contains(QString::fromUtf8(c.problem)))
                << c.formula << ": " << e.message().toStdString();
        }
    }
}

}  // namespace
