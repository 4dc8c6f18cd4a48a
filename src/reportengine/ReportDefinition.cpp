/*
 * Compares report objects without regard to their ids and hands those ids out, walking the
 * report's sections before those of its subreports.
 */
#include "ReportDefinition.h"

#include <QSet>

#include <algorithm>
#include <tuple>

namespace {

template <typename Visit>
void eachObject(ReportDefinition& report, Visit visit) {
    for (ReportSection& section : report.sections)
        for (ReportObject& o : section.objects)
            visit(o);
    for (SubreportDefinition& sub : report.subreports)
        for (ReportSection& section : sub.sections)
            for (ReportObject& o : section.objects)
                visit(o);
}

// Every member but the id.
auto look(const ReportObject& o) {
    // The tuple only refers to the members. One added to ReportObject must be added here too, or
    // comparisons miss it.
    return std::tie(o.kind, o.x, o.y, o.width, o.height, o.content, o.format, o.font, o.align, o.canGrow, o.lineWidth,
                    o.color, o.background, o.border, o.suppress, o.suppressIf, o.colorFormula, o.backgroundFormula,
                    o.boldIf);
}

}  // namespace

bool ReportObject::operator==(const ReportObject& other) const { return look(*this) == look(other); }

void NumberObjects(ReportDefinition& report) {
    // Starts above the highest id present, so a new id cannot meet one kept further on: 3, 3, 0
    // become 3, 4, 5.
    int next = 1;
    eachObject(report, [&next](const ReportObject& o) { next = std::max(next, o.id + 1); });
    QSet<int> taken;
    eachObject(report, [&](ReportObject& o) {
        if (o.id <= 0 || taken.contains(o.id))
            o.id = next++;
        taken.insert(o.id);
    });
}
