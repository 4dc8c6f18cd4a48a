#pragma once

#include "PageModel.h"
#include "ReportDefinition.h"
#include "ReportRows.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>

// What a layout needs besides the definition and the rows.
struct LayoutContext {
    QString title;          // the report title shown by "reportTitle"
    QString pictureFolder;  // where picture files are looked for
    QDateTime printTime = QDateTime::currentDateTime();
    // The rows of a subreport whose link fields (alias.field) take the given
    // values; without it, or when it gives none, subreports stay empty.
    std::function<std::unique_ptr<ReportRows>(const SubreportDefinition&,
                                              const QList<QPair<QString, FormulaValue>>& links)>
        subreportRows;
};

// Lays a report out into pages: report header and footer, page header and
// footer on every page, group headers and footers with their summaries,
// details, can-grow texts, new page after a group, page N of M.
PageModel LayOutReport(const ReportDefinition& report, ReportRows& rows, const LayoutContext& context);

// The paper of a page setup in millimetres: A4 or A3, turned for landscape.
QSizeF PageSizeOf(const PageSetup& page);
