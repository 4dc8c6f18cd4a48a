// Every statement the batch runs for a row finds its rows by an index, on
// SQLite and PostgreSQL alike: none reads a table that grows with the firm
// whole. The statements are the ones a real run over a firm-shaped database
// sent, each asked of the server's planner with the values it ran with.
#include "DemoInstallation.h"
#include "SmtpTestServer.h"
#include "TestDataModule.h"

#include "autoprint/AutoPrintJob.h"
#include "autoprint/AutoPrintPipeline.h"
#include "core/Data.h"

#include <QDir>
#include <QHash>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// Tables that grow with the firm's clients or with every run.
const QStringList kGrowing = {QStringLiteral("POG"),          QStringLiteral("OSB"),    QStringLiteral("NRC"),
                              QStringLiteral("RPT_POG"),      QStringLiteral("RPTHST"), QStringLiteral("RPT_DELIVERY"),
                              QStringLiteral("RPT_HANDOVER"), QStringLiteral("ACT"),    QStringLiteral("REPORT_SQL"),
                              QStringLiteral("RPT_LOCK")};

// SQLite's plan names a table read whole "SCAN <table or alias>" (with or
// without an index it walks end to end); the small tables it may read so are named.
QStringList sqliteWholeReads(const DataSet& plan) {
    static const QRegularExpression scan(QStringLiteral("^SCAN (\\w+)"));
    static const QStringList small = {QStringLiteral("ID"),           QStringLiteral("RPT_SETTINGS"),
                                      QStringLiteral("RPT_OBDELAVE"), QStringLiteral("RPT_SQL"),
                                      QStringLiteral("ORG"),          QStringLiteral("PDB"),
                                      QStringLiteral("CONSTANT")};
    QStringList found;
    for (int r = 0; r < plan.recordCount(); ++r)
        if (const auto match = scan.match(plan.fieldAt(r, plan.fieldCount() - 1).asString());
            match.hasMatch() && !small.contains(match.captured(1), Qt::CaseInsensitive))
            found << match.captured(0);
    return found;
}

// PostgreSQL's: a "Seq Scan" of a growing table, or an index scan of one with
// no "Index Cond" (an index walked whole).
QStringList postgresWholeReads(const DataSet& plan) {
    static const QRegularExpression node(
        QStringLiteral("(Seq Scan|Index Only Scan|Index Scan)(?: Backward)?(?: using \\S+)? on (\\w+)"));
    QStringList lines;
    for (int r = 0; r < plan.recordCount(); ++r)
        lines << plan.fieldAt(r, 0).asString();
    QStringList found;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const auto match = node.match(lines[i]);
        if (!match.hasMatch() || !kGrowing.contains(match.captured(2), Qt::CaseInsensitive))
            continue;
        bool bounded = false;
        for (qsizetype j = i + 1; j < lines.size() && !lines[j].contains(QStringLiteral("->")); ++j)
            bounded = bounded || lines[j].contains(QStringLiteral("Index Cond"));
        if (match.captured(1) == QStringLiteral("Seq Scan") || !bounded)
            found << match.captured(0);
    }
    return found;
}

class BatchLookupsTest : public OnBothDataModules {};

TEST_P(BatchLookupsTest, EveryStatementOfARowFindsItsRowsByAnIndex) {
    const bool sqlite = GetParam() == TestServer::Sqlite;
    InstallDemo(module());
    InstallFirm(module(), 0.01);
    start();
    const SmtpTestServer mail;  // two contracts in three are mailed
    for (const auto& [name, value] : QList<std::pair<QString, QString>>{
             {QStringLiteral("smtp"), mail.hostSetting()},
             {QStringLiteral("email"), QStringLiteral("izpisi@kym.example")},
             {QStringLiteral("PDFFile"), module().folder.filePath(QStringLiteral("PDF/izpis.pdf"))},
             {QStringLiteral("PDFPath"), module().folder.filePath(QStringLiteral("PDF/Arhiv/"))},
             {QStringLiteral("crystalexport"), QStringLiteral("D")},
             {QStringLiteral("zunanjetiskanje"), QStringLiteral("D")},
             {QStringLiteral("kopija"), QStringLiteral("N")}})
        D->DB.execute(
            QStringLiteral("INSERT INTO RPT_SETTINGS (COMPUTER, NAME, VALUE) VALUES (:C, :N, :V)"),
            {{QStringLiteral("C"), D->ComputerName}, {QStringLiteral("N"), name}, {QStringLiteral("V"), value}});
    QDir().mkpath(module().folder.filePath(QStringLiteral("PDF")));

    TAutoPrintJob job(D->DB);
    job.AutomaticMode = true;
    job.LoadSettings(D->ComputerName);
    job.ApplyReportOptions(1);
    job.Dan = QDate(2016, 1, 1);
    job.DanDo = QDate(2016, 6, 30);
    job.Lines = {QStringLiteral("U")};
    job.Gather();
    const int rows = job.WorkList()->recordCount();
    ASSERT_GE(rows, 20) << "half a year of a line's contracts";

    struct Seen {
        SqlParams params;  // of its first run
        int times = 0;
    };
    QHash<QString, Seen> seen;
    QStringList order;
    D->DB.setStatementObserver([&](const QString& sql, const SqlParams& params) {
        Seen& statement = seen[sql];
        if (statement.times++ == 0) {
            statement.params = params;
            order << sql;
        }
    });
    TAutoPrintPipeline run(job);
    run.Run([] { return std::optional<QString>(); });
    D->DB.setStatementObserver({});
    ASSERT_EQ(run.Generated, rows) << run.ErrorLines.join(u'\n').toStdString();

    // A planner may read a small table whole: on PostgreSQL the test asks it not to.
    if (!sqlite)
        D->DB.execute(QStringLiteral("SET enable_seqscan = off"));
    int asked = 0;
    for (const QString& sql : std::as_const(order)) {
        const Seen& statement = seen[sql];
        if (statement.times < rows ||
            !sql.contains(QRegularExpression(QStringLiteral("^\\s*(SELECT|INSERT|UPDATE|DELETE)"),
                                             QRegularExpression::CaseInsensitiveOption)))
            continue;  // once a run, or no table read
        ++asked;
        const DataSet plan = D->DB.select(
            (sqlite ? QStringLiteral("EXPLAIN QUERY PLAN ") : QStringLiteral("EXPLAIN ")) + sql, statement.params);
        const QStringList whole = sqlite ? sqliteWholeReads(plan) : postgresWholeReads(plan);
        EXPECT_TRUE(whole.isEmpty()) << sql.toStdString() << "\n  reads whole: " << whole.join(u", ").toStdString();
    }
    EXPECT_GE(asked, 8) << "the history, journal, key rows and instructions of every row";
    // The instructions come a page of rows at a time, never one look-up a row.
    for (const QString& sql : std::as_const(order)) {
        if (sql.contains(QStringLiteral("FROM RPT_POG"))) {
            EXPECT_LT(seen[sql].times, rows) << sql.toStdString();
        }
    }
}

CRPRINT_ON_BOTH_DATA_MODULES(BatchLookupsTest);

}  // namespace
