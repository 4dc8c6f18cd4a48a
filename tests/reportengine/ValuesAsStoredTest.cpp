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
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

// Gives back only what the program writes to standard output, after waiting at most 30 seconds. A
// program that can't be started yields an empty text, so a missing tool shows up as failed
// contains() checks.
QString run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

class ValuesAsStored : public OnBothServers {
protected:
    bool postgres() const { return GetParam() == TestServer::PostgreSql; }

    // Builds the table SV with its five rows, writes a report over it and points crpe at both.
    // Nothing is printed here; each test runs the report through exported().
    void SetUp() override {
        OnBothServers::SetUp();
        QSqlQuery q(db().connection());
        // SQLite keeps a decimal's digits only as text: its numeric columns hold doubles.
        ASSERT_TRUE(q.exec(postgres()
                               ? QStringLiteral("CREATE TABLE SV (ID INTEGER, BIG NUMERIC(20,0), "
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
            // Before the common era.
            "5, 5, '0', '0', '0044-03-15 BC', '0044-03-15 12:00:00 BC'",
        };
        // Each row is pasted whole into VALUES, so the quotes inside it decide what is a number
        // and what a text. The BIG values sit at the edges: 9223372036854775807 is the largest
        // signed 64-bit integer, 18446744073709551616 is one past the largest unsigned one. Near
        // 123456789012345678 doubles lie 16 apart, so that number and ...679 both round to ...680
        // and only exact handling tells them apart.
        for (const QString& row : rows)
            ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO SV VALUES (%1)").arg(row)))
                << q.lastError().text().toStdString();
        // Every row prints seven lines, each with a letter before its value, so that a text found
        // in the output names its column. S adds a cent to MONEY to show that arithmetic keeps the
        // digits too, and Y takes the year from both the date and the timestamp.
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
        <section kind="details" height="35">
            <field x="0" y="0" width="180" height="5" size="8" source="'B=' &amp; ToText({SV.BIG}, '0')"/>
            <field x="0" y="5" width="180" height="5" size="8" source="'M=' &amp; ToText({SV.MONEY}, '#,##0.00')"/>
            <field x="0" y="10" width="180" height="5" size="8" source="'F=' &amp; ToText({SV.FINE}, '#,##0.0000000000')"/>
            <field x="0" y="15" width="180" height="5" size="8" source="'D=' &amp; ToText({SV.D}, 'dd.mm.yyyy')"/>
            <field x="0" y="20" width="180" height="5" size="8" source="'T=' &amp; ToText({SV.TS}, 'dd.mm.yyyy hh:nn:ss.zzz')"/>
            <field x="0" y="25" width="180" height="5" size="8" source="'S=' &amp; ToText({SV.MONEY} + 0.01, '#,##0.00')"/>
            <field x="0" y="30" width="180" height="5" size="8" source="'Y=' &amp; ToText(Year({SV.D}), '0') &amp; '/' &amp; ToText(Year({SV.TS}), '0')"/>
        </section>
    </sections>
</report>
)RPT");
        crpe.Connect.ConnectionName = db().connectionName();
        crpe.setReportName(folder.filePath(QStringLiteral("Vrednosti.rpt")));
    }
    // The texts of the report exported as `file`, with the selection given.
    QString exported(const QString& selection, const QString& file) {
        // The selection, kind of output and file name are set anew on each call, while parameter
        // values set on crpe stay. The ending of `file` chooses the export and the tool that reads
        // it back.
        crpe.SelectionFormula = QStringList{selection};
        crpe.Output = TCrpe::OutputKind::toExport;
        crpe.ExportOptions.FileType =
            file.endsWith(QStringLiteral(".xlsx")) ? TCrpe::ExportType::MSExcel : TCrpe::ExportType::AdobeAcrobatPDF;
        crpe.ExportOptions.FileName = folder.filePath(file);
        crpe.Execute();
        // An XLSX file is a ZIP archive, and "-p" writes the named member to standard output. Only
        // the shared strings are read, so a value stored as a numeric cell would not be found.
        if (file.endsWith(QStringLiteral(".xlsx")))
            return run(QStringLiteral("unzip"),
                       {QStringLiteral("-p"), crpe.ExportOptions.FileName, QStringLiteral("xl/sharedStrings.xml")});
        return run(QStringLiteral("pdftotext"), {crpe.ExportOptions.FileName, QStringLiteral("-")});
    }

    // Declared before crpe, so it is destroyed after it and the report's folder outlives the
    // engine.
    TempProgramFolder folder;
    TCrpe crpe;
};

// Exports all rows to both formats and looks for the stored digits, then narrows the selection by
// number, parameter, date and cents to see that bound values match exactly.
TEST_P(ValuesAsStored, EveryValueIsReadPrintedExportedAndBoundAsStored) {
    // Drawn from all five rows and searched for anywhere in the output, so their order doesn't
    // matter. The cent added to 12.345.678.901.234.567,89 gives ...567,90, and -0,05 becomes
    // -0,04. The fraction .25 is printed as 250 milliseconds, and the year 44 BC as -44.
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
        "Y=-44/-44",
        "Y=2024/2024",
    };
    // The third row differs by server: NUMERIC(20,0) has room for 2^64, while SQLite's integers
    // end at 64 signed bits, so there the lowest of them is stored.
    expected << (postgres() ? "B=18446744073709551616" : "B=-9223372036854775808");
    for (const QString& file : {QStringLiteral("vrednosti.pdf"), QStringLiteral("vrednosti.xlsx")}) {
        SCOPED_TRACE(file.toStdString());
        const QString shown = exported(QString(), file);
        for (const QString& text : expected)
            EXPECT_TRUE(shown.contains(text)) << text.toStdString() << "\n" << shown.toStdString();
    }

    // Bound as the selection's value, and as a parameter: the row with those digits alone.
    const QString one = exported(QStringLiteral("{SV.BIG} = 123456789012345678"), QStringLiteral("ena.pdf"));
    // An empty output would pass the checks for absence below, so the row that must appear is
    // checked as well.
    EXPECT_TRUE(one.contains(QStringLiteral("B=123456789012345678")));
    EXPECT_FALSE(one.contains(QStringLiteral("B=9223372036854775807")));
    EXPECT_FALSE(one.contains(QStringLiteral("B=123456789012345679"))) << "one digit apart";
    // Taken by reference, since a value set on a copy would be lost and the selection would
    // compare with the default 0. The number is given as text because a double would round it to
    // 9223372036854775808.
    for (TCrpe::ParamItem& p : crpe.ParamFields())
        if (p.Name == QStringLiteral("POGODBA"))
            p.CurrentValue = QStringLiteral("9223372036854775807");
    const QString other = exported(QStringLiteral("{SV.BIG} = {?POGODBA}"), QStringLiteral("druga.pdf"));
    EXPECT_TRUE(other.contains(QStringLiteral("B=9223372036854775807"))) << other.toStdString();
    EXPECT_FALSE(other.contains(QStringLiteral("B=123456789012345678")));
    EXPECT_FALSE(other.contains(QStringLiteral("B=123456789012345679")));
    // Only the fifth row meets both conditions. Year -44 stands for 44 BC without a shift by one,
    // as in "Y=-44/-44", and the second condition compares a timestamp before the common era with
    // a bound one.
    const QString bc = exported(QStringLiteral("{SV.D} = Date(-44,3,15) and {SV.TS} < DateTime(2024,1,1,0,0,0)"),
                                QStringLiteral("pr.pdf"));
    // No other row's BIG begins with 5, so this short text is unambiguous.
    EXPECT_TRUE(bc.contains(QStringLiteral("B=5"))) << "a day before the common era bound" << bc.toStdString();
    EXPECT_FALSE(bc.contains(QStringLiteral("B=123456789012345678")));
    // -0.05 has no exact binary form, so the match with the stored decimal must not depend on
    // rounding. On SQLite the column holds it as text.
    const QString cents = exported(QStringLiteral("{SV.MONEY} = -0.05"), QStringLiteral("centi.pdf"));
    EXPECT_TRUE(cents.contains(QStringLiteral("M=-0,05"))) << cents.toStdString();
    EXPECT_FALSE(cents.contains(QStringLiteral("B=123456789012345678")));
}

// An instant is shown in the program's zone whatever the session's zone writes:
// an offset of seconds (Vienna's local mean time before 1893), and the autumn
// hour that happens twice as its two instants.
TEST_P(ValuesAsStored, AnInstantIsShownInTheProgramsZone) {
    if (!postgres())
        GTEST_SKIP() << "SQLite has no instants";
    // The expected texts depend on the zone the test runs in. "Etc/UTC" is looked up as "UTC", and
    // any zone without an entry skips the test.
    const QByteArray zone = QTimeZone::systemTimeZoneId();
    // In Ljubljana 00:30 UTC falls in summer time (+2) and 01:30 UTC in winter time (+1), so both
    // read 02:30 and the line stands twice. In UTC they stay two different lines.
    const QMap<QByteArray, QStringList> shown = {
        {"Europe/Ljubljana", {"I=01.01.1890 13:00:00", "I=27.10.2024 02:30:00", "I=27.10.2024 02:30:00"}},
        {"UTC", {"I=01.01.1890 12:00:00", "I=27.10.2024 00:30:00", "I=27.10.2024 01:30:00"}},
    };
    if (!shown.contains(zone == "Etc/UTC" ? QByteArray("UTC") : zone))
        GTEST_SKIP() << "no values written for the zone " << zone.toStdString();
    QSqlQuery q(db().connection());
    ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE SZ (TZ TIMESTAMPTZ)")));
    // The explicit +00 fixes the instants whatever zone the session has while inserting.
    ASSERT_TRUE(
        q.exec(QStringLiteral("INSERT INTO SZ VALUES ('1890-01-01 12:00:00+00'), ('2024-10-27 00:30:00+00'), "
                              "('2024-10-27 01:30:00+00')")));
    // Set on the connection whose name crpe was given, and before the report runs. The server then
    // writes the first instant as 13:05:21 with that offset, which must still come out as 13:00:00
    // in Ljubljana.
    ASSERT_TRUE(q.exec(QStringLiteral("SET TimeZone TO 'Europe/Vienna'")));  // "+01:05:21" for 1890
    folder.writeFile(QStringLiteral("Trenutki.rpt"), R"RPT(<?xml version="1.0" encoding="UTF-8"?>
<report version="1" title="Trenutki">
    <tables>
        <table name="SZ" alias="SZ">
            <field name="TZ" kind="datetime"/>
        </table>
    </tables>
    <sections>
        <section kind="details" height="5">
            <field x="0" y="0" width="180" height="5" size="8" source="'I=' &amp; ToText({SZ.TZ}, 'dd.mm.yyyy hh:nn:ss')"/>
        </section>
    </sections>
</report>
)RPT");
    // Replaces the report chosen in SetUp; the connection name set there stays in force.
    crpe.setReportName(folder.filePath(QStringLiteral("Trenutki.rpt")));
    const QString text = exported(QString(), QStringLiteral("trenutki.pdf"));
    // Occurrences are counted because contains() would be satisfied by one of the two equal 02:30
    // lines. For Ljubljana that line must be found exactly twice.
    for (const QString& line : shown.value(zone == "Etc/UTC" ? QByteArray("UTC") : zone))
        EXPECT_EQ(text.count(line), shown.value(zone == "Etc/UTC" ? QByteArray("UTC") : zone).count(line))
            << line.toStdString() << "\n"
            << text.toStdString();
}

CRPRINT_ON_BOTH_SERVERS(ValuesAsStored);

}  // namespace
