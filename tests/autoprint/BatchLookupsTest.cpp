// The statements the batch runs for every row find their rows by an index,
// on SQLite and PostgreSQL alike: none scans a table that grows with the firm.
#include "TestDataModule.h"

#include <gtest/gtest.h>

namespace {

class BatchLookupsTest : public OnBothDataModules {};

TEST_P(BatchLookupsTest, EveryLookUpOfARowHasItsIndex) {
    const bool sqlite = GetParam() == TestServer::Sqlite;
    // A planner may read a small table whole: on PostgreSQL the test asks it not to.
    if (!sqlite)
        module().exec(QStringLiteral("SET enable_seqscan = off"));
    const struct {
        const char* table;
        const char* sql;
    } lookups[] = {
        {"RPT_POG",
         "SELECT EMAIL, EMAIL1, EMAIL2 FROM RPT_POG WHERE IDREPORT = 1 AND IDPOG = 3001 AND NAVODILO = 'EMAIL_DA' "
         "AND AKT = 'D' ORDER BY IDRPTPOG"},
        {"RPTHST",
         "SELECT IDRPTHST FROM RPTHST WHERE IDREPORT = 1 AND DAN = '2024-01-01' AND IDPOG = 3001 AND "
         "REFSTR = ''"},
        {"RPTHST", "SELECT IDRPTHST FROM RPTHST WHERE FILENAME = 'Izpisek.pdf' AND IDRPTHST <> 1"},
        {"RPT_DELIVERY", "SELECT STATE FROM RPT_DELIVERY WHERE IDRPTHST = 1 AND CHANNEL = 'EMAIL'"},
        {"RPT_HANDOVER", "SELECT IDPOG, REFSTR FROM RPT_HANDOVER WHERE IDREPORT = 1 AND DAN = '2024-01-01'"},
        {"REPORT_SQL", "SELECT * FROM REPORT_SQL WHERE COMPUTER = 'PISARNA' AND RPTSEQ = 1"},
        {"RPT_LOCK", "SELECT HOLDER FROM RPT_LOCK WHERE LOCKNAME = 'COMPUTER PISARNA'"},
    };
    for (const auto& lookup : lookups) {
        const QString explain = sqlite ? QStringLiteral("EXPLAIN QUERY PLAN ") : QStringLiteral("EXPLAIN ");
        const DataSet plan = module().select(explain + QString::fromLatin1(lookup.sql));
        QStringList lines;
        for (int r = 0; r < plan.recordCount(); ++r)
            lines << plan.fieldAt(r, plan.fieldCount() - 1).asString();  // SQLite's detail, PostgreSQL's plan line
        const QString said = lines.join(u'\n');
        const QString table = QString::fromLatin1(lookup.table);
        // SQLite says SCAN for a table read whole; PostgreSQL reads by an index only with an Index Cond
        // (an index walked end to end, to sort, is a whole read too).
        const bool scans = sqlite ? said.contains(QStringLiteral("SCAN ") + table + u'\n') ||
                                        said.endsWith(QStringLiteral("SCAN ") + table)
                                  : !said.contains(QStringLiteral("Index Cond"));
        EXPECT_FALSE(scans) << lookup.sql << "\n" << said.toStdString();
    }
}

CRPRINT_ON_BOTH_DATA_MODULES(BatchLookupsTest);

}  // namespace
