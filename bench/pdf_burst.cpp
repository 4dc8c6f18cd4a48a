// Contract statements to PDF, timed side by side with the ReportLab workload
// (../shared/bench/reportlab_burst.py, Debian's python3-reportlab) on the
// same page content:
//   (a) N separate one-page PDFs with an embedded font,
//   (b) one N-page PDF,
//   (c) 100,000- and 1,000,000-row detail reports to one PDF each, written
//       as they are laid out, with their peak memory; --held also the old
//       road beside them (every page laid out, then the file written).
//
//   build/bench/bench_pdf_burst [--contracts 1000] [--rows 100000,1000000] [--held]
//                               [--reportlab PATH] [--keep DIR]

#include "reportengine/MemoryRows.h"
#include "reportengine/PdfExport.h"
#include "reportengine/ReportFile.h"
#include "reportengine/ReportLayout.h"

#include <QCommandLineParser>
#include "platform/ProcessSetup.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <optional>

namespace {

// A4; company header of 3 lines, address block of 4 lines, title, a 12-row
// by 5-column table, a 3-line footer and "page N of M", one contract a page.
const char* kStatement =
    R"xml(<report version="1" title="Statement" pageSize="A4" marginLeft="20" marginTop="12" marginRight="20" marginBottom="8">
  <groups><group expression="{S.CONTRACT}" newPageAfter="true" resetPageNumber="true"/></groups>
  <sections>
    <section kind="pageHeader" height="20">
      <text x="0" y="0" width="170" height="5" font="DejaVu Sans" size="10" bold="true">Example Investment Services Ltd.</text>
      <text x="0" y="5" width="170" height="4" font="DejaVu Sans" size="8">1 Sample Street, 100 00 City</text>
      <text x="0" y="8.5" width="170" height="4" font="DejaVu Sans" size="8">Reg. no. 12345678, tel. +00 000 000 000</text>
    </section>
    <section kind="groupHeader" group="1" height="45">
      <field x="0" y="0" width="100" height="4" font="DejaVu Sans" size="9" source="{S.CLIENT}"/>
      <field x="0" y="4" width="100" height="4" font="DejaVu Sans" size="9" source="{S.STREET}"/>
      <field x="0" y="8" width="100" height="4" font="DejaVu Sans" size="9" source="{S.TOWN}"/>
      <field x="0" y="12" width="100" height="4" font="DejaVu Sans" size="9" source="{S.COUNTRY}"/>
      <field x="0" y="28" width="170" height="7" font="DejaVu Sans" size="14" bold="true" source="'Statement of account, contract ' &amp; ToText({S.CONTRACT}, '000000')"/>
      <text x="0" y="38" width="28" height="5" font="DejaVu Sans" size="9" bold="true">Date</text>
      <text x="28" y="38" width="40" height="5" font="DejaVu Sans" size="9" bold="true">Type</text>
      <text x="68" y="38" width="32" height="5" font="DejaVu Sans" size="9" bold="true" align="right">Units</text>
      <text x="100" y="38" width="28" height="5" font="DejaVu Sans" size="9" bold="true" align="right">Price</text>
      <text x="128" y="38" width="40" height="5" font="DejaVu Sans" size="9" bold="true" align="right">Amount</text>
      <line x="0" y="43.5" width="168" height="0" lineWidth="0.2"/>
    </section>
    <section kind="details" height="5">
      <field x="0" y="0.5" width="28" height="4" font="DejaVu Sans" size="9" source="{S.DAN}" format="yyyy-mm-dd"/>
      <field x="28" y="0.5" width="40" height="4" font="DejaVu Sans" size="9" source="{S.KIND}"/>
      <field x="68" y="0.5" width="32" height="4" font="DejaVu Sans" size="9" align="right" source="{S.UNITS}" format="#,##0.0000"/>
      <field x="100" y="0.5" width="28" height="4" font="DejaVu Sans" size="9" align="right" source="{S.PRICE}" format="#,##0.00"/>
      <field x="128" y="0.5" width="40" height="4" font="DejaVu Sans" size="9" align="right" source="{S.AMOUNT}" format="#,##0.00"/>
    </section>
    <section kind="pageFooter" height="24">
      <text x="0" y="0" width="170" height="4" font="DejaVu Sans" size="8">This statement is provided for information only. Values are indicative</text>
      <text x="0" y="3.2" width="170" height="4" font="DejaVu Sans" size="8">and may differ from settlement values. Please report discrepancies</text>
      <text x="0" y="6.4" width="170" height="4" font="DejaVu Sans" size="8">within 30 days to the address above.</text>
      <special x="110" y="15" width="60" height="4" font="DejaVu Sans" size="8" align="right" what="pageNofM"/>
    </section>
  </sections>
</report>)xml";

// The order here is a contract with ContractTransactions::next(), which returns its ten values by
// position: index 5 is S.DAN in both. Add or move a column in both places at once, or fields of
// the report will show another column's values.
const QStringList kColumns = {QStringLiteral("S.CONTRACT"), QStringLiteral("S.CLIENT"),  QStringLiteral("S.STREET"),
                              QStringLiteral("S.TOWN"),     QStringLiteral("S.COUNTRY"), QStringLiteral("S.DAN"),
                              QStringLiteral("S.KIND"),     QStringLiteral("S.UNITS"),   QStringLiteral("S.PRICE"),
                              QStringLiteral("S.AMOUNT")};

// A contract's transactions, one a month, made one at a time.
class ContractTransactions {
public:
    // The seed comes from the contract number alone, so contract 7 has the same street, town and
    // transactions in any run and whichever contracts were made before it. The initialisers draw
    // from m_random: first the street number, then the town's code.
    explicit ContractTransactions(int contract)
        : m_contract(contract),
          m_random(quint32(contract + 1)),
          m_client(QStringLiteral("Client %1 Surname").arg(contract, 6, 10, QChar(u'0'))),
          m_street(QStringLiteral("%1 Long Street Name").arg(m_random.bounded(1, 1000))),
          m_town(QStringLiteral("%1 Town %2").arg(m_random.bounded(10000, 100000)).arg(contract % 97)),
          m_country(QStringLiteral("Country")) {}

    // A braced list is evaluated left to right, so the random draws come in a fixed order: day,
    // kind, units, price, amount. Moving a value or adding a draw changes the figures that follow
    // it. The client and address values are repeated unchanged in the contract's rows.
    std::vector<FormulaValue> next() {
        static const QString kinds[] = {QStringLiteral("Purchase"), QStringLiteral("Redemption"),
                                        QStringLiteral("Dividend"), QStringLiteral("Fee"), QStringLiteral("Switch")};
        QRandomGenerator& r = m_random;
        // The row number picks the month: t = 0 is January, 11 is December and 12 is January
        // again, still in 2024. The upper bound of bounded(1, 29) is exclusive, so days run from 1
        // to 28 and the date is valid in February too.
        const int t = m_made++;
        // Units lie between 1 and 5,000, the price between 5 and 300 and the amount between
        // -100,000 and 100,000. The amount is drawn by itself and is not units times price, so do
        // not check one against the others.
        return {FormulaValue(double(m_contract)),
                m_client,
                m_street,
                m_town,
                m_country,
                FormulaValue(QDate(2024, t % 12 + 1, r.bounded(1, 29))),
                FormulaValue(kinds[r.bounded(5)]),
                FormulaValue(1 + r.generateDouble() * 4999),
                FormulaValue(5 + r.generateDouble() * 295),
                FormulaValue(-1e5 + r.generateDouble() * 2e5)};
    }

private:
    int m_contract;
    int m_made = 0;
    // Must stay declared above the FormulaValue members: members are initialised in order of
    // declaration, and the street and town already draw from the generator.
    QRandomGenerator m_random;
    FormulaValue m_client, m_street, m_town, m_country;
};

// A fresh generator for the contract makes its rows independent of the other contracts in the
// table. Twelve rows of 5 mm take 60 mm; with the 20 mm page header, the 45 mm group header and
// the 24 mm footer that is 149 mm of the 277 mm between the margins, so a contract keeps to one
// page.
void addContract(MemoryRows& rows, int contract, int transactions = 12) {
    ContractTransactions made(contract);
    for (int t = 0; t < transactions; ++t)
        rows.rows.push_back(made.next());
}

// One contract's rows as the database hands them over: one at a time, none kept.
class StreamedRows : public MemoryRows {
public:
    // Only the column names of the base class are filled; its rows stay empty, because next() and
    // field() below supply the data instead.
    explicit StreamedRows(int transactions) : m_transactions(transactions) { columns = kColumns; }
    // Starts the report over: a new generator for contract 0 and the full count, so opening a
    // second time delivers the same rows again.
    void open() override {
        MemoryRows::open();
        m_made.emplace(0);
        m_left = m_transactions;
    }
    // With three transactions this returns true three times and then false. The count is 0 until
    // open() sets it, so a call before open() returns false and never reaches the empty m_made.
    bool next() override {
        if (m_left == 0)
            return false;
        --m_left;
        // The row before is replaced here, so memory for the data does not grow with the number of
        // rows. A reference got from field() must not be used after this.
        m_current = m_made->next();
        return true;
    }
    // Needs a successful next() first, and an index within kColumns: there is no range check, and
    // m_current is empty until the first row is made.
    const FormulaValue& field(int index) const override { return m_current[size_t(index)]; }

private:
    int m_transactions;
    int m_left = 0;
    // Optional because ContractTransactions has no default constructor; it is made only in open().
    std::optional<ContractTransactions> m_made;
    std::vector<FormulaValue> m_current;
};

// Adds whole contracts in ascending order, so the rows of a group lie together: first 5 and count
// 3 give contracts 5, 6 and 7, with 36 rows at the default of 12.
MemoryRows statementRows(int first, int count, int transactions = 12) {
    MemoryRows rows;
    rows.columns = kColumns;
    for (int i = first; i < first + count; ++i)
        addContract(rows, i, transactions);
    return rows;
}

// Wall and processor seconds of a piece of work: ours on this process,
// ReportLab's on the child it waits for. The disk is synced first, so one's
// written files are not flushed on the other's time.
struct Timing {
    // Both are in seconds; timed() sets both to -1 when the work fails.
    double wall = 0, cpu = 0;
};

// Adds user and system time, so 1 s 200,000 µs of the one and 0 s 50,000 µs of the other give
// 1.25. With RUSAGE_CHILDREN the system counts only children that have ended and been waited for.
double cpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

template <typename Work>
Timing timed(int who, Work work) {
    ::sync();
    // The processor counters run from the start of the process and never reset, so the cost of the
    // work is the difference between two readings. The first is taken after the sync, which keeps
    // the sync out of the figure.
    const double cpuBefore = cpuSeconds(who);
    QElapsedTimer timer;
    timer.start();
    if (!work())
        return {-1, -1};
    return {timer.elapsed() / 1000.0, cpuSeconds(who) - cpuBefore};
}

// Building the rows, laying out and writing all happen inside the timed work, and layout starts
// anew for each contract. Contract 0 goes to c000000.pdf; the parsed report is shared and its
// parsing is not timed.
Timing ourFiles(const ReportDefinition& report, int n, const QString& dir) {
    return timed(RUSAGE_SELF, [&] {
        for (int i = 0; i < n; ++i) {
            MemoryRows rows = statementRows(i, 1);
            WritePdf(LayOutReport(report, rows, LayoutContext()),
                     QDir(dir).filePath(QStringLiteral("c%1.pdf").arg(i, 6, 10, QChar(u'0'))), report.title);
        }
        return true;
    });
}

// All n contracts go through one layout. The group's newPageAfter gives each its own page and
// resetPageNumber starts its numbering again, so the pages match those of the separate files.
Timing ourSingle(const ReportDefinition& report, int n, const QString& dir) {
    return timed(RUSAGE_SELF, [&] {
        MemoryRows rows = statementRows(0, n);
        WritePdf(LayOutReport(report, rows, LayoutContext()), QDir(dir).filePath(QStringLiteral("all.pdf")),
                 report.title);
        return true;
    });
}

Timing reportLab(const QString& script, const QString& mode, int n, const QString& dir) {
    return timed(RUSAGE_CHILDREN, [&] {
        QProcess p;
        // The script's own output and errors appear directly on this program's streams, so there
        // is nothing to read from the process afterwards.
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(QStringLiteral("/usr/bin/python3"), {script, mode, QString::number(n), QStringLiteral("ttf"), dir});
        // Waits without a time limit. The wait is also what brings the script's processor time
        // into RUSAGE_CHILDREN, so it must end before timed() takes its second reading. A script
        // that cannot be started makes waitForFinished return false and ends in the failure below.
        if (p.waitForFinished(-1) && p.exitCode() == 0)
            return true;
        std::fprintf(stderr, "reportlab_burst.py %s failed\n", qPrintable(mode));
        return false;
    });
}

// "ReportLab 6.41 s (156/s, 6.30 s CPU)   ours ...   ratio 8.2 (CPU 8.9)"
void printSideBySide(const Timing& theirs, const Timing& ours, int n, const char* unit) {
    // Both ratios are their time divided by ours, so a figure above 1 means ours is faster.
    std::printf(
        "    ReportLab %.2f s (%.0f %s, %.2f s CPU)   ours %.2f s (%.0f %s, %.2f s CPU)   ratio %.2f (CPU %.2f)\n",
        theirs.wall, n / theirs.wall, unit, theirs.cpu, ours.wall, n / ours.wall, unit, ours.cpu,
        theirs.wall / ours.wall, theirs.cpu / ours.cpu);
}

// On Linux ru_maxrss is in kilobytes. It is a high-water mark that never falls, so a second report
// in the same process could not show a lower peak than the first.
long peakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// (c) in a process of its own, so that its peak memory is its alone.
int longReport(int rowCount, const QString& dir, bool held) {
    ReportDefinition report = ParseReportXml(QByteArray(kStatement), QStringLiteral("statement.rpt"));
    // StreamedRows delivers contract 0 only, so the group has no use here. Its header section,
    // with the address block and the column titles, becomes the report header and is printed once
    // at the start.
    report.groups.clear();  // one long table under one address block
    for (ReportSection& s : report.sections)
        if (s.kind == ReportSection::Kind::GroupHeader)
            s.kind = ReportSection::Kind::ReportHeader;
    QElapsedTimer timer;
    timer.start();
    const QString path = QDir(dir).filePath(QStringLiteral("long.pdf"));
    StreamedRows rows(rowCount);
    if (held) {
        const PageModel model = LayOutReport(report, rows, LayoutContext());
        WritePdf(model, path, report.title);
    } else {
        // The sink lives in this block only, so it is destroyed before the clock is read below and
        // whatever it does at its end is counted in the time.
        PdfSink sink(path, report.title, report);
        LayOutReport(report, rows, LayoutContext(), sink);
    }
    const double seconds = timer.elapsed() / 1000.0;
    QProcess info;
    // Runs after the time is taken, so counting the pages costs the report nothing; as a separate
    // process it does not add to our peak memory either.
    info.start(QStringLiteral("pdfinfo"), {path});
    info.waitForFinished(-1);
    // Takes what follows "Pages:" up to the end of the output; the first line of that is the
    // number. If pdfinfo gives no output, the text is empty and the page count prints as 0.
    const QString pages =
        QString::fromLatin1(info.readAllStandardOutput()).section(QStringLiteral("Pages:"), 1).trimmed();
    // Main reads this line back in the parent by splitting it at spaces: pages, seconds, peak
    // kilobytes, file bytes. Keep the order and print nothing else to standard output here.
    std::printf("%d %.2f %ld %lld\n", pages.section(u'\n', 0, 0).toInt(), seconds, peakKilobytes(),
                QFileInfo(path).size());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    PrepareProcess();  // as the program does
    // Qt reads the platform when the application object is made, so this must come before it. A
    // platform set by the user is left as it is.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption contractsOption(QStringLiteral("contracts"), QStringLiteral("Contracts in (a) and (b)."),
                                             QStringLiteral("n"), QStringLiteral("1000"));
    const QCommandLineOption rowsOption(QStringLiteral("rows"), QStringLiteral("Rows of each report in (c)."),
                                        QStringLiteral("n,n"), QStringLiteral("100000,1000000"));
    const QCommandLineOption heldOption(QStringLiteral("held"), QStringLiteral("(c) also with every page held."));
    const QCommandLineOption scriptOption(QStringLiteral("reportlab"), QStringLiteral("The ReportLab workload."),
                                          QStringLiteral("path"),
                                          QStringLiteral(CRPRINT_SOURCE_DIR "/../shared/bench/reportlab_burst.py"));
    const QCommandLineOption keepOption(QStringLiteral("keep"), QStringLiteral("Write the PDFs here and keep them."),
                                        QStringLiteral("dir"));
    // Its value is the folder for the PDF. The program passes this option to itself in part (c),
    // together with a single row count in --rows.
    const QCommandLineOption longOnly(QStringLiteral("long-report-only"), QStringLiteral("Internal: run (c) alone."),
                                      QStringLiteral("dir"));
    parser.addOptions({contractsOption, rowsOption, heldOption, scriptOption, keepOption, longOnly});
    parser.addHelpOption();
    parser.process(app);
    const int n = parser.value(contractsOption).toInt();
    const QStringList rowCounts = parser.value(rowsOption).split(u',', Qt::SkipEmptyParts);
    // Branches off before the temporary folder and parts (a) and (b), so the child does nothing
    // but its one report. Only the first row count is used.
    if (parser.isSet(longOnly))
        return longReport(rowCounts.value(0).toInt(), parser.value(longOnly), parser.isSet(heldOption));

    // Removed with its contents when main returns; with --keep the files go to the given folder
    // instead and stay.
    QTemporaryDir temp;
    const QString root = parser.isSet(keepOption) ? parser.value(keepOption) : temp.path();
    for (const char* sub : {"ours-files", "ours-single", "rl-files", "rl-single", "long"})
        QDir(root).mkpath(QString::fromLatin1(sub));
    const auto dir = [&](const char* sub) { return QDir(root).filePath(QString::fromLatin1(sub)); };
    const ReportDefinition report = ParseReportXml(QByteArray(kStatement), QStringLiteral("statement.rpt"));
    const QString script = parser.value(scriptOption);

    std::printf("(a) %d one-page PDFs, embedded font\n", n);
    const Timing rlFiles = reportLab(script, QStringLiteral("files"), n, dir("rl-files"));
    printSideBySide(rlFiles, ourFiles(report, n, dir("ours-files")), n, "/s");

    std::printf("(b) one %d-page PDF\n", n);
    const Timing rlSingle = reportLab(script, QStringLiteral("single"), n, dir("rl-single"));
    printSideBySide(rlSingle, ourSingle(report, n, dir("ours-single")), n, "pages/s");

    std::printf("(c) detail rows to one PDF\n");
    // All runs write the same long.pdf, so --keep leaves only the last one. Without --held the
    // second pass of the inner loop is skipped.
    for (const QString& rowCount : rowCounts)
        for (const bool held : {false, true}) {
            if (held && !parser.isSet(heldOption))
                continue;
            QProcess child;
            QStringList arguments{QStringLiteral("--long-report-only"), dir("long"), QStringLiteral("--rows"),
                                  rowCount};
            if (held)
                arguments << QStringLiteral("--held");
            // Starts this same executable again, so that the peak of one run does not hide that of
            // the next.
            child.start(QCoreApplication::applicationFilePath(), arguments);
            child.waitForFinished(-1);
            const QStringList figures =
                QString::fromLatin1(child.readAllStandardOutput()).split(u' ', Qt::SkipEmptyParts);
            // The size is checked as well as the exit code, because a child that never started
            // leaves no output and so no figures to index.
            if (child.exitCode() != 0 || figures.size() < 4) {
                std::fprintf(stderr, "the long report failed: %s\n", child.readAllStandardError().constData());
                return 1;
            }
            // Kilobytes are divided by 1,024 for the memory, while the file size is in millions of
            // bytes.
            std::printf("    %9d rows %s: %6s pages in %6s s (%.0f pages/s), peak memory %5.0f MB, file %.1f MB\n",
                        rowCount.toInt(), held ? "held    " : "streamed", qPrintable(figures[0]),
                        qPrintable(figures[1]), figures[0].toDouble() / figures[1].toDouble(),
                        figures[2].toDouble() / 1024, figures[3].toDouble() / 1e6);
        }
    return 0;
}
