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

// Where a layout's pages go as they are finished, so that a long report
// need not be held: the page numbers are in place, a page's count is the
// mark PageCountMark() until counted() tells it.
class PageSink {
public:
    virtual ~PageSink() = default;
    virtual void begin(const QSizeF& pageSize) = 0;
    virtual void page(Page&& page) = 0;
    // The `count` pages from `first` (from 0) are numbered together and all handed over.
    virtual void counted(int first, int count) = 0;
    virtual void finish() = 0;
};

// Lays a report out into pages: report header and footer, page header and
// footer on every page, group headers and footers with their summaries,
// details, can-grow texts, new page after a group, page N of M.
PageModel LayOutReport(const ReportDefinition& report, ReportRows& rows, const LayoutContext& context);
// The same, each page handed to `sink` as soon as it is finished.
void LayOutReport(const ReportDefinition& report, ReportRows& rows, const LayoutContext& context, PageSink& sink);

// A layout done a few rows at a time, for a window that stays responsive.
class ReportLayoutRun {
public:
    ReportLayoutRun(const ReportDefinition& report, ReportRows& rows, const LayoutContext& context, PageSink& sink);
    ~ReportLayoutRun();
    // Lays out up to `rows` more rows; false once the report is finished.
    bool advance(int rows);
    bool finished() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// The paper of a page setup in millimetres: A4 or A3, turned for landscape.
QSizeF PageSizeOf(const PageSetup& page);
