#pragma once

#include "designer/RunValues.h"

#include <QtGlobal>

#include <optional>

class QWidget;

// The report's parameter window, as a run from the catalogue shows it; on
// "Pregled" what the run would give the report (title, selection, the
// program's formulas, parameter values) instead of its printout. Nothing
// when the window is closed. A report with no input row to show is not asked.
std::optional<RunValues> AskRunValues(int reportId, QWidget* parent);

// The parameters of a saved report that are no input row of its catalogue
// entry yet, each offered as one: its parameter dialog opens with the
// report's prompt, type and default taken, for "V redu".
void OfferInputRows(qint64 reportId, const QString& reportFile, const ReportDefinition& report, QWidget* parent);
