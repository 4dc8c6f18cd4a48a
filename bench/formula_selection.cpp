// Evaluating a three-condition selection formula over 1,000,000 in-memory rows.
//   build/bench/bench_formula_selection

#include "reportengine/Formula.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Measures a compiled selection formula on rows held in memory, without a database. Rows plays
// both parts the formula needs: at compile time it turns field names into column indexes, and at
// run time it hands out the values of the current row. The benchmark compiles once, then moves the
// row cursor over the whole table in each pass and counts the hits.
constexpr int kRows = 1000000;

struct Rows : FormulaScope, FormulaRow {
    std::vector<std::array<FormulaValue, 3>> rows;
    // The row that field() reads; the benchmark loop moves it directly.
    size_t current = 0;
    Rows() {
        rows.reserve(kRows);
        const QDate start(2024, 1, 1);
        const QString computers[] = {QStringLiteral("PC1"), QStringLiteral("PC2"), QStringLiteral("PC3")};
        // Row 150 holds 150, 30 May 2024 and PC1 and is selected; row 400 holds 400, 4 February
        // and PC2 and fails on date and computer.
        for (int i = 0; i < kRows; ++i)
            rows.push_back(
                {FormulaValue(double(i % 1000)), FormulaValue(start.addDays(i % 366)), FormulaValue(computers[i % 3])});
    }
    // Compares in upper case, so {report_sql.computer} finds index 2. The indexes must match the
    // order of the values in each row; -1 means an unknown field.
    int fieldIndex(const QString& table, const QString& field) const override {
        const QString name = (table + u'.' + field).toUpper();
        return name == QStringLiteral("POG.IDPOG")             ? 0
               : name == QStringLiteral("POG.DAN")             ? 1
               : name == QStringLiteral("REPORT_SQL.COMPUTER") ? 2
                                                               : -1;
    }
    std::optional<QString> formulaText(const QString&) const override { return std::nullopt; }
    std::optional<FormulaValue> parameter(const QString&) const override { return std::nullopt; }
    const FormulaValue& field(int index) const override { return rows[current][size_t(index)]; }
};

void SelectionFormula(benchmark::State& state) {
    Rows data;
    const CompiledFormula formula =
        CompiledFormula::compile(QStringLiteral("{POG.IDPOG} > 100 and {POG.DAN} in Date(2024,03,01) to "
                                                "Date(2024,09,30) and {report_sql.computer} = 'PC1'"),
                                 QStringLiteral("selection formula"), data);
    size_t selected = 0;
    for (auto _ : state) {
        selected = 0;
        // selects() reads through data, so advancing current is all it takes to present the next
        // row.
        for (data.current = 0; data.current < data.rows.size(); ++data.current)
            selected += formula.selects(data) ? 1 : 0;
        benchmark::DoNotOptimize(selected);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
    state.counters["rows_per_second"] =
        benchmark::Counter(double(state.iterations()) * kRows, benchmark::Counter::kIsRate);
    state.counters["selected"] = double(selected);
}

BENCHMARK(SelectionFormula)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
