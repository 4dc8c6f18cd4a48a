/*
 * Walks the places of a report definition where a formula stands, and builds the use check and the
 * renaming on that walk. One template serves the editable and the const report, and each visit
 * gets a place whose text points into the report itself, so writing through it edits the report. A
 * name seen from a subreport means its own formula first and the report's otherwise. RenameFormula
 * asks UsesFormula at each place, and renames the formula itself only after the walk.
 */
#include "FormulaPlaces.h"

#include "FormulaParser.h"

#include <algorithm>

namespace {

// Report is const or not, and the auto& parameters below follow it, so one body serves both
// overloads. Part -1 stands for the report, and n for subreports[n].
template <typename Report, typename Place, typename Visit>
void walk(Report& report, const Visit& visit) {
    using K = FormulaPlace::Kind;
    // A place has one pointer type for both walks, so constness is cast away here; a visitor of a
    // const report must not write through it. The pointer is good only while the report lives and
    // its lists keep their elements.
    const auto text = [](auto& string) { return const_cast<QString*>(&string); };
    const auto data = [&](auto& formulas, auto& selection, int sub) {
        for (int f = 0; f < formulas.size(); ++f) {
            Place place{K::Formula, sub, f};
            place.text = text(formulas[f].text);
            visit(place);
        }
        Place place{K::Selection, sub};
        place.text = text(selection);
        visit(place);
    };
    const auto sections = [&](auto& list, int sub) {
        for (int s = 0; s < list.size(); ++s) {
            Place band{K::SectionHiding, sub, -1, s};
            band.text = text(list[s].suppressIf);
            visit(band);
            for (int i = 0; i < list[s].objects.size(); ++i) {
                auto& o = list[s].objects[i];
                // Content of the other object kinds is no formula and is not visited, though their
                // hiding and look still are.
                if (o.kind == ReportObject::Kind::Field || o.kind == ReportObject::Kind::Formula) {
                    Place content{
                        o.kind == ReportObject::Kind::Field ? K::Field : K::FormulaField, sub, -1, s, i, o.id};
                    content.text = text(o.content);
                    visit(content);
                }
                Place hiding{K::ObjectHiding, sub, -1, s, i, o.id};
                hiding.text = text(o.suppressIf);
                visit(hiding);
                // The index tells the three formulas apart, so the order of this list is part of
                // the meaning: 0 colour, 1 background, 2 bold.
                int look = 0;
                for (auto* formula : {&o.colorFormula, &o.backgroundFormula, &o.boldIf}) {
                    Place looks{K::ObjectLook, sub, look++, s, i, o.id};
                    looks.text = text(*formula);
                    visit(looks);
                }
            }
        }
    };
    data(report.formulas, report.data.selection, -1);
    for (int g = 0; g < report.groups.size(); ++g) {
        Place place{K::Group, -1, g};
        place.text = text(report.groups[g].expression);
        visit(place);
    }
    sections(report.sections, -1);
    for (int n = 0; n < report.subreports.size(); ++n) {
        auto& sub = report.subreports[n];
        data(sub.formulas, sub.data.selection, n);
        for (int l = 0; l < sub.links.size(); ++l) {
            Place place{K::Link, n, l};
            place.text = text(sub.links[l].mainField);
            visit(place);
        }
        sections(sub.sections, n);
    }
}

bool sameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Whether a part has a formula of the name (the report's: -1).
bool hasFormula(const ReportDefinition& report, int part, const QString& name) {
    const QList<NamedFormula>& formulas = part < 0 ? report.formulas : report.subreports[part].formulas;
    return std::any_of(formulas.begin(), formulas.end(), [&](const NamedFormula& f) { return sameName(f.name, name); });
}

// The part whose formula `name` is, seen from a part.
int formulaPart(const ReportDefinition& report, int from, const QString& name) {
    // -1 also comes back when no part has the name, so it does not prove that the report's formula
    // exists.
    return from >= 0 && hasFormula(report, from, name) ? from : -1;
}

// Spaces after the @ and letter case do not matter: the body "@ total" matches the name Total.
bool isFormulaReference(const FormulaReference& r, const QString& name) {
    return r.body.startsWith(u'@') && sameName(r.body.mid(1).trimmed(), name);
}

}  // namespace

void EachFormulaPlace(ReportDefinition& report, const std::function<void(FormulaPlace&)>& visit) {
    walk<ReportDefinition, FormulaPlace>(report, visit);
}

void EachFormulaPlace(const ReportDefinition& report, const std::function<void(const FormulaPlace&)>& visit) {
    walk<const ReportDefinition, FormulaPlace>(report, visit);
}

bool UsesFormula(const ReportDefinition& report, const FormulaPlace& place, const QString& name, int part) {
    // A use counts only if the name, seen from this place, leads to the part asked about. With
    // Total in both the report and subreport 2, {@Total} in subreport 2 is a use for part 2 and
    // not for -1.
    if (formulaPart(report, place.scopePart(), name) != part)
        return false;
    // The text here is the bare name without braces, so the parser would find no reference in it.
    if (place.kind == FormulaPlace::Kind::FormulaField)
        return sameName(*place.text, name);
    const QList<FormulaReference> references = FormulaReferences(*place.text);
    return std::any_of(references.begin(), references.end(),
                       [&](const FormulaReference& r) { return isFormulaReference(r, name); });
}

void RenameFormula(ReportDefinition& report, const QString& name, const QString& newName, int part) {
    // Names are resolved in this copy while the edits go to the live report, so no edit made
    // during the walk can change how a later place resolves.
    const ReportDefinition before = report;
    EachFormulaPlace(report, [&](FormulaPlace& place) {
        if (!UsesFormula(before, place, name, part))
            return;
        if (place.kind == FormulaPlace::Kind::FormulaField) {
            *place.text = newName;
            return;
        }
        // With A renamed to Total, "{@A} + {@A}" has references at 0 and 7. Replacing the one at 0
        // first would move the other to 11, away from its recorded position.
        const QList<FormulaReference> references = FormulaReferences(*place.text);
        for (auto r = references.crbegin(); r != references.crend(); ++r)  // the last first: the others stay put
            if (isFormulaReference(*r, name))
                place.text->replace(r->position, r->length, QStringLiteral("{@") + newName + u'}');
    });
    QList<NamedFormula>& formulas = part < 0 ? report.formulas : report.subreports[part].formulas;
    for (NamedFormula& f : formulas)
        if (sameName(f.name, name))
            f.name = newName;
}
