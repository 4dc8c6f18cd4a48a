#pragma once

#include "core/DataSet.h"
#include "reportengine/Crpe.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

class SqlScriptReader;

// A placeholder of a report SQL file and its value: kind "S" text, "D"
// date, "T" date and time, any other kind a number.
struct TSqlParam {
    QString kind, name, value;
};

// The unattended report runner ("DMrpt") of the automatic printing: runs a
// report file with a ready selection to the preview, a printer or a file,
// and the run's SQL files with the values it is given, without a window.
// Its owner (the batch) makes it for a run; destroying it is DMRPT_Free.
class TDMrpt : public QObject {
    Q_OBJECT
public:
    explicit TDMrpt(QObject* parent = nullptr);
    ~TDMrpt() override;

    QString PrinterName;  // set by SetPrinter, cleared after every print and export
    bool UseDefaultPrinter = true;
    bool Duplex = false;
    QString OrgUnit;
    QString ReportDate;  // dd.mm.yyyy
    QList<TSqlParam> SqlParameters;
    QStringList FilterLines;  // emptied at each run and never filled
    QString RunnerComputer;
    // A batch's runner reads a unit's texts (PDB, ORG) once a run, not once a row.
    bool KeepUnitTexts = false;
    TCrpe Cr;

    void DMRPT_Preview(const QString& reportFile, const QString& title, const QString& selection, const QString& unit);
    void DMRPT_Print(const QString& reportFile, const QString& title, const QString& selection, const QString& unit,
                     bool clearKeys);
    // Format "PDF", "RTF"; anything else writes a report file with its data.
    void DMRPT_Export(const QString& reportFile, const QString& title, const QString& selection, const QString& format,
                      const QString& targetFile, const QString& unit, bool clearKeys);
    // The report laid out, for a PDF written elsewhere (another thread).
    PageModel DMRPT_LayOut(const QString& reportFile, const QString& title, const QString& selection,
                           const QString& unit);
    // Runs the script's statements, each in a transaction of its own, and
    // raises what failed once all ran. A batch row's script (`batchRow`) runs
    // in one transaction that first clears the computer's key rows, and ends
    // at its first failure with nothing written.
    // A batch row's script runs in one transaction, `alsoInTransaction` first in it.
    void DMRPT_RunSqlFile(const QString& file, bool batchRow = false,
                          const std::function<void()>& alsoInTransaction = {});
    void DMRPT_ClearReportSql();
    void DMRPT_SetReportDate(const QString& date) { ReportDate = date; }
    void DMRPT_AddSqlParameter(const QString& name, const QString& value, const QString& kind);
    void DMRPT_ClearSqlParameters() { SqlParameters.clear(); }
    void SetPrinter(const QString& printer) { PrinterName = printer; }

private:
    QString reportPath(const QString& file) const;
    void checkReady(const QString& path) const;
    void run(const QString& path, const QString& title, const QString& selection);
    void printOrExport(TCrpe::OutputKind output, const QString& reportFile, const QString& title,
                       const QString& selection, bool clearKeys);
    void retrieveFormulas();
    void clearKeys();
    void runAsOneTransaction(SqlScriptReader& reader, const QString& path,
                             const std::function<void()>& alsoInTransaction);
    void runScriptStatement(const QStringList& statement, const QString& path);
    static void rollbackQuietly();
    const DataSet& unitTexts();
    QString unitField(const QString& column);
    QString euroobdColumn(const QString& column);
    bool euroTest();
    std::optional<QString> placeholder(const QString& token) const;
    QString prepareLine(const QString& line);

    std::optional<std::pair<QString, DataSet>> m_unitTexts;  // by unit
    QHash<QString, QString> m_unitFields;                    // unit and column to formula text
};
