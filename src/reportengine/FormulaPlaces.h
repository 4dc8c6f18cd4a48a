#pragma once

#include "ReportDefinition.h"

#include <QString>
#include <QStringList>

#include <functional>

// One place of a report where a formula stands. The one walk over them
// serves renaming a formula, where it is used, the report's check and the
// names a formula may use where it stands.
struct FormulaPlace {
    enum class Kind {
        Formula,        // a named formula's text; index: the formula
        Selection,      // the record selection
        Group,          // a group's expression; index: the group
        SectionHiding,  // a band's suppressIf; section
        Field,          // a field object's expression, summaries too; section, object
        FormulaField,   // a formula object: `text` is the formula's name; section, object
        ObjectHiding,   // an object's suppressIf; section, object
        ObjectLook,     // an object's colour (index 0), background (1) or bold (2) by formula; section, object
        Link,           // a subreport's link, its field of the report; index: the link
    };
    Kind kind = Kind::Formula;
    int subreport = -1;  // the subreport it stands in; -1: the report itself
    int index = -1;
    int section = -1;
    int object = -1;
    int objectId = 0;
    QString* text = nullptr;

    // The part whose fields, formulas and parameters it names: -1 the
    // report's; a subreport's own, which also sees the report's formulas
    // and parameters. A link names the report's fields.
    int scopePart() const { return kind == Kind::Link ? -1 : subreport; }
};

// Every place, in the file's order: the report's formulas, selection, groups
// and sections, then each subreport's formulas, selection, links and sections.
void EachFormulaPlace(ReportDefinition& report, const std::function<void(FormulaPlace&)>& visit);
void EachFormulaPlace(const ReportDefinition& report, const std::function<void(const FormulaPlace&)>& visit);

// Whether a place uses the named formula of a part (-1 the report's, else a
// subreport's): a subreport's {@name} is its own formula where it has one,
// else the report's.
bool UsesFormula(const ReportDefinition& report, const FormulaPlace& place, const QString& name, int part = -1);
// The named formula of a part under a new name, and every use of it.
void RenameFormula(ReportDefinition& report, const QString& name, const QString& newName, int part = -1);
