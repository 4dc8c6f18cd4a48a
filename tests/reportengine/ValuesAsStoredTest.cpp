// Values as a back office stores them, each read, printed (PDF text), exported
// (an XLSX cell) and bound (the selection and a parameter) as written by hand:
// 18- to 20-digit contract numbers, cents of large amounts, 38 digits, NaN, the
// hours the clocks skip and repeat, the first day of the calendar, and
// SQLite's texts with "T" and fractions.
#include "reportengine/Crpe.h"

#include "QtPrinters.h"
#include "TempProgramFolder.h"
#include "TestDatabases.h"

#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>

#include <gtest/gtest.h>

namespace {

QString run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

class ValuesAsStored : public OnBothServers {
protected:
    bool postgres() const { return GetParam() == TestServer::PostgreSql; }

    void SetUp() override {
        OnBothServers::SetUp();
        QSqlQuery q(db().connection());
        // SQLite keeps a decimal's digits only as text: its numeric columns hold doubles.
        ASSERT_TRUE(q.exec(postgres() ? QStringLiteral("CREATE TABLE SV (ID INTEGER, BIG NUMERIC(20,0), "
                                                       "MONEY NUMERIC(20,2), FINE NUMERIC(38,10), D DATE, TS TIMESTAMP)")
                                      : QStringLiteral("CREATE TABLE SV (ID INTEGER, BIG INTEGER, MONEY TEXT, FINE TEXT, "
                                                       "D DATE, TS TIMESTAMP)")))
            << q.lastError().text().toStdString();
        // Decimals as quoted texts: SQLite keeps them so in its text column, PostgreSQL reads them as numbers.
        const QStringList rows = {
            "1, 123456789012345678, '12345678901234567.89', '1234567890123456789012345678.0123456789', "
            "'0001-01-01', '2024-10-27 02:30:00'",
            "2, 9223372036854775807, '-0.05', '0.0000000001', '2024-02-29', '2024-03-31 02:30:00'",
            postgres() ? "3, 18446744073709551616, 'NaN', 0, '2024-07-01', '2024-07-01 10:00:00.25'"
                       : "3, -9223372036854775808, 'NaN', '0', '2024-07-01 09:30:00', '2024-07-01T10:00:00.25'",
            // The same as a double as the first row's number.
            "4, 123456789012345679, '0', '0', '2024-07-02', '2024-07-02 00:00:00'",
        };
        for (const QString& row : rows)
            ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO SV VALUES (%1)").arg(row))) << q.lastError().text().toStdString();
        folder.writeFile(QStringLiteral("Vrednosti.rpt"), R"RPT(<?xml version="1.0" encoding="UTF-8"?>
<report version="1" title="Vrednosti">
    <tables>
        <table name="SV" alias="SV">
            <field name="ID" kind="integer"/>
            <field name="BIG" kind="number"/>
            <field name="MONEY" kind="number"/>
            <field name="FINE" kind="number"/>
            <field name="D" kind="date"/>
            <field name="TS" kind="datetime"/>
        </table>
    </tables>
    <parameters>
        <parameter name="POGODBA" kind="number" default="0"/>
    </parameters>
    <sections>
        <section kind="details" height="30">
            <field x="0" y="0" width="180" height="5" size="8" source="'B=' &amp; ToText({SV.BIG}, '0')"/>
            <field x="0" y="5" width="180" height="5" size="8" source="'M=' &amp; ToText({SV.MONEY}, '#,##0.00')"/>
            <field x="0" y="10" width="180" height="5" size="8" source="'F=' &amp; ToText({SV.FINE}, '#,##0.0000000000')"/>
            <field x="0" y="15" width="180" height="5" size="8" source="'D=' &amp; ToText({SV.D}, 'dd.mm.yyyy')"/>
            <field x="0" y="20" width="180" height="5" size="8" source="'T=' &amp; ToText({SV.TS}, 'dd.mm.yyyy hh:nn:ss.zzz')"/>
            <field x="0" y="25" width="180" height="5" size="8" source="'S=' &amp; ToText({SV.MONEY} + 0.01, '#,##0.00')"/>
        </section>
    </sections>
</report>
)RPT");
        crpe.Connect.ConnectionName = db().connectionName();
        crpe.setReportName(folder.filePath(QStringLiteral("Vrednosti.rpt")));
    }
    // The texts of the report exported as `file`, with the selection given.
    QString exported(const QString& selection, const QString& file) {
        crpe.SelectionFormula = QStringList{selection};
        crpe.Output = TCrpe::OutputKind::toExport;
        crpe.ExportOptions.FileType =
            file.endsWith(QStringLiteral(".xlsx")) ? TCrpe::ExportType::MSExcel : TCrpe::ExportType::AdobeAcrobatPDF;
        crpe.ExportOptions.FileName = folder.filePath(file);
        crpe.Execute();
        if (file.endsWith(QStringLiteral(".xlsx")))
            return run(QStringLiteral("unzip"),
                       {QStringLiteral("-p"), crpe.ExportOptions.FileName, QStringLiteral("xl/sharedStrings.xml")});
        return run(QStringLiteral("pdftotext"), {crpe.ExportOptions.FileName, QStringLiteral("-")});
    }

    TempProgramFolder folder;
    TCrpe crpe;
};

TEST_P(ValuesAsStored, EveryValueIsReadPrintedExportedAndBoundAsStored) {
    QStringList expected = {
        "B=123456789012345678",
        "M=12.345.678.901.234.567,89",
        "F=1.234.567.890.123.456.789.012.345.678,0123456789",
        "D=01.01.0001",
        "T=27.10.2024 02:30:00.000",
        "S=12.345.678.901.234.567,90",
        "B=9223372036854775807",
        "M=-0,05",
        "F=0,0000000001",
        "D=29.02.2024",
        "T=31.03.2024 02:30:00.000",
        "S=-0,04",
        "M=NAN",
        "F=0,0000000000",
        "D=01.07.2024",
        "T=01.07.2024 10:00:00.250",
        "B=123456789012345679",
    };
    expected << (postgres() ? "B=18446744073709551616" : "B=-9223372036854775808");
    for (const QString& file : {QStringLiteral("vrednosti.pdf"), QStringLiteral("vrednosti.xlsx")}) {
        SCOPED_TRACE(file.toStdString());
        const QString shown = exported(QString(), file);
        for (const QString& text : expected)
            EXPECT_TRUE(shown.contains(text)) << text.toStdString() << "\n" << shown.toStdString();
    }

    // Bound as the selection's value, and as a parameter: the row with those digits alone.
    const QString one = exported(QStringLiteral("{SV.BIG} = 123456789012345678"), QStringLiteral("ena.pdf"));
    EXPECT_TRUE(one.contains(QStringLiteral("B=123456789012345678")));
    EXPECT_FALSE(one.contains(QStringLiteral("B=9223372036854775807")));
    EXPECT_FALSE(one.contains(QStringLiteral("B=123456789012345679"))) << "one digit apart";
    for (TCrpe::ParamItem& p : crpe.ParamFields())
        if (p.Name == QStringLiteral("POGODBA"))
            p.CurrentValue = QStringLiteral("9223372036854775807");
    const QString other = exported(QStringLiteral("{SV.BIG} = {?POGODBA}"), QStringLiteral("druga.pdf"));
    EXPECT_TRUE(other.contains(QStringLiteral("B=9223372036854775807"))) << other.toStdString();
    EXPECT_FALSE(other.contains(QStringLiteral("B=123456789012345678")));
    EXPECT_FALSE(other.contains(QStringLiteral("B=123456789012345679")));
    const QString cents = exported(QStringLiteral("{SV.MONEY} = -0.05"), QStringLiteral("centi.pdf"));
    EXPECT_TRUE(cents.contains(QStringLiteral("M=-0,05"))) << cents.toStdString();
    EXPECT_FALSE(cents.contains(QStringLiteral("B=123456789012345678")));
}

CRPRINT_ON_BOTH_SERVERS(ValuesAsStored);

}  // namespace
