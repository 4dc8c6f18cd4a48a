#pragma once

#include "reportengine/ReportDefinition.h"

#include <QHash>
#include <QString>

// What a run from the catalogue gives a report beside its file: the
// catalogue's title, the selection of the values entered, the named formulas
// the program fills (user, company, filter text) and the parameters' values.
// The designer's preview lays the report out with them, as the printout is.
struct RunValues {
    QString title;
    QString selection;                 // what the entered values add to the report's own
    QHash<QString, QString> formulas;  // by upper-case name: the text the program gave
    QHash<QString, QString> parameters;

    // The run's values against the report as its file has them.
    static RunValues between(const ReportDefinition& file, const ReportDefinition& job);
    // The report as the run would lay it out.
    ReportDefinition appliedTo(ReportDefinition report) const;
};

// A named formula a run from the catalogue fills (FUPORABNIK, PODJETJE,
// FILTER, the rates and periods): under another name it prints as its file has it.
bool FilledByProgram(const QString& formulaName);
