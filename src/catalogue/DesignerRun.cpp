#include "DesignerRun.h"

#include "execution/PrintReport.h"
#include "reportengine/ReportFile.h"

std::optional<RunValues> AskRunValues(int reportId, QWidget* parent) {
    std::optional<RunValues> values;
    TFPrintReport window(parent);
    window.Prepared = [&values](const TCrpe& job) {
        values = RunValues::between(ReadReportFile(job.ReportName()), job.JobDefinition());
    };
    window.ShowReport(reportId);
    return values;
}
