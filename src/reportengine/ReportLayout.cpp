#include "ReportLayout.h"

#include "FormulaError.h"
#include "GroupTotals.h"
#include "PdfExport.h"
#include "SummaryAccumulator.h"

#include "platform/Regional.h"

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QSet>

#include <cmath>
#include <map>
#include <memory>
#include <utility>

namespace {

using Kind = ReportSection::Kind;

// Marks replaced once the page is finished, and once the pages are counted.
const QString kPageNumber = QStringLiteral("\x01PAGE\x01");
const QString& kPageCount = PageCountMark();

struct Summary {
    const FormulaNode* call;
    const SummaryArgument* argument;
    std::vector<SummaryAccumulator> levels;  // 0 the whole report, 1.. the groups
    int group = 0;                           // the group its second argument names
};

// The rows' scope, also collecting the summaries the formulas use.
class LayoutScope : public FormulaScope {
public:
    LayoutScope(ReportRows& rows, const std::vector<CompiledFormula>& groups) : m_rows(rows), m_groups(groups) {}
    int fieldIndex(const QString& alias, const QString& field) const override {
        return m_rows.fieldIndex(alias, field);
    }
    std::optional<QString> formulaText(const QString& name) const override { return m_rows.formulaText(name); }
    std::optional<FormulaValue> parameter(const QString& name) const override { return m_rows.parameter(name); }
    void registerSummary(const FormulaNode& call, const SummaryArgument& argument) const override {
        if (GroupTotals::isPercent(call))
            totals.add(call, argument, m_groups);
        else
            summaries.push_back(
                Summary{&call, &argument, {}, call.children.size() > 1 ? totals.add(call, argument, m_groups) : 0});
    }
    mutable std::vector<Summary> summaries;
    mutable GroupTotals totals;

private:
    ReportRows& m_rows;
    const std::vector<CompiledFormula>& m_groups;
};

// A copy of one row, read by the sections printed for it.
class Snapshot : public FormulaRow {
public:
    std::vector<FormulaValue> values;
    const std::vector<Summary>* summaries = nullptr;
    int level = 0;  // the summaries of this group level answer
    const GroupTotals* totals = nullptr;
    int record = 0;          // the row read so many-th, from 1
    bool afterRows = false;  // the report footer

    const FormulaValue& field(int index) const override { return values[size_t(index)]; }
    std::optional<FormulaValue> summary(const FormulaNode& call) const override {
        if (totals && !totals->empty())
            if (std::optional<FormulaValue> percent = totals->percent(call, *this, record, level))
                return percent;
        for (const Summary& s : *summaries)
            if (s.call == &call && size_t(level) < s.levels.size()) {
                if (s.group == 0 || level == s.group)
                    return s.levels[size_t(level)].result(call.name);
                // The group is not read to its end here: its total from the pass; outside it none.
                if (level > s.group || (level == 0 && !afterRows))
                    return totals->summary(call, *this, record);
                return FormulaValue();
            }
        return std::nullopt;
    }
};

// A kept-together group is laid out as usual from a checkpoint; when it
// runs over the page it started on (below the page's top), everything
// since the checkpoint is taken back and its rows are laid out again on
// a new page.
struct KeptGroup {
    int level = 0;
    int changed = 0;  // the level its first row started groups from
    qsizetype pages = 0, items = 0, segments = 0;
    double y = 0, headerTop = 0, bodyBottom = 0;
    int record = 0;
    std::vector<std::vector<SummaryAccumulator>> summaries;
    std::vector<FormulaValue> keys;
    Snapshot current;
    bool first = true;
    // Every row laid out since the checkpoint, in order, so that the replay need not read the row
    // source again.
    std::vector<Snapshot> rows;
};

}  // namespace

// Gives the size in millimetres. Any name but A3, in either letter case, means A4, so a landscape
// page with an empty size is 297 wide and 210 high.
QSizeF PageSizeOf(const PageSetup& page) {
    const bool a3 = page.size.compare(QStringLiteral("A3"), Qt::CaseInsensitive) == 0;
    QSizeF size = a3 ? QSizeF(297, 420) : QSizeF(210, 297);
    if (page.landscape)
        size.transpose();
    return size;
}

namespace {

class Layout {
public:
    Layout(const ReportDefinition& report, ReportRows& rows, const LayoutContext& context, PageSink& sink)
        : m_report(report),
          m_rows(rows),
          m_context(context),
          m_sink(sink),
          m_scope(rows, m_groupKeys) {
        m_model.pageSize = PageSizeOf(report.page);
        for (const ReportSection& s : report.sections)
            m_sections[{int(s.kind), s.group}].push_back(&s);
    }

    void run() {
        start();
        while (advance(1 << 30)) {}
    }

    void start() {
        m_sink.begin(m_model.pageSize);
        m_rows.open();
        compileAll();
        const int levels = int(m_report.groups.size());
        for (Summary& s : m_scope.summaries)
            s.levels.assign(size_t(levels + 1), SummaryAccumulator());

        m_current = beforeFirstRow(m_rows.columnCount());
        // The first page: the report header, then the page header under it.
        newPage();
        m_y = m_report.page.marginTop;
        placeAll(Kind::ReportHeader, 0, m_current);
        m_headerTop = m_y;
        m_y += sectionsHeight(Kind::PageHeader);
    }

    // Up to `count` more rows; false once the report is finished.
    bool advance(int count) {
        if (m_done)
            return false;
        if (!m_scope.totals.empty() && !m_scope.totals.gathered()) {
            m_scope.totals.gather(m_rows, m_groupKeys, count);  // the pass before the rows laid out
            return true;
        }
        for (int i = 0; i < count; ++i)
            if (!m_rows.next()) {
                end();
                return false;
            } else
                handleRow(snapshot());
        return true;
    }

    bool done() const { return m_done; }

private:
    void end() {
        if (!m_first)
            closeGroupsKept(1, sectionsHeight(Kind::ReportFooter) > 0);
        m_current.level = 0;
        m_current.afterRows = true;
        printAll(Kind::ReportFooter, 0, m_current);
        finishPage(m_current);
        m_kept.reset();
        handOver(m_model.pages.size());
        m_sink.counted(m_segmentStarts[m_segment], m_base - m_segmentStarts[m_segment]);
        m_sink.finish();
        m_done = true;
    }

    // The first `count` pages held go to the sink, their page numbers in place.
    void handOver(qsizetype count) {
        for (qsizetype i = 0; i < count; ++i) {
            const int page = m_base + int(i);
            while (m_segment + 1 < m_segmentStarts.size() && m_segmentStarts[m_segment + 1] <= page) {
                ++m_segment;
                const int first = m_segmentStarts[m_segment - 1];
                m_sink.counted(first, m_segmentStarts[m_segment] - first);
            }
            const QString number = QString::number(page - m_segmentStarts[m_segment] + 1);
            Page& p = m_model.pages[i];
            for (PageItem& item : p.items)
                if (item.kind == PageItem::Kind::Text && item.text.contains(kPageNumber))
                    item.text.replace(kPageNumber, number);
            m_sink.page(std::move(p));
        }
        m_model.pages.remove(0, count);
        m_base += int(count);
    }

    // The pages before the current one are finished, but for those a kept group may take back.
    void handOverFinished() {
        const qsizetype held = m_model.pages.size();
        const qsizetype free = m_kept ? qsizetype(m_kept->pages) - 1 - m_base : held;
        if (free > 0)
            handOver(qMin(free, held));
    }

    // Before the first row every field is null.
    Snapshot beforeFirstRow(int columns) const {
        Snapshot s;
        s.summaries = &m_scope.summaries;
        s.totals = &m_scope.totals;
        s.values.assign(size_t(columns), FormulaValue());
        return s;
    }

    Snapshot snapshot() {
        Snapshot s;
        s.summaries = &m_scope.summaries;
        s.totals = &m_scope.totals;
        s.record = ++m_read;
        s.values.reserve(size_t(m_rows.columnCount()));
        for (int i = 0; i < m_rows.columnCount(); ++i)
            s.values.push_back(m_rows.field(i));
        return s;
    }

    void compileAll() {
        for (const ReportGroup& g : m_report.groups)
            m_groupKeys.push_back(
                CompiledFormula::compile(g.expression, QStringLiteral("skupini ") + g.expression, m_scope));
        for (const ReportSection& s : m_report.sections) {
            compileHiding(s, m_scope, m_suppressions);
            for (const ReportObject& o : s.objects) {
                try {
                    compileObject(o);
                } catch (EFormulaError& e) {
                    e.setObjectId(o.id);
                    throw;
                }
            }
        }
    }

    void compileObject(const ReportObject& o) {
        compileHiding(o, m_scope, m_suppressions);
        compileLooks(o, m_scope, m_suppressions);
        QString text;
        switch (o.kind) {
            case ReportObject::Kind::Field:
                text = o.content;
                break;
            case ReportObject::Kind::Formula:
                text = QStringLiteral("{@") + o.content + u'}';
                break;
            case ReportObject::Kind::Parameter:
                text = QStringLiteral("{?") + o.content + u'}';
                break;
            default:
                return;
        }
        m_formulas[&o] = std::make_unique<CompiledFormula>(
            CompiledFormula::compile(text, QStringLiteral("polju ") + o.content, m_scope));
    }

    // A section's or object's hiding formula, compiled once.
    using Hidings = std::map<const void*, std::unique_ptr<CompiledFormula>>;
    template <typename Part>
    static void compileHiding(const Part& part, const FormulaScope& scope, Hidings& hidings) {
        if (!part.suppressIf.trimmed().isEmpty())
            hidings[&part] = std::make_unique<CompiledFormula>(
                CompiledFormula::compile(part.suppressIf, QStringLiteral("pogoju skrivanja"), scope));
    }

    // An object's formulas of its looks, compiled once (by the formula's text in the object).
    static void compileLooks(const ReportObject& o, const FormulaScope& scope, Hidings& compiled) {
        for (const auto& [formula, name] :
             {std::pair{&o.colorFormula, "barvi po formuli"}, std::pair{&o.backgroundFormula, "ozadju po formuli"},
              std::pair{&o.boldIf, "pogoju krepkosti"}})
            if (!formula->trimmed().isEmpty())
                compiled[formula] = std::make_unique<CompiledFormula>(
                    CompiledFormula::compile(*formula, QLatin1StringView(name), scope));
    }

    // The looks the object's formulas give it for the row: its item's colour
    // and bold; the background it is filled with is returned.
    static QString restyle(const ReportObject& o, const FormulaRow& row, const Hidings& compiled, PageItem& item) {
        const auto colour = [&](const QString& formula, const QString& designed) {
            const auto it = compiled.find(&formula);
            if (it == compiled.end())
                return designed;
            const FormulaValue v = it->second->evaluate(row);
            const QColor c = v.type() == FormulaValue::Type::Text ? QColor::fromString(v.text().trimmed()) : QColor();
            return c.isValid() ? c.name() : designed;  // empty or null: as designed
        };
        item.color = colour(o.colorFormula, item.color);
        if (const auto it = compiled.find(&o.boldIf); it != compiled.end() && it->second->selects(row))
            item.font.bold = true;
        const QString background = colour(o.backgroundFormula, o.background);
        if (item.kind == PageItem::Kind::Rect)
            item.fill = background;
        return background;
    }

    // Not printed: suppressed, or its formula true for the row.
    template <typename Part>
    static bool hidden(const Part& part, const FormulaRow& row, const Hidings& hidings) {
        // The fixed flag wins, so the formula is not evaluated for a part that is switched off.
        if (part.suppress)
            return true;
        if (part.suppressIf.isEmpty())
            return false;
        const auto it = hidings.find(&part);
        // A formula of blanks only has no entry, so the part is printed.
        return it != hidings.end() && it->second->selects(row);
    }
    template <typename Part>
    bool hidden(const Part& part, const FormulaRow& row) const {
        return hidden(part, row, m_suppressions);
    }

    // Nothing printed yet below the page's headers.
    bool atPageTop() const { return m_y <= bodyTop(m_base + int(m_model.pages.size()) - 1) + 1e-9; }

    // The next section starts a new page unless the page is still empty.
    void breakPage(const Snapshot& row) {
        // Without this, a group that ends with a new page, followed by a section that asks for one
        // before it, would leave an empty page between them.
        if (atPageTop())
            return;
        finishPage(row);
        newPage();
    }

    void handleRow(const Snapshot& row) {
        std::vector<FormulaValue> rowKeys;
        for (const CompiledFormula& g : m_groupKeys)
            rowKeys.push_back(g.evaluate(row));
        const int changed = m_first ? 1 : ChangedGroupLevel(rowKeys, m_keys);  // the outermost that changed
        if (!m_first)
            closeGroupsKept(changed);
        openRow(row, changed, std::move(rowKeys));
    }

    // The row after the groups it ends are closed: the headers of the groups
    // it starts from level `changed` in, then its details.
    void openRow(const Snapshot& row, int changed, std::vector<FormulaValue> rowKeys) {
        const int levels = int(m_report.groups.size());
        for (int l = changed; l <= levels && !m_kept; ++l)
            if (m_report.groups[l - 1].keepTogether)
                keepFrom(l, changed);
        if (m_kept)
            m_kept->rows.push_back(row);
        for (int l = changed; l <= levels; ++l)
            printAll(Kind::GroupHeader, l, row);
        m_record += 1;
        for (Summary& s : m_scope.summaries) {
            const FormulaValue v = s.argument->argument(row);
            for (SummaryAccumulator& a : s.levels)
                a.add(v);
        }
        printAll(Kind::Details, 0, row);
        m_keys = std::move(rowKeys);
        m_current = row;
        m_first = false;
        settleKeptGroup();
    }

    void keepFrom(int level, int changed) {
        KeptGroup& k = m_kept.emplace();
        k.level = level;
        k.changed = changed;
        k.pages = m_base + m_model.pages.size();
        k.items = m_model.pages.last().items.size();
        k.segments = qsizetype(m_segmentStarts.size());
        k.y = m_y;
        k.headerTop = m_headerTop;
        k.bodyBottom = m_bodyBottom;
        k.record = m_record;
        for (const Summary& s : m_scope.summaries)
            k.summaries.push_back(s.levels);
        k.keys = m_keys;
        k.current = m_current;
        k.first = m_first;
        m_keptOverflow = false;
    }

    // Returns true when the kept group was laid out again.
    bool settleKeptGroup() {
        if (!m_kept || !m_keptOverflow)
            return false;
        KeptGroup k = std::move(*m_kept);
        m_kept.reset();
        m_keptOverflow = false;
        if (k.y <= bodyTop(int(k.pages) - 1) + 1e-9)
            return false;  // it started at the top: longer than a page, it breaks
        m_model.pages.resize(k.pages - m_base);
        m_model.pages.last().items.resize(k.items);
        m_segmentStarts.resize(size_t(k.segments));
        m_y = k.y;
        m_headerTop = k.headerTop;
        m_bodyBottom = k.bodyBottom;
        m_record = k.record;
        for (size_t i = 0; i < m_scope.summaries.size(); ++i)
            m_scope.summaries[i].levels = k.summaries[i];
        m_keys = k.keys;
        m_current = k.current;
        m_first = k.first;
        finishPage(m_current);
        newPage();
        for (size_t i = 0; i < k.rows.size(); ++i) {
            if (i > 0) {
                handleRow(k.rows[i]);
                continue;
            }
            std::vector<FormulaValue> keys;
            for (const CompiledFormula& g : m_groupKeys)
                keys.push_back(g.evaluate(k.rows[0]));
            openRow(k.rows[0], k.changed, std::move(keys));
        }
        return true;
    }

    // Closing groups may end a kept group, whose footers must fit as well.
    void closeGroupsKept(int level, bool more = true) {
        closeGroups(level, m_current, more);
        // The rollback also removed the footers just printed. The replay has rebuilt the totals up
        // to the last row, so the same groups are closed again on the new page.
        if (settleKeptGroup())
            closeGroups(level, m_current, more);
        // The checkpoint ends with its group. One held for level 2 is dropped when closing from
        // level 1 or 2, but stays when only level 3 closes.
        if (m_kept && level <= m_kept->level)
            m_kept.reset();
    }

    // Footers from the innermost group out to `level`, with their summaries;
    // then those groups start again. After the last group a new page is
    // started only for what still follows.
    void closeGroups(int level, Snapshot& last, bool more = true) {
        const int levels = int(m_report.groups.size());
        bool newPage = false;
        bool resetNumbers = false;
        for (int l = levels; l >= level; --l) {
            last.level = l;
            printAll(Kind::GroupFooter, l, last);
            for (Summary& s : m_scope.summaries)
                s.levels[size_t(l)] = SummaryAccumulator();
            newPage = newPage || m_report.groups[l - 1].newPageAfter;
            resetNumbers =
                resetNumbers || (m_report.groups[l - 1].newPageAfter && m_report.groups[l - 1].resetPageNumber);
        }
        last.level = 0;
        if (newPage && more) {
            finishPage(last);
            this->newPage();
            if (resetNumbers)
                m_segmentStarts.push_back(m_base + int(m_model.pages.size()) - 1);
        }
    }

    void newPage() {
        handOverFinished();
        m_model.pages.append(Page());
        m_y = m_report.page.marginTop;
        const double headerHeight = sectionsHeight(Kind::PageHeader);
        m_headerTop = m_y;
        m_y += headerHeight;
        m_bodyBottom = m_model.pageSize.height() - m_report.page.marginBottom - sectionsHeight(Kind::PageFooter);
    }

    // Where the body of a page starts: under the page header (and on the
    // first page under the report header).
    double bodyTop(int page) const {
        // Must match the start set by run() and newPage(), since atPageTop() compares the current
        // position with it.
        double top = m_report.page.marginTop + sectionsHeight(Kind::PageHeader);
        if (page == 0)
            top += sectionsHeight(Kind::ReportHeader);
        return top;
    }

    // Adds up designed heights, leaving out sections switched off by the fixed flag. Hiding
    // formulas are not asked, since no row is known here.
    double sectionsHeight(Kind kind) const {
        double h = 0;
        const auto it = m_sections.find({int(kind), 0});
        if (it != m_sections.end())
            for (const ReportSection* s : it->second)
                if (!s->suppress)
                    h += s->height;
        return h;
    }

    // Page header and footer of the page just filled, with the row it ended on.
    void finishPage(const Snapshot& row) {
        if (row.afterRows) {  // the page bands of the last page: its last row's groups
            Snapshot last = row;
            last.afterRows = false;
            return finishPage(last);
        }
        const double saved = m_y;
        m_y = m_headerTop;
        placeAll(Kind::PageHeader, 0, row);
        m_y = m_model.pageSize.height() - m_report.page.marginBottom - sectionsHeight(Kind::PageFooter);
        placeAll(Kind::PageFooter, 0, row);
        m_y = saved;
        m_model.pages.last().items.squeeze();  // pages wait for a kept group or their sink: no room kept for more
    }

    // For sections in the body flow, which may move to a new page; placeAll() below puts sections
    // at the current position and never breaks.
    void printAll(Kind kind, int group, const Snapshot& row) {
        const auto it = m_sections.find({int(kind), group});
        if (it == m_sections.end())
            return;
        for (const ReportSection* s : it->second)
            print(*s, row);
    }

    void placeAll(Kind kind, int group, const Snapshot& row) {
        const auto it = m_sections.find({int(kind), group});
        if (it == m_sections.end())
            return;
        for (const ReportSection* s : it->second)
            if (!hidden(*s, row))
                m_y += place(*s, row, m_y);
    }

    // A body section: on this page when it fits, else on a new one.
    void print(const ReportSection& section, const Snapshot& row) {
        if (hidden(section, row))
            return;
        // Read after the hidden check, so a section that is not printed leaves the break waiting
        // for the next one that is.
        const bool breakAsked = std::exchange(m_breakPending, false);
        if (section.newPageBefore || breakAsked)
            breakPage(row);
        std::vector<PageItem> items;
        // Built before the page is chosen, because the height depends on how far texts and
        // subreports grow.
        const double height = build(section, row, &items);
        // At the top of a page the section is printed even if it is too tall, as a new page would
        // offer no more room. The small tolerance keeps rounding from pushing out a section that
        // fits exactly.
        if (m_y + height > m_bodyBottom + 1e-9 && !atPageTop()) {
            // Only running out of room marks the kept group for a replay; a break asked for by a
            // section does not.
            m_keptOverflow = m_kept.has_value();
            finishPage(row);
            newPage();
        }
        for (PageItem& item : items) {
            item.rect.translate(m_report.page.marginLeft, m_y);
            m_model.pages.last().items.append(item);
        }
        m_y += height;
        // Only noted here and carried out before the next printed section, so a last section
        // asking for a break leaves no empty page.
        m_breakPending = section.newPageAfter;
    }

    double place(const ReportSection& section, const Snapshot& row, double y) {
        std::vector<PageItem> items;
        const double height = build(section, row, &items);
        for (PageItem& item : items) {
            item.rect.translate(m_report.page.marginLeft, y);
            m_model.pages.last().items.append(item);
        }
        return height;
    }

    // The items of a section relative to its top left corner; returns its height.
    double build(const ReportSection& section, const Snapshot& row, std::vector<PageItem>* items) {
        double growth = 0;
        double growFrom = section.height;
        for (const ReportObject& o : section.objects) {
            if (hidden(o, row))
                continue;
            PageItem item = itemOf(o);
            const QString background = restyle(o, row, m_suppressions, item);
            switch (o.kind) {
                case ReportObject::Kind::Line:
                case ReportObject::Kind::Box:
                    break;
                case ReportObject::Kind::Picture: {
                    const QString file = QDir(m_context.pictureFolder).filePath(o.content);
                    // Read now: the file may hold another row's picture by the time the page is written.
                    const QImage picture = QFileInfo::exists(file) ? QImage(file) : QImage();
                    if (picture.isNull())
                        continue;  // a missing picture leaves its place empty
                    item.kind = PageItem::Kind::Image;
                    item.text = file;
                    item.picture = picture;
                    break;
                }
                case ReportObject::Kind::Subreport: {
                    const double blockHeight = subreportBlock(o, row, items);
                    if (blockHeight > o.height) {
                        growth = qMax(growth, blockHeight - o.height);
                        growFrom = qMin(growFrom, o.y + o.height);
                    }
                    continue;
                }
                default:
                    item.kind = PageItem::Kind::Text;
                    item.text = o.kind == ReportObject::Kind::Special && o.content == QStringLiteral("groupName")
                                    ? groupName(section, row, o.format)
                                    : text(o, row, &item);
                    if (o.canGrow) {
                        const double needed = textHeight(item.text, o);
                        if (needed > o.height) {
                            growth = qMax(growth, needed - o.height);
                            growFrom = qMin(growFrom, o.y + o.height);
                            item.rect.setHeight(needed);
                        }
                    } else {
                        item.text = clipped(item.text, o);
                    }
                    break;
            }
            frame(o, background, item.rect, items);
            items->push_back(item);
        }
        if (growth > 0)
            for (size_t i = 0; i < items->size(); ++i)
                if ((*items)[i].rect.y() >= growFrom - 1e-9 && !m_subreportItems.contains(int(i)))
                    (*items)[i].rect.translate(0, growth);
        m_subreportItems.clear();
        return section.height + growth;
    }

    // A subreport's rows laid out one under the other inside its object; the
    // items go to `items`, the height they take is returned.
    double subreportBlock(const ReportObject& o, const Snapshot& row, std::vector<PageItem>* items) {
        const auto sub = std::find_if(m_report.subreports.begin(), m_report.subreports.end(),
                                      [&o](const SubreportDefinition& s) { return s.name == o.content; });
        if (sub == m_report.subreports.end() || !m_context.subreportRows)
            return 0;
        QList<QPair<QString, FormulaValue>> links;
        for (const SubreportLink& link : sub->links) {
            auto& compiled = m_linkFormulas[&link];
            if (!compiled)
                compiled = std::make_unique<CompiledFormula>(
                    CompiledFormula::compile(link.mainField, QStringLiteral("povezavi ") + link.mainField, m_scope));
            links.append({link.subField, compiled->evaluate(row)});
        }
        const std::unique_ptr<ReportRows> rows = m_context.subreportRows(*sub, links);
        if (!rows)
            return 0;
        rows->open();
        // The subreport's own summaries, over its rows (its report footer shows them).
        const std::vector<CompiledFormula> noGroups;
        LayoutScope scope(*rows, noGroups);
        std::map<const ReportObject*, std::unique_ptr<CompiledFormula>> formulas;
        Hidings hidings;
        double y = 0;
        const auto addSections = [&](Kind kind, const Snapshot& subRow) {
            for (const ReportSection& section : sub->sections) {
                if (section.kind != kind || section.suppress)
                    continue;
                for (const ReportObject& so : section.objects) {
                    if (hidden(so, subRow, hidings))
                        continue;
                    PageItem item = itemOf(so);
                    const QString background = restyle(so, subRow, hidings, item);
                    item.rect.translate(o.x, o.y + y);
                    if (so.kind == ReportObject::Kind::Text) {
                        item.text = so.content;
                    } else if (const auto f = formulas.find(&so); f != formulas.end()) {
                        const FormulaValue v = f->second->evaluate(subRow);
                        keepDate(v, so, item);
                        item.text = clipped(display(v, so.format), so);
                    } else if (so.kind != ReportObject::Kind::Line && so.kind != ReportObject::Kind::Box) {
                        continue;
                    }
                    const size_t before = items->size();
                    frame(so, background, item.rect, items);
                    items->push_back(item);
                    for (size_t i = before; i < items->size(); ++i)
                        m_subreportItems.insert(int(i));
                }
                y += section.height;
            }
        };
        for (const ReportSection& section : sub->sections)
            for (const ReportObject& so : section.objects) {
                if (so.kind == ReportObject::Kind::Field || so.kind == ReportObject::Kind::Formula)
                    formulas[&so] = std::make_unique<CompiledFormula>(CompiledFormula::compile(
                        so.kind == ReportObject::Kind::Field ? so.content : QStringLiteral("{@") + so.content + u'}',
                        so.content, scope));
                compileHiding(so, scope, hidings);
                compileLooks(so, scope, hidings);
            }
        for (Summary& s : scope.summaries)
            s.levels.resize(1);
        if (!scope.totals.empty())
            while (scope.totals.gather(*rows, noGroups, 1 << 30)) {}
        Snapshot none = beforeFirstRow(rows->columnCount());
        none.summaries = &scope.summaries;
        none.totals = &scope.totals;
        addSections(Kind::ReportHeader, none);
        Snapshot subRow = none;
        while (rows->next()) {
            subRow.record += 1;
            for (int i = 0; i < rows->columnCount(); ++i)
                subRow.values[size_t(i)] = rows->field(i);
            for (Summary& s : scope.summaries)
                s.levels[0].add(s.argument->argument(subRow));
            addSections(Kind::Details, subRow);
        }
        addSections(Kind::ReportFooter, subRow);
        return y;
    }

    // An object's item as designed: place, font, colours; text kinds are texts.
    static PageItem itemOf(const ReportObject& o) {
        PageItem item;
        item.rect = QRectF(o.x, o.y, o.width, o.height);
        item.font = o.font;
        item.align = o.align;
        item.lineWidth = o.lineWidth;
        item.color = o.color;
        if (o.kind == ReportObject::Kind::Line) {
            item.kind = PageItem::Kind::Line;
        } else if (o.kind == ReportObject::Kind::Box) {
            item.kind = PageItem::Kind::Rect;
            item.fill = o.background;
        }
        return item;
    }

    // The filled area and frame under an object other than a box, in the rectangle it takes.
    static void frame(const ReportObject& o, const QString& background, const QRectF& rect,
                      std::vector<PageItem>* items) {
        if (o.kind == ReportObject::Kind::Box || o.kind == ReportObject::Kind::Line ||
            (background.isEmpty() && o.border <= 0))
            return;
        PageItem area;
        area.kind = PageItem::Kind::Rect;
        area.rect = rect;
        area.fill = background;
        area.stroked = o.border > 0;
        area.lineWidth = o.border;
        items->push_back(area);
    }

    // The value of a band's group (of the innermost group outside group bands); empty without groups.
    QString groupName(const ReportSection& section, const Snapshot& row, const QString& format) const {
        // In a details section, whose group is 0, a report with two groups uses the key of level
        // 2.
        const int group = section.group > 0 ? section.group : int(m_groupKeys.size());
        if (group < 1 || group > int(m_groupKeys.size()))
            return {};
        return display(m_groupKeys[size_t(group - 1)].evaluate(row), format);
    }

    // The text an object shows for the row; a field's date value kept in `item`.
    QString text(const ReportObject& o, const Snapshot& row, PageItem* item = nullptr) const {
        const Regional& r = Regional::system();
        switch (o.kind) {
            case ReportObject::Kind::Text:
                return o.content;
            case ReportObject::Kind::Special:
                if (o.content == QStringLiteral("pageNumber"))
                    return kPageNumber;
                if (o.content == QStringLiteral("pageCount"))
                    return kPageCount;
                if (o.content == QStringLiteral("pageNofM"))
                    return QStringLiteral("Stran ") + kPageNumber + QStringLiteral(" od ") + kPageCount;
                if (o.content == QStringLiteral("printDate"))
                    return r.dateToStr(m_context.printTime.date());
                if (o.content == QStringLiteral("printTime"))
                    return r.formatDateTime(r.longTimeFormat, m_context.printTime);
                if (o.content == QStringLiteral("reportTitle"))
                    return m_context.title;
                if (o.content == QStringLiteral("recordNumber"))
                    return QString::number(m_record);
                return {};
            default: {
                const auto it = m_formulas.find(&o);
                if (it == m_formulas.end())
                    return {};
                const FormulaValue v = it->second->evaluate(row);
                if (item)
                    keepDate(v, o, *item);
                return display(v, o.format);
            }
        }
    }

    // A date or date-time value kept beside its text, with the object's format.
    static void keepDate(const FormulaValue& v, const ReportObject& o, PageItem& item) {
        if (v.type() == FormulaValue::Type::Date)
            item.value = v.date();
        else if (v.type() == FormulaValue::Type::DateTime)
            item.value = v.dateTime();
        else
            return;
        item.format = o.format;
    }

    static bool isWhole(const FormulaValue& v) {
        if (v.isExact())
            return v.exact().rounded(0) == v.exact();
        return v.number() == std::trunc(v.number());
    }

    static QString display(const FormulaValue& v, const QString& format) {
        const Regional& r = Regional::system();
        QString text;
        switch (v.type()) {
            case FormulaValue::Type::Number:
                if (!format.isEmpty())
                    text = v.formatNumber(format);
                else
                    text = v.formatNumber(isWhole(v) ? QStringLiteral("#,##0") : QStringLiteral("#,##0.00"));
                break;
            case FormulaValue::Type::Date:
                text = r.formatDateTime(format.isEmpty() ? r.shortDateFormat : format, v.date());
                break;
            case FormulaValue::Type::DateTime:
                text = format.isEmpty() ? r.dateTimeToStr(v.dateTime()) : r.formatDateTime(format, v.dateTime());
                break;
            default:
                text = v.display();
        }
        // Texts of the system end their lines with a carriage return.
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(u'\r', u'\n');
        return text;
    }

    // Millimetres the text needs in the object's width, broken into lines as
    // every output breaks it.
    static double textHeight(const QString& text, const ReportObject& o) {
        constexpr double pointsPerMm = 72.0 / 25.4;
        const auto widthOf = [&o](const QString& word) { return TextAdvance(o.font, word); };
        qsizetype lines = 0;
        // A paragraph without lines still takes the height of one, so blank lines count.
        for (const TextParagraph& paragraph :
             BreakText(text, o.width * pointsPerMm, widthOf(QStringLiteral(" ")), widthOf))
            lines += qMax<qsizetype>(1, paragraph.lines.size());
        const TextLineMetrics metrics = TextLines(o.font);
        // Three lines of 12 points are 36 points, which is 12.7 millimetres.
        return lines == 0 ? 0 : (lines * metrics.height) / pointsPerMm;
    }

    // The lines of a text that does not grow whose baselines lie in its box
    // (the first always): what lies below is not printed by any output.
    static QString clipped(const QString& text, const ReportObject& o) {
        if (text.contains(kPageNumber) || text.contains(kPageCount))
            return text;  // resolved later, one short line
        constexpr double pointsPerMm = 72.0 / 25.4;
        // One line that fits (the first line always shows): most fields, measured once.
        if (!text.contains(u'\n') && TextAdvance(o.font, text) <= o.width * pointsPerMm)
            return text;
        const auto widthOf = [&o](const QString& word) { return TextAdvance(o.font, word); };
        const TextLineMetrics metrics = TextLines(o.font);
        const double box = o.height * pointsPerMm + 1e-6;
        QStringList kept;
        int line = 0;
        for (const TextParagraph& paragraph :
             BreakText(text, o.width * pointsPerMm, widthOf(QStringLiteral(" ")), widthOf)) {
            qsizetype end = 0;
            for (const TextLine& l : paragraph.lines) {
                if (line > 0 && metrics.ascent + line * metrics.height > box)
                    break;
                end = l.end;
                ++line;
            }
            if (end < paragraph.words.size()) {
                if (end > 0)
                    kept << paragraph.words.mid(0, end).join(u' ');
                return kept.join(u'\n');
            }
            kept << paragraph.words.join(u' ');
        }
        return text;
    }

    const ReportDefinition& m_report;
    ReportRows& m_rows;
    LayoutContext m_context;
    PageSink& m_sink;
    LayoutScope m_scope;
    PageModel m_model;
    std::map<std::pair<int, int>, std::vector<const ReportSection*>> m_sections;
    std::vector<CompiledFormula> m_groupKeys;
    std::map<const ReportObject*, std::unique_ptr<CompiledFormula>> m_formulas;
    Hidings m_suppressions;  // of sections and objects
    std::map<const SubreportLink*, std::unique_ptr<CompiledFormula>> m_linkFormulas;
    QSet<int> m_subreportItems;           // items of the section being built that a subreport placed
    std::vector<int> m_segmentStarts{0};  // pages where page numbering starts again
    size_t m_segment = 0;                 // of the next page handed over
    int m_base = 0;                       // pages handed over; m_model holds the rest
    bool m_done = false;
    std::optional<KeptGroup> m_kept;
    bool m_keptOverflow = false;  // the kept group ran over a page
    bool m_breakPending = false;  // the last section printed asks for a new page
    Snapshot m_current;           // the last row laid out
    std::vector<FormulaValue> m_keys;
    bool m_first = true;
    double m_y = 0;
    double m_headerTop = 0;
    double m_bodyBottom = 0;
    int m_record = 0;
    int m_read = 0;  // rows read
};

}  // namespace

namespace {

// The pages kept together, counted as they come.
class CollectedPages : public PageSink {
public:
    PageModel model;
    void begin(const QSizeF& pageSize) override { model.pageSize = pageSize; }
    void page(Page&& page) override { model.pages.append(std::move(page)); }
    void counted(int first, int count) override {
        for (int p = first; p < first + count; ++p)
            FillPageCount(model.pages[p], count);
    }
    void finish() override {}
};

}  // namespace

PageModel LayOutReport(const ReportDefinition& report, ReportRows& rows, const LayoutContext& context) {
    CollectedPages pages;
    LayOutReport(report, rows, context, pages);
    return std::move(pages.model);
}

void LayOutReport(const ReportDefinition& report, ReportRows& rows, const LayoutContext& context, PageSink& sink) {
    Layout(report, rows, context, sink).run();
}

struct ReportLayoutRun::State {
    State(const ReportDefinition& report, ReportRows& rows, const LayoutContext& context, PageSink& sink)
        : layout(report, rows, context, sink) {}
    Layout layout;
};

ReportLayoutRun::ReportLayoutRun(const ReportDefinition& report, ReportRows& rows, const LayoutContext& context,
                                 PageSink& sink)
    : m_state(std::make_unique<State>(report, rows, context, sink)) {
    m_state->layout.start();
}

ReportLayoutRun::~ReportLayoutRun() = default;

bool ReportLayoutRun::advance(int rows) { return m_state->layout.advance(rows); }

bool ReportLayoutRun::finished() const { return m_state->layout.done(); }
