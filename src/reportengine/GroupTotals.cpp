/*
 * Works out group and report totals in one pass over the rows ahead of their use, then answers
 * summaries and percentages by record number. Calls are registered with add, gather is repeated
 * until it returns false, and only then do percent and summary find totals. Level 0 is the whole
 * report and level n the n-th group; each level keeps the first record, the key and the totals of
 * its groups, in row order. A lookup finds the group by binary search over the first records.
 */
#include "GroupTotals.h"

#include "FormulaFunctions.h"

#include <algorithm>
#include <cmath>

namespace {

// Two formulas written alike: the same names in any letter case, the same literals.
bool sameFormula(const FormulaNode& a, const FormulaNode& b) {
    // The child counts must match before the loop below indexes both lists with one index.
    if (a.kind != b.kind || a.table.compare(b.table, Qt::CaseInsensitive) != 0 ||
        a.name.compare(b.name, Qt::CaseInsensitive) != 0 || a.op != b.op || !(a.value == b.value) ||
        a.value.type() != b.value.type() || a.children.size() != b.children.size())
        return false;
    for (size_t i = 0; i < a.children.size(); ++i)
        if (!sameFormula(*a.children[i], *b.children[i]))
            return false;
    return true;
}

}  // namespace

// Levels count from 1, the outermost: keys (A, X) after (A, Y) give 2, and equal keys give 3, one
// past the last level. The previous keys must be at least as many.
int ChangedGroupLevel(const std::vector<FormulaValue>& keys, const std::vector<FormulaValue>& previous) {
    for (size_t l = 0; l < keys.size(); ++l)
        if (!(keys[l] == previous[l]))
            return int(l) + 1;
    return int(keys.size()) + 1;
}

bool GroupTotals::isPercent(const FormulaNode& call) {
    return call.kind == FormulaNode::Kind::Call &&
           call.name.compare(QStringLiteral("PercentOfSum"), Qt::CaseInsensitive) == 0;
}

// Gives 0, the whole report, for a call without a second argument, else the group's number from 1.
// An empty group is a null entry: it is skipped but keeps its place, so the numbers still match
// the levels.
int NamedGroup(const FormulaNode& call, const std::vector<const FormulaNode*>& groups) {
    if (call.children.size() < 2)
        return 0;
    const auto named = std::find_if(groups.begin(), groups.end(),
                                    [&call](const FormulaNode* g) { return g && sameFormula(*g, *call.children[1]); });
    if (named == groups.end())
        throw FormulaFunctionError{
            QStringLiteral("%1: drugi argument ni izraz nobene od skupin poročila").arg(call.name)};
    return int(named - groups.begin()) + 1;
}

// Only the addresses of the call and its argument are kept, so both must outlive this object. All
// calls must be added before the first gather, since the totals are laid out by their number.
int GroupTotals::add(const FormulaNode& call, const SummaryArgument& argument,
                     const std::vector<CompiledFormula>& groups) {
    std::vector<const FormulaNode*> trees;
    for (const CompiledFormula& g : groups)
        trees.push_back(g.isEmpty() ? nullptr : &g.tree());
    const int group = NamedGroup(call, trees);
    m_calls.push_back(Call{&call, &argument, group, isPercent(call)});
    return group;
}

// Reads at most count rows, so the pass can be done in slices. The end shows only when next()
// fails: 10 rows in slices of 5 give true, true and then false.
bool GroupTotals::gather(ReportRows& rows, const std::vector<CompiledFormula>& groups, int count) {
    const size_t calls = m_calls.size();
    m_groups = &groups;
    if (m_levels.empty()) {
        // Level 0 gets its single group at once, from record 1 and with a null key, so it exists
        // even without rows.
        m_levels.resize(groups.size() + 1);
        m_levels[0].starts = {1};
        m_levels[0].keys = {FormulaValue()};
        m_levels[0].totals.assign(calls, SummaryAccumulator());
    }
    for (int i = 0; i < count; ++i) {
        if (!rows.next()) {
            m_gathered = true;
            rows.open();
            return false;
        }
        ++m_read;
        std::vector<FormulaValue> keys;
        keys.reserve(groups.size());
        for (const CompiledFormula& g : groups)
            keys.push_back(g.evaluate(rows));
        // Before the first row there are no previous keys to compare with, so every level is
        // opened.
        const int changed = m_read == 1 ? 1 : ChangedGroupLevel(keys, m_keys);
        // A change opens a new group at its own level and at all inner ones, even where the inner
        // key stays the same: city X under another country is another group. With no change the
        // loop does not run.
        for (size_t l = size_t(changed); l < m_levels.size(); ++l) {
            Level& level = m_levels[l];
            level.starts.push_back(m_read);
            level.keys.push_back(keys[l - 1]);
            level.totals.insert(level.totals.end(), calls, SummaryAccumulator());
        }
        for (size_t c = 0; c < calls; ++c) {
            const FormulaValue v = m_calls[c].argument->argument(rows);
            // The last block of totals belongs to the open group: with 2 calls and 3 groups there
            // are 6 totals, and call 1 adds to index 5.
            for (Level& level : m_levels)
                level.totals[level.totals.size() - calls + c].add(v);
        }
        m_keys = std::move(keys);
    }
    return true;
}

std::optional<size_t> GroupTotals::groupOf(int level, int record, const FormulaRow& row) const {
    if (!m_gathered || record < 1 || record > m_read || level < 0 || size_t(level) >= m_levels.size())
        return std::nullopt;
    const Level& l = m_levels[size_t(level)];
    // For starts 1, 4, 9 and record 5 the search stops at 9, index 2, so the group is 1. The first
    // start is 1 and the record at least 1, so the subtraction cannot go below 0.
    const size_t group = size_t(std::upper_bound(l.starts.begin(), l.starts.end(), record) - l.starts.begin()) - 1;
    if (level > 0 && !((*m_groups)[size_t(level) - 1].evaluate(row) == l.keys[group]))
        return std::nullopt;  // the rows changed since the pass
    return group;
}

const SummaryAccumulator* GroupTotals::totalOf(size_t call, int level, int record, const FormulaRow& row) const {
    const std::optional<size_t> group = groupOf(level, record, row);
    return group ? &m_levels[size_t(level)].totals[*group * m_calls.size() + call] : nullptr;
}

// No value at all means the call was not registered as a percentage; a null value means it has no
// percentage here.
std::optional<FormulaValue> GroupTotals::percent(const FormulaNode& call, const FormulaRow& row, int record,
                                                 int level) const {
    const auto it =
        std::find_if(m_calls.begin(), m_calls.end(), [&call](const Call& c) { return c.percent && c.call == &call; });
    if (it == m_calls.end())
        return std::nullopt;
    const size_t p = size_t(it - m_calls.begin());
    const auto sumOf = [&](int of) {
        const SummaryAccumulator* total = totalOf(p, of, record, row);
        return total ? total->sum : FormulaValue();
    };
    if (level > 0 && level < it->group)
        return FormulaValue();  // a footer outside the group asked for
    // In a group's footer the share is that group's sum, elsewhere the row's own argument: 25 in a
    // group with the sum 200 gives 12.5.
    const FormulaValue share = level > 0 ? sumOf(level) : it->argument->argument(row);
    const FormulaValue total = sumOf(it->group);
    // A null or zero total gives null instead of a division by zero, and an overflow is caught
    // below by isfinite.
    if (share.type() != FormulaValue::Type::Number || total.type() != FormulaValue::Type::Number || total.number() == 0)
        return FormulaValue();
    const double percent = 100 * share.number() / total.number();
    return std::isfinite(percent) ? FormulaValue(percent) : FormulaValue();
}

// Looks the call up by its node's address, not its wording, so it must be the same node that was
// given to add. The name picks the result from the accumulator.
FormulaValue GroupTotals::summary(const FormulaNode& call, const FormulaRow& row, int record) const {
    const auto it = std::find_if(m_calls.begin(), m_calls.end(), [&call](const Call& c) { return c.call == &call; });
    if (it == m_calls.end())
        return FormulaValue();
    const SummaryAccumulator* total = totalOf(size_t(it - m_calls.begin()), it->group, record, row);
    return total ? total->result(call.name) : FormulaValue();
}
