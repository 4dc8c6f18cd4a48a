// Every demo report run from its parameter window with realistic values,
// exported to PDF and read back.
#include "execution/PrintReport.h"
#include "execution/PrintSql.h"
#include "reportengine/PreviewWindow.h"

#include "DemoInstallation.h"
#include "TestDataModule.h"
#include "WhenModal.h"

#include "uikit/ACComboBox.h"
#include "uikit/DateEdit.h"

#include <QApplication>
#include <QLineEdit>
#include <QProcess>
#include <QTableView>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Each test gets a fixture of its own, with a newly installed demo. A test prepares a window,
// fills its inputs, and either reads the exported PDF back through run or presses the preview
// button.
class DemoReportsTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstallDemo(module);
        module.start();
    }

    // The PDF of one run, as text.
    QString run(TFPrintReport& window) {
        const QString pdf = module.folder.filePath(QStringLiteral("demo.pdf"));
        // The runs share one file name within a test. Without the removal, a failed export could
        // pass on the PDF of the case before it.
        QFile::remove(pdf);
        window.CR.Output = TCrpe::OutputKind::toExport;
        window.CR.ExportOptions.FileType = TCrpe::ExportType::AdobeAcrobatPDF;
        window.CR.ExportOptions.FileName = pdf;
        window.ExecuteReport();
        QProcess text;
        // The last argument, "-", sends the text to standard output, and -layout keeps words of
        // one printed line together, which the searched phrases need. If the tool can't start, the
        // result is an empty string and the checks for shown texts fail.
        text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        text.waitForFinished(30000);
        return QString::fromUtf8(text.readAllStandardOutput());
    }

    // Gives null when PFields holds no widget of that name, so the report must be prepared first.
    static QWidget* input(TFPrintReport& window, const char* name) {
        return window.PFields->findChild<QWidget*>(QString::fromLatin1(name));
    }
    static void choose(TFPrintReport& window, const char* box, const QString& key, const QString& text) {
        auto* lookup = qobject_cast<TACComboBox*>(input(window, box));
        lookup->AddItem(key, text);
        // Selects the entry just added, counting on AddItem to put it at the end of the list.
        lookup->setCurrentIndex(lookup->count() - 1);
    }

    TestDataModule module{TestServer::Sqlite};
};

// Each case fills the inputs of one report, then names texts its PDF must hold and texts it must
// not. The shown texts cover both the chosen rows and the printed description of the filter; the
// absent ones belong to rows the filter should drop.
TEST_F(DemoReportsTest, EachReportPrintsTheChosenRowsWithItsFilterAndCompany) {
    const struct {
        int id;
        std::function<void(TFPrintReport&)> enter;
        QStringList shown, absent;
    } cases[] = {
        {1,
         [](TFPrintReport& w) {
             // S_11 and R_11 are the two ends of one range: 1 January and 31 March 2024 come out
             // as "01.01.2024 - 31.03.2024".
             qobject_cast<TDateEdit*>(input(w, "S_11"))->setDateValue(QDate(2024, 1, 1));
             qobject_cast<TDateEdit*>(input(w, "R_11"))->setDateValue(QDate(2024, 3, 31));
             choose(w, "S_12", QStringLiteral("1"), QStringLiteral("Poslovalnica Ljubljana"));
             auto* kinds = qobject_cast<TACComboBox*>(input(w, "S_13"));
             kinds->setCurrentIndex(0);  // Upravljanje premoženja
         },
         {QStringLiteral("1001"), QStringLiteral("Obdobje sklenitve 01.01.2024 - 31.03.2024"),
          QStringLiteral("Organizacijska enota: Poslovalnica Ljubljana")},
         {QStringLiteral("1002"), QStringLiteral("1004")}},
        {2,
         [](TFPrintReport& w) {
             // The bound is a lower one, "Priimek od >= K", so Horvat, which sorts before K, must
             // be missing.
             qobject_cast<QLineEdit*>(input(w, "S_21"))->setText(QStringLiteral("K"));
             qobject_cast<QLineEdit*>(input(w, "S_22"))->setText(QStringLiteral("Koper"));
             // Two choices in the same box must both count: the rows of Potočnik and of Kos are
             // expected.
             choose(w, "S_23", QStringLiteral("109"), QStringLiteral("Potočnik"));
             choose(w, "S_23", QStringLiteral("112"), QStringLiteral("Kos"));
         },
         {QStringLiteral("Priimek od >= K"), QStringLiteral("Razen kraja <> Koper"),
          QStringLiteral("Stranke: (Potočnik,"), QStringLiteral("Potočnik Tomaž"), QStringLiteral("Kos Špela")},
         {QStringLiteral("Horvat")}},
        {3,
         [](TFPrintReport& w) { qobject_cast<QLineEdit*>(input(w, "S_32"))->setText(QStringLiteral("10")); },
         {QStringLiteral("Pogodba 2001 (KDD2001)"), QStringLiteral("Pogodba: KDD2001"),
          QStringLiteral("Količina nad > 10")},
         {QStringLiteral("Pogodba 2002")}},
        {4,
         [](TFPrintReport& w) { qobject_cast<TDateEdit*>(input(w, "S_41"))->setDateValue(QDate(2023, 6, 30)); },
         {QStringLiteral("26.06.2023"), QStringLiteral("Na dan <= 30.06.2023"), QStringLiteral("EUR")},
         {QStringLiteral("03.07.2023")}},
        {5,
         [](TFPrintReport& w) { choose(w, "S_51", QStringLiteral("2001"), QStringLiteral("KDD2001")); },
         {QStringLiteral("Sklic za plačilo: 2001-"), QStringLiteral("N-2023-001"), QStringLiteral("Pogodba: KDD2001"),
          QStringLiteral("Izpisek je informativne narave")},
         {QStringLiteral("N-2023-002")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        // A new window for each case, so that no input carries over to the next report.
        TFPrintReport window;
        // Has to come before the inputs are filled, and a failure here ends the whole test, while
        // a failed EXPECT lets the other cases run.
        ASSERT_TRUE(window.PrepareReport(c.id));
        c.enter(window);
        const QString pdf = run(window);
        EXPECT_TRUE(pdf.contains(QStringLiteral("Kym borzno posredniška hiša d.d.")) &&
                    pdf.contains(QStringLiteral("1000 Ljubljana")))
            << "PODJETJE:\n"
            << pdf.toStdString();
        for (const QString& text : c.shown)
            EXPECT_TRUE(pdf.contains(text)) << text.toStdString() << "\n" << pdf.toStdString();
        // An empty text would pass this loop by itself; the checks above rule that out.
        for (const QString& text : c.absent)
            EXPECT_FALSE(pdf.contains(text)) << text.toStdString();
        window.BPregledClick();  // and previewed
        ASSERT_NE(window.CR.Preview(), nullptr);
        EXPECT_GE(window.CR.Preview()->pageCount(), 1);
        if (c.id == 5) {  // the unit's two signatures
            QProcess images;
            // Reads the file that run exported, as text extraction can't show whether pictures
            // were printed.
            images.start(QStringLiteral("pdfimages"),
                         {QStringLiteral("-list"), module.folder.filePath(QStringLiteral("demo.pdf"))});
            images.waitForFinished(30000);
            // The listing opens with two heading lines, which mid(2) drops: four lines of output
            // mean two images.
            const QStringList listed =
                QString::fromUtf8(images.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts).mid(2);
            EXPECT_EQ(listed.size(), 2) << listed.join(u'\n').toStdString();
        }
    }
}

TEST_F(DemoReportsTest, TheDataReportShowsItsRows) {
    TFPrintReport window;
    ASSERT_TRUE(window.PrepareReport(6));
    // Stays -1 if the result window never appears, so the final check fails for that as well as
    // for an empty result.
    int rows = -1;
    // Set up before the click, because the click is what opens the window it waits for. It writes
    // to rows by reference and closes the window once the count is taken.
    const WhenModal<TfPrintSql> answer([&rows](TfPrintSql& result) {
        rows = result.qResult->model()->rowCount();
        result.close();
    });
    window.BPregledClick();
    EXPECT_GT(rows, 0) << "the clients of Ljubljana";
}

}  // namespace
