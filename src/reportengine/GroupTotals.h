#pragma once

#include "Formula.h"
#include "ReportRows.h"

#include <optional>
#include <vector>

// The outermost group level (from 1) whose key differs from the previous
// row's; one past the last level when none does.
int ChangedGroupLevel(const std::vector<FormulaValue>& keys, const std::vector<FormulaValue>& previous);

// A value's percent of its group's total, PercentOfSum(x) of the report's
// and PercentOfSum(x, group) of a group's. A row cannot know the total of
// the rows after it, so the totals come from a pass over every row before
// the layout; only a report that asks for them makes it.
class GroupTotals {
public:
    static bool isPercent(const FormulaNode& call);
    // A percent compiled; `groups` are the report's, outermost first. Throws
    // FormulaFunctionError when its second argument is no group's expression.
    void add(const FormulaNode& call, const SummaryArgument& argument, const std::vector<CompiledFormula>& groups);
    bool empty() const { return m_percents.empty(); }
    bool gathered() const { return m_gathered; }

    // Up to `count` rows of the pass (the rows opened); true while more
    // remain. After the last one the rows are opened again for the layout.
    bool gather(ReportRows& rows, const std::vector<CompiledFormula>& groups, int count);

    // The call's value for the row read `record`-th (from 1), shown in the
    // footer of group `level` (0 anywhere else: the row's own value is the
    // share); nothing when the call is no percent. Null where the total is
    // zero or the rows read again no longer match the pass.
    std::optional<FormulaValue> percent(const FormulaNode& call, const FormulaRow& row, int record, int level) const;

private:
    struct Percent {
        const FormulaNode* call;
        const SummaryArgument* argument;
        int group;  // 0 the report
    };
    // The groups of one level in the order read: where each starts, its key
    // and the sums of every percent's argument (percent by percent).
    struct Level {
        std::vector<int> starts;
        std::vector<FormulaValue> keys;
        std::vector<FormulaValue> sums;
    };
    // The group of `level` holding the record, if the row is still in it.
    std::optional<size_t> groupOf(int level, int record, const FormulaRow& row) const;

    std::vector<Percent> m_percents;
    std::vector<Level> m_levels;  // 0 the report, one group holding every row
    const std::vector<CompiledFormula>* m_groups = nullptr;
    std::vector<FormulaValue> m_keys;  // of the last row read
    int m_read = 0;
    bool m_gathered = false;
};
