#pragma once

#include "PageModel.h"
#include "ReportDefinition.h"
#include "ReportRows.h"

#include <QDateTime>
#include <QString>

// What a layout needs besides the definition and the rows.
struct LayoutContext {
    QString title;          // the report title shown by "reportTitle"
    QString pictureFolder;  // where picture files are looked for
    QDateTime printTime = QDateTime::currentDateTime();
};

// Lays a report out into pages: report header and footer, page header and
// footer on every page, group headers and footers with their summaries,
// details, can-grow texts, new page after a group, page N of M.
PageModel LayOutReport(const ReportDefinition& report, ReportRows& rows, const LayoutContext& context);
