/*
 * Connects the designer with the catalogue's own windows. AskRunValues lets the catalogue's run
 * window prepare a report and takes the resulting values through its callback, while
 * OfferInputRows compares a report's parameters with the stored input rows and opens TFParametri
 * for the missing ones.
 */
#include "DesignerRun.h"

#include "Parametri.h"
#include "core/CatalogueCodes.h"
#include "core/Data.h"
#include "execution/PrintReport.h"
#include "uikit/SloDial3.h"

#include <QSet>
#include "reportengine/ReportFile.h"

std::optional<RunValues> AskRunValues(int reportId, QWidget* parent) {
    std::optional<RunValues> values;
    TFPrintReport window(parent);
    // Captures values by reference, which works because the window is declared later and so is
    // destroyed first. If the callback never runs, the result stays empty.
    window.Prepared = [&values](const TCrpe& job) {
        values = RunValues::between(ReadReportFile(job.ReportName()), job.JobDefinition());
    };
    if (!window.PrepareReport(reportId) || window.IsSqlReport())
        return values;  // a data report has no layout to preview
    // A report that asks nothing is taken as it stands
    const DataSet& rows = window.LQ.data();
    bool asks = false;
    for (int r = 0; r < rows.recordCount() && !asks; ++r)
        asks = rows.textAt(r, QStringLiteral("VIDNO")).trimmed() == QStringLiteral("1");
    if (asks)
        window.exec();
    else
        window.BPregledClick();
    return values;
}

void OfferInputRows(qint64 reportId, const QString& reportFile, const ReportDefinition& report, QWidget* parent) {
    const DataSet rows =
        D->DB.select(QStringLiteral("SELECT POLJE FROM POROCILA_PAR WHERE ID_POROCILA = :ID AND TIP_PAR = :KIND"),
                     {{QStringLiteral("ID"), reportId}, {QStringLiteral("KIND"), CatalogueCodes::ReportParameter}});
    QSet<QString> asked;
    // Both sides are upper-cased and the stored name is trimmed, so "datum " in the catalogue
    // matches "Datum" in the report.
    for (int r = 0; r < rows.recordCount(); ++r)
        asked << rows.textAt(r, QStringLiteral("POLJE")).trimmed().toUpper();
    for (const ParameterField& p : report.parameters) {
        if (asked.contains(p.name.toUpper()) ||
            ConfirmDlg(
                QStringLiteral("Parametra %1 poročila še ni med vhodnimi polji v katalogu. Ga dodam?").arg(p.name)) !=
                mrYes)
            continue;
        TFParametri dialog(parent);
        // Must be set before NewField, which looks the name up in its list before the dialog
        // opens.
        dialog.Chosen = p.name;
        dialog.NewField(reportFile, reportId, CatalogueCodes::ReportParameter);
    }
}
