// Long reports: their pages leave memory as they are finished.

#include "reportengine/Crpe.h"
#include "reportengine/PageStore.h"
#include "reportengine/PreviewWindow.h"

#include "TempProgramFolder.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

namespace {

// A table of `rows` turnovers, a thousand to a group (SKUPINA), on a database file of its own.
QString turnoverDatabase(const TempProgramFolder& folder, int rows) {
    const QString path = folder.filePath(QStringLiteral("promet.db"));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("long_report"));
        db.setDatabaseName(path);
        EXPECT_TRUE(db.open());
        QSqlQuery q(db);
        for (const QString& sql :
             {QStringLiteral("CREATE TABLE PROMET (IDP INTEGER, SKUPINA INTEGER, OPIS TEXT, ZNESEK REAL)"),
              QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                             "INSERT INTO PROMET SELECT i, i / 1000, 'Promet ' || i, i * 1.25 FROM n")
                  .arg(rows)})
            EXPECT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("long_report"));
    return path;
}

// Details under a page header, "Stran N od M" in the page footer; `groups`: a
// new page and a new numbering for every group.
QString turnoverReport(const TempProgramFolder& folder, bool groups) {
    const QByteArray grouping =
        groups ? "<groups><group expression=\"{P.SKUPINA}\" newPageAfter=\"true\" resetPageNumber=\"true\"/></groups>"
               : "";
    return folder.writeFile(QStringLiteral("Report/Promet.rpt"), R"(<?xml version="1.0" encoding="UTF-8"?>
<report version="1" title="Promet">
  <tables>
    <table name="PROMET" alias="P">
      <field name="IDP" kind="integer"/>
      <field name="SKUPINA" kind="integer"/>
      <field name="OPIS" kind="text"/>
      <field name="ZNESEK" kind="number"/>
    </table>
  </tables>
  )" + grouping + R"(
  <sections>
    <section kind="pageHeader" height="8">
      <text x="0" y="1" width="30" height="5" size="9" bold="true">Številka</text>
      <text x="32" y="1" width="80" height="5" size="9" bold="true">Opis</text>
      <text x="120" y="1" width="40" height="5" size="9" bold="true" align="right">Znesek</text>
    </section>
    <section kind="details" height="5">
      <field x="0" y="0" width="30" height="5" size="9" source="{P.IDP}" format="0"/>
      <field x="32" y="0" width="80" height="5" size="9" source="{P.OPIS}"/>
      <field x="120" y="0" width="40" height="5" size="9" align="right" source="{P.ZNESEK}" format="#,##0.00"/>
    </section>
    <section kind="pageFooter" height="8">
      <special x="110" y="2" width="60" height="5" size="8" align="right" what="pageNofM"/>
    </section>
  </sections>
</report>
)");
}

QString run(const QString& program, const QStringList& arguments, int* exitCode = nullptr) {
    QProcess process;
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(240000)) << program.toStdString();
    if (exitCode)
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromUtf8(process.readAllStandardOutput());
}

QStringList render(const QString& report, const QString& database, const QStringList& more) {
    return QStringList{QStringLiteral("--report"), report,  QStringLiteral("--driver"), QStringLiteral("SQLITE"),
                       QStringLiteral("--server"), database} +
           more;
}

// "Stran N od M" of each page of a PDF.
QStringList pageNumbers(const QString& pdf, int first = 0, int last = 0) {
    QStringList arguments;
    if (first > 0)
        arguments << QStringLiteral("-f") << QString::number(first) << QStringLiteral("-l") << QString::number(last);
    const QString text = run(QStringLiteral("pdftotext"), arguments << pdf << QStringLiteral("-"));
    QStringList numbers;
    for (const QString& page : text.split(u'\f', Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Stran \\d+ od \\d+")).match(page);
        numbers << (m.hasMatch() ? m.captured() : QStringLiteral("(none)"));
    }
    return numbers;
}

}  // namespace

// 200,000 rows from the database to a PDF by crrender, in an address space
// the laid-out pages of the whole report would not fit in.
TEST(LongReport, TwoHundredThousandRowsBecomeAPdfInALimitedAddressSpace) {
    TempProgramFolder folder;
    const QString database = turnoverDatabase(folder, 200000);
    const QString pdf = folder.filePath(QStringLiteral("promet.pdf"));
    const QStringList arguments = render(turnoverReport(folder, false), database, {QStringLiteral("--output"), pdf});
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer reserves terabytes of shadow address space: no limit there.
    const QString program = QStringLiteral(CRPRINT_CRRENDER);
    const QStringList limited = arguments;
#else
    const QString program = QStringLiteral("prlimit");
    const QStringList limited =
        QStringList{QStringLiteral("--as=209715200"), QStringLiteral("--"), QStringLiteral(CRPRINT_CRRENDER)} +
        arguments;
#endif
    int exitCode = 0;
    run(program, limited, &exitCode);
    ASSERT_EQ(exitCode, 0);
    const QRegularExpressionMatch pages =
        QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(run(QStringLiteral("pdfinfo"), {pdf}));
    ASSERT_TRUE(pages.hasMatch());
    const int count = pages.captured(1).toInt();
    EXPECT_GT(count, 3000);
    EXPECT_EQ(pageNumbers(pdf, 1, 2),
              QStringList({QStringLiteral("Stran 1 od %1").arg(count), QStringLiteral("Stran 2 od %1").arg(count)}));
    EXPECT_EQ(pageNumbers(pdf, count, count), QStringList(QStringLiteral("Stran %1 od %1").arg(count)));
    const QString last =
        run(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QString::number(count), QStringLiteral("-l"),
                                          QString::number(count), QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    EXPECT_TRUE(last.contains(QStringLiteral("Promet 200000"))) << last.toStdString();
}

// Each page of a streamed PDF shows the number and count the laid-out pages
// of the same report show, also where every group starts its numbering anew.
TEST(LongReport, EveryPageOfAStreamedPdfShowsItsNumberAndCount) {
    TempProgramFolder folder;
    const QString database = turnoverDatabase(folder, 4200);
    for (const bool groups : {false, true}) {
        const QString report = turnoverReport(folder, groups);
        const QString pdf = folder.filePath(QStringLiteral("promet.pdf"));
        int exitCode = 0;
        run(QStringLiteral(CRPRINT_CRRENDER), render(report, database, {QStringLiteral("--output"), pdf}), &exitCode);
        ASSERT_EQ(exitCode, 0);
        QStringList laidOut;
        for (const QString& line :
             run(QStringLiteral(CRPRINT_CRRENDER), render(report, database, {QStringLiteral("--dump")})).split(u'\n'))
            if (const QRegularExpressionMatch m =
                    QRegularExpression(QStringLiteral("\"(Stran \\d+ od \\d+)\"")).match(line);
                m.hasMatch())
                laidOut << m.captured(1);
        EXPECT_GT(laidOut.size(), 40);
        EXPECT_EQ(pageNumbers(pdf), laidOut) << (groups ? "numbered by groups" : "numbered through");
        EXPECT_EQ(laidOut.filter(QRegularExpression(QStringLiteral("^Stran 1 od"))).size(), groups ? 5 : 1);
    }
}

namespace {

QStringList textsOf(const Page& page) {
    QStringList texts;
    for (const PageItem& item : page.items)
        texts << item.text;
    return texts;
}

void clickTool(PreviewWindow* preview, const char* name) {
    auto* action = preview->findChild<QAction*>(QString::fromLatin1(name));
    ASSERT_NE(action, nullptr) << name;
    QWidget* button = preview->findChild<QToolBar*>()->widgetForAction(action);
    ASSERT_NE(button, nullptr) << name;
    QTest::mouseClick(button, Qt::LeftButton);
}

void type(PreviewWindow* preview, const char* field, const QString& text) {
    auto* edit = preview->findChild<QLineEdit*>(QString::fromLatin1(field));
    ASSERT_NE(edit, nullptr) << field;
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
}

// A job previewing the 20,000 turnovers, its temporary files in a folder of their own.
class LongPreview : public ::testing::Test {
protected:
    void SetUp() override {
        m_tmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", m_temp.path().toLocal8Bit());
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("long_preview"));
        db.setDatabaseName(turnoverDatabase(folder, 20000));
        ASSERT_TRUE(db.open());
        crpe.Connect.ConnectionName = QStringLiteral("long_preview");
        crpe.setReportName(turnoverReport(folder, false));
        crpe.Output = TCrpe::OutputKind::toWindow;
    }
    void TearDown() override {
        crpe.CloseJob();
        QSqlDatabase::database(QStringLiteral("long_preview")).close();
        QSqlDatabase::removeDatabase(QStringLiteral("long_preview"));
        qputenv("TMPDIR", m_tmp);
    }
    // The preview of the job while the rest of its pages are still to be laid out.
    PreviewWindow* started() {
        crpe.Execute();
        PreviewWindow* preview = crpe.Preview();
        return preview && preview->layingOut() ? preview : nullptr;
    }
    QStringList temporaryFiles() const { return QDir(m_temp.path()).entryList(QDir::Files | QDir::Hidden); }

    TempProgramFolder folder;
    TCrpe crpe;

private:
    QTemporaryDir m_temp;
    QByteArray m_tmp;
};

}  // namespace

// The first pages are on screen while the rest is laid out from the event
// loop; once the count is known the page shown is painted with it, and going
// to a page and searching work over every page.
TEST_F(LongPreview, TheFirstPageIsShownWhileTheRestIsLaidOut) {
    PreviewWindow* preview = started();
    ASSERT_NE(preview, nullptr);
    QSignalSpy added(preview, &PreviewWindow::PagesAdded);
    QSignalSpy finished(preview, &PreviewWindow::LayoutFinished);
    EXPECT_EQ(crpe.Status(), TCrpe::JobStatus::Running);
    const int first = preview->pageCount();
    EXPECT_GE(first, 1);
    EXPECT_TRUE(preview->pageText().startsWith(QStringLiteral("1 / %1").arg(first)))
        << preview->pageText().toStdString();
    EXPECT_TRUE(textsOf(preview->shownPage()).contains(QStringLiteral("Stran 1 od …")));
    EXPECT_TRUE(temporaryFiles().isEmpty()) << "the page store's file is gone from the folder at once";
    const auto* progress = preview->findChild<QProgressBar*>(QStringLiteral("Progress"));
    ASSERT_NE(progress, nullptr);
    EXPECT_TRUE(progress->isVisible()) << "a progress indicator while the pages are made";
    EXPECT_TRUE(preview->pageText().endsWith(QStringLiteral("…")));

    ASSERT_TRUE(added.wait(60000));
    EXPECT_GT(preview->pageCount(), first);
    ASSERT_TRUE(finished.count() > 0 || finished.wait(120000));
    EXPECT_FALSE(preview->layingOut());
    EXPECT_EQ(crpe.Status(), TCrpe::JobStatus::Finished);
    const int pages = preview->pageCount();
    EXPECT_EQ(pages, 385);  // 52 rows a page
    EXPECT_EQ(preview->pageText(), QStringLiteral("1 / %1").arg(pages));
    EXPECT_FALSE(progress->isVisible());
    EXPECT_TRUE(textsOf(preview->shownPage()).contains(QStringLiteral("Stran 1 od %1").arg(pages)))
        << "painted again with the count";

    type(preview, "GoToPage", QStringLiteral("200"));
    EXPECT_EQ(preview->pageText(), QStringLiteral("200 / %1").arg(pages));
    EXPECT_TRUE(textsOf(preview->shownPage()).contains(QStringLiteral("Stran 200 od %1").arg(pages)));
    type(preview, "Search", QStringLiteral("promet 19990"));
    EXPECT_EQ(preview->currentPage(), pages - 1);
    EXPECT_TRUE(textsOf(preview->shownPage()).contains(QStringLiteral("Promet 19990")));
    preview->close();
}

// Prekini stops the layout where it is: the pages made stay to be looked at,
// the job has ended, and no file is left behind.
TEST_F(LongPreview, PrekiniStopsTheLayoutAndLeavesNoFile) {
    PreviewWindow* preview = started();
    ASSERT_NE(preview, nullptr);
    clickTool(preview, "Cancel");
    EXPECT_FALSE(preview->layingOut());
    EXPECT_EQ(crpe.Status(), TCrpe::JobStatus::Finished);
    const int made = preview->pageCount();
    EXPECT_LT(made, 385);
    QCoreApplication::processEvents();
    EXPECT_EQ(preview->pageCount(), made);
    EXPECT_TRUE(preview->statusBar()->currentMessage().contains(QStringLiteral("prekinjena"))) << "it says so";
    clickTool(preview, "LastPage");
    EXPECT_EQ(preview->pageText(), QStringLiteral("%1 / %1").arg(made));
    EXPECT_TRUE(temporaryFiles().isEmpty());
    preview->close();
    EXPECT_TRUE(temporaryFiles().isEmpty());
}

// Tiskaj while the rest is still laid out prints every page: the layout is
// finished first, then the pages go from the store to the printer's file.
TEST_F(LongPreview, TiskajWhileTheLayoutRunsPrintsEveryPage) {
    const QString printed = folder.filePath(QStringLiteral("tiskalnik.pdf"));
    folder.writeFile(QStringLiteral("Printers.ini"),
                     QStringLiteral("[FilePrinters]\nPDF tiskalnik=%1\n").arg(printed).toUtf8());
    crpe.Printer.Name = QStringLiteral("PDF tiskalnik");
    PreviewWindow* preview = started();
    ASSERT_NE(preview, nullptr);
    clickTool(preview, "Print");
    EXPECT_FALSE(preview->layingOut());
    EXPECT_EQ(preview->pageCount(), 385);
    EXPECT_EQ(pageNumbers(printed, 384, 385),
              QStringList({QStringLiteral("Stran 384 od 385"), QStringLiteral("Stran 385 od 385")}));
    preview->close();
}

// The other exports of a long report are written as its pages come, each
// page with its number and count.
TEST_F(LongPreview, EachExportShowsEveryPagesNumberAndCount) {
    crpe.Output = TCrpe::OutputKind::toExport;
    for (const auto& [type, name] :
         {std::pair{TCrpe::ExportType::HTML40, "promet.htm"}, std::pair{TCrpe::ExportType::RichText, "promet.rtf"},
          std::pair{TCrpe::ExportType::MSExcel, "promet.xlsx"}}) {
        crpe.ExportOptions.FileType = type;
        crpe.ExportOptions.FileName = folder.filePath(QString::fromLatin1(name));
        crpe.Execute();
        QByteArray content = folder.readFile(QString::fromLatin1(name));
        if (type == TCrpe::ExportType::MSExcel)
            content = run(QStringLiteral("unzip"),
                          {QStringLiteral("-p"), crpe.ExportOptions.FileName, QStringLiteral("xl/sharedStrings.xml")})
                          .toUtf8();
        const QString text = QString::fromUtf8(content);
        EXPECT_EQ(text.count(QRegularExpression(QStringLiteral("Stran \\d+ od 385"))), 385) << name;
        for (const int page : {1, 2, 200, 385})
            EXPECT_TRUE(text.contains(QStringLiteral("Stran %1 od 385").arg(page))) << name << ' ' << page;
        EXPECT_FALSE(text.contains(PageCountMark())) << name;
    }
}

// A row that fails after the first pages stops the layout: the preview says
// why, keeps the pages made, and the job has failed.
TEST_F(LongPreview, AnErrorAfterTheFirstPagesIsShownAndFailsTheJob) {
    QByteArray xml = folder.readFile(QStringLiteral("Report/Promet.rpt"));
    xml.replace("source=\"{P.ZNESEK}\"", "source=\"1 / ({P.IDP} - 5000)\"");
    crpe.setReportName(folder.writeFile(QStringLiteral("Report/Napaka.rpt"), xml));
    crpe.Output = TCrpe::OutputKind::toWindow;
    PreviewWindow* preview = started();
    ASSERT_NE(preview, nullptr);
    QSignalSpy failed(preview, &PreviewWindow::LayoutFailed);
    ASSERT_TRUE(failed.wait(60000));
    EXPECT_FALSE(preview->layingOut());
    EXPECT_EQ(crpe.Status(), TCrpe::JobStatus::Failed);
    EXPECT_TRUE(preview->statusBar()->currentMessage().contains(QStringLiteral("deljenje z nič")))
        << preview->statusBar()->currentMessage().toStdString();
    EXPECT_EQ(preview->pageCount(), 4999 / 52);
    preview->close();
}

// A second preview while the first is still laid out: the first stops, the
// second job runs until its last page is made.
TEST_F(LongPreview, ASecondPreviewStopsTheFirstsLayout) {
    PreviewWindow* first = started();
    ASSERT_NE(first, nullptr);
    PreviewWindow* second = started();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(crpe.Status(), TCrpe::JobStatus::Running);
    QSignalSpy finished(second, &PreviewWindow::LayoutFinished);
    ASSERT_TRUE(finished.wait(120000));
    EXPECT_EQ(crpe.Status(), TCrpe::JobStatus::Finished);
    EXPECT_EQ(second->pageCount(), 385);
    second->close();
}
