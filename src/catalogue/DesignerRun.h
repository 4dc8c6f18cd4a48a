#pragma once

#include "designer/RunValues.h"

#include <optional>

class QWidget;

// The report's parameter window, as a run from the catalogue shows it; on
// "Pregled" what the run would give the report (title, selection, the
// program's formulas, parameter values) instead of its printout. Nothing
// when the window is closed.
std::optional<RunValues> AskRunValues(int reportId, QWidget* parent);
