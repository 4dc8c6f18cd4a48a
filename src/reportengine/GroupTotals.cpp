#include "GroupTotals.h"

#include "FormulaFunctions.h"

#include <algorithm>
#include <cmath>

namespace {

// Two formulas written alike: the same names in any letter case, the same literals.
bool sameFormula(const FormulaNode& a, const FormulaNode& b) {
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

void GroupTotals::add(const FormulaNode& call, const SummaryArgument& argument,
                      const std::vector<CompiledFormula>& groups) {
    int group = 0;
    if (call.children.size() > 1) {
        const auto named = std::find_if(groups.begin(), groups.end(), [&call](const CompiledFormula& g) {
            return !g.isEmpty() && sameFormula(g.tree(), *call.children[1]);
        });
        if (named == groups.end())
            throw FormulaFunctionError{
                QStringLiteral("PercentOfSum: drugi argument ni izraz nobene od skupin poročila")};
        group = int(named - groups.begin()) + 1;
    }
    m_percents.push_back(Percent{&call, &argument, group});
}

bool GroupTotals::gather(ReportRows& rows, const std::vector<CompiledFormula>& groups, int count) {
    const size_t percents = m_percents.size();
    m_groups = &groups;
    if (m_levels.empty()) {
        m_levels.resize(groups.size() + 1);
        m_levels[0].starts = {1};
        m_levels[0].keys = {FormulaValue()};
        m_levels[0].sums.assign(percents, qint64(0));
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
        const int changed = m_read == 1 ? 1 : ChangedGroupLevel(keys, m_keys);
        for (size_t l = size_t(changed); l < m_levels.size(); ++l) {
            Level& level = m_levels[l];
            level.starts.push_back(m_read);
            level.keys.push_back(keys[l - 1]);
            level.sums.insert(level.sums.end(), percents, FormulaValue(qint64(0)));
        }
        for (size_t p = 0; p < percents; ++p) {
            const FormulaValue v = m_percents[p].argument->argument(rows);
            if (v.type() != FormulaValue::Type::Number)
                continue;
            for (Level& level : m_levels) {
                FormulaValue& sum = level.sums[level.sums.size() - percents + p];
                sum = FormulaValue::plus(sum, v);
            }
        }
        m_keys = std::move(keys);
    }
    return true;
}

std::optional<size_t> GroupTotals::groupOf(int level, int record, const FormulaRow& row) const {
    if (!m_gathered || record < 1 || record > m_read || level < 0 || size_t(level) >= m_levels.size())
        return std::nullopt;
    const Level& l = m_levels[size_t(level)];
    const size_t group = size_t(std::upper_bound(l.starts.begin(), l.starts.end(), record) - l.starts.begin()) - 1;
    if (level > 0 && !((*m_groups)[size_t(level) - 1].evaluate(row) == l.keys[group]))
        return std::nullopt;  // the rows changed since the pass
    return group;
}

std::optional<FormulaValue> GroupTotals::percent(const FormulaNode& call, const FormulaRow& row, int record,
                                                 int level) const {
    const auto it =
        std::find_if(m_percents.begin(), m_percents.end(), [&call](const Percent& p) { return p.call == &call; });
    if (it == m_percents.end())
        return std::nullopt;
    const size_t p = size_t(it - m_percents.begin());
    const auto sumOf = [&](int of) {
        const std::optional<size_t> group = groupOf(of, record, row);
        return group ? m_levels[size_t(of)].sums[*group * m_percents.size() + p] : FormulaValue();
    };
    if (level > 0 && level < it->group)
        return FormulaValue();  // a footer outside the group asked for
    const FormulaValue share = level > 0 ? sumOf(level) : it->argument->argument(row);
    const FormulaValue total = sumOf(it->group);
    if (share.type() != FormulaValue::Type::Number || total.type() != FormulaValue::Type::Number || total.number() == 0)
        return FormulaValue();
    const double percent = 100 * share.number() / total.number();
    return std::isfinite(percent) ? FormulaValue(percent) : FormulaValue();
}
