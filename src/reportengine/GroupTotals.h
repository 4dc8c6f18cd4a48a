#pragma once

#include "Formula.h"
#include "ReportRows.h"
#include "SummaryAccumulator.h"

#include <optional>
#include <vector>

// The outermost group level (from 1) whose key differs from the previous
// row's; one past the last level when none does.
int ChangedGroupLevel(const std::vector<FormulaValue>& keys, const std::vector<FormulaValue>& previous);

// The group (from 1, outermost first) a summary's second argument names by
// its expression; 0 without one. Throws FormulaFunctionError when it names
// none of `groups`.
int NamedGroup(const FormulaNode& call, const std::vector<const FormulaNode*>& groups);

// What a row cannot know from the rows before it: a value's percent of its
// group's total (PercentOfSum(x) of the report's, PercentOfSum(x, group) of
// a group's) and a summary of a whole group (Sum(x, group), …) where the
// group is not read to its end. The values come from a pass over every row
// before the layout; only a report that asks for them makes it.
class GroupTotals {
public:
    static bool isPercent(const FormulaNode& call);
    // A percent or a summary of a group compiled; `groups` are the report's,
    // outermost first. Returns the group named (0 the report). Throws
    // FormulaFunctionError when its second argument is no group's expression.
    int add(const FormulaNode& call, const SummaryArgument& argument, const std::vector<CompiledFormula>& groups);
    bool empty() const { return m_calls.empty(); }
    bool gathered() const { return m_gathered; }

    // Up to `count` rows of the pass (the rows opened); true while more
    // remain. After the last one the rows are opened again for the layout.
    bool gather(ReportRows& rows, const std::vector<CompiledFormula>& groups, int count);

    // The call's value for the row read `record`-th (from 1), shown in the
    // footer of group `level` (0 anywhere else: the row's own value is the
    // share); nothing when the call is no percent. Null where the total is
    // zero or the rows read again no longer match the pass.
    std::optional<FormulaValue> percent(const FormulaNode& call, const FormulaRow& row, int record, int level) const;
    // A summary of a group, over every row of the group holding the row read
    // `record`-th; null where the rows read again no longer match the pass.
    FormulaValue summary(const FormulaNode& call, const FormulaRow& row, int record) const;

private:
    struct Call {
        const FormulaNode* call;
        const SummaryArgument* argument;
        int group;  // 0 the report
        bool percent;
    };
    // The groups of one level in the order read: where each starts, its key
    // and what every call's argument added up to (call by call).
    struct Level {
        std::vector<int> starts;
        std::vector<FormulaValue> keys;
        std::vector<SummaryAccumulator> totals;
    };
    // The group of `level` holding the record, if the row is still in it.
    std::optional<size_t> groupOf(int level, int record, const FormulaRow& row) const;
    const SummaryAccumulator* totalOf(size_t call, int level, int record, const FormulaRow& row) const;

    std::vector<Call> m_calls;
    std::vector<Level> m_levels;  // 0 the report, one group holding every row
    const std::vector<CompiledFormula>* m_groups = nullptr;
    std::vector<FormulaValue> m_keys;  // of the last row read
    int m_read = 0;
    bool m_gathered = false;
};
