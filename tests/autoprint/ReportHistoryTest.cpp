// The history of generated reports: rows written once and updated in place,
// the PDF packed in a standard archive and unpacked only where it belongs.
#include "autoprint/AutoPrintJob.h"
#include "autoprint/ReportHistory.h"

#include "QtPrinters.h"
#include "TestDataModule.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace {

// Exercises TReportHistory against a real database and a temporary folder, using outside tools to
// judge the archives. A row is identified by report, day, contract and reference, and the saving
// calls return its key. SetUp builds one job and one history on it; where a test needs another
// process, it makes a second TReportHistory on the same job, which knows nothing of the keys the
// first has looked up.
class ReportHistoryTest : public OnBothDataModules {
protected:
    void SetUp() override {
        OnBothDataModules::SetUp();
        start();
        // Creates PDF and Arhiv in one call, before any file is written or extracted there.
        QDir().mkpath(module().folder.filePath(QStringLiteral("PDF/Arhiv")));
        // PDFFile is where an extraction without a target puts its result; PDFPath is the folder
        // in which PDFs kept outside the database are looked for. Both must be in the table before
        // LoadSettings reads it.
        setting(QStringLiteral("PDFFile"), module().folder.filePath(QStringLiteral("PDF/izpis.pdf")));
        setting(QStringLiteral("PDFPath"), module().folder.filePath(QStringLiteral("PDF/Arhiv")));
        job = std::make_unique<TAutoPrintJob>(D->DB);
        job->LoadSettings(D->ComputerName);
        history = std::make_unique<TReportHistory>(*job);
        pdf = module().folder.writeFile(QStringLiteral("PDF/Izpisek_2001.pdf"), "%PDF-1.4 a stored report\n");
    }
    // The row carries this computer's name, the same one that SetUp passes to LoadSettings.
    void setting(const QString& name, const QString& value) {
        module().exec(QStringLiteral("INSERT INTO RPT_SETTINGS (COMPUTER, NAME, VALUE) VALUES ('%1', '%2', '%3')")
                          .arg(D->ComputerName, name, value));
    }
    DataSet rows() {
        return module().select(QStringLiteral("SELECT IDRPTHST, FILENAME, FILEDATA FROM RPTHST ORDER BY IDRPTHST"));
    }
    // Returns the exit code, or -1 when the program crashed, so a crash cannot pass for the 0 that
    // the callers expect.
    static int run(const QString& program, const QStringList& arguments) {
        QProcess process;
        process.start(program, arguments);
        process.waitForFinished(30000);
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    // The history is built from *job and declared after it, so it is destroyed first and never
    // outlives the job.
    std::unique_ptr<TAutoPrintJob> job;
    std::unique_ptr<TReportHistory> history;
    QString pdf;
    // Part of each row's identity: saving and looking up have to use the same value to meet the
    // same row.
    const QDateTime day{QDate(2024, 3, 31), QTime(0, 0)};
};

TEST_P(ReportHistoryTest, ARowIsWrittenOnceUpdatedInPlaceAndItsArchiveIsAStandardZip) {
    const QString reference = QStringLiteral("O'Neil 2001");  // a quote finds its row
    // With no archive and no file name this only reserves the row and its key. The result is empty
    // when the save fails, which is why it is asserted before the key is used.
    const std::optional<qint64> first =
        history->SaveHistory(QStringLiteral("1"), 2001, day, reference, QStringLiteral("PDF"), QString(), QString());
    ASSERT_TRUE(first);
    EXPECT_TRUE(rows().fieldByName(QStringLiteral("FILEDATA")).isNull()) << "the first write holds no file";
    EXPECT_FALSE(history->StoredFileExists(*first));

    // The second argument becomes part of the name: "2001" gives Rpt_2001.zip.
    const QString archive = history->ZipReport(pdf, QStringLiteral("2001"));
    EXPECT_EQ(QFileInfo(archive).fileName(), QStringLiteral("Rpt_2001.zip"));
    EXPECT_EQ(run(QStringLiteral("unzip"), {QStringLiteral("-t"), archive}), 0) << "a standard archive";
    // Report, contract, day and reference are the same as in the first save, so the data go into
    // the reserved row and the same key comes back. A second row would show as another key, and in
    // the count below.
    EXPECT_EQ(history->SaveHistory(QStringLiteral("1"), 2001, day, reference, QStringLiteral("PDF"), archive, pdf),
              first)
        << "the same row";
    const DataSet stored = rows();
    ASSERT_EQ(stored.recordCount(), 1);
    // Only the file's name is stored, without the folder it was in.
    EXPECT_EQ(stored.textAt(0, QStringLiteral("FILENAME")), QStringLiteral("Izpisek_2001.pdf"));
    EXPECT_TRUE(history->StoredFileExists(*first));
    EXPECT_EQ(history->LookupKey(QStringLiteral("1"), day, 2001, reference), *first);

    // Extracted by its key to a target, and by its row to the PDF setting's file.
    const QString target = module().folder.filePath(QStringLiteral("izvlecen.pdf"));
    // The key alone is enough here: report, contract, reference and date are left empty. The path
    // returned is the file that was written.
    EXPECT_EQ(history->ExtractStoredReport(QString(), 0, QString::number(*first), target, QString(), QDateTime()),
              target);
    EXPECT_EQ(module().folder.readFile(QStringLiteral("izvlecen.pdf")), QByteArray("%PDF-1.4 a stored report\n"));
    EXPECT_FALSE(QFile::exists(history->ZipFileName(QString::number(*first)))) << "the archive goes";
    // The other way round: no key and no target. The row is found by its four identifying values,
    // and the file lands where the PDFFile setting says.
    EXPECT_EQ(history->ExtractStoredReport(QStringLiteral("1"), 2001, QString(), QString(), reference, day),
              module().folder.filePath(QStringLiteral("PDF/izpis.pdf")));
    EXPECT_TRUE(module().folder.readFile(QStringLiteral("PDF/izpis.pdf")).startsWith("%PDF"));
}

// The key a save knows from the look-up before it is trusted only as far as
// the database agrees: a row deleted between the two writes is written anew,
// one another process stored meanwhile is the one written.
TEST_P(ReportHistoryTest, ARowThatWentOrCameBetweenTwoWritesIsStillWrittenOnce) {
    const QString archive = history->ZipReport(pdf, QStringLiteral("2001"));
    // Leaves the history object with a key it believes in, which the DELETE below makes stale.
    const std::optional<qint64> reserved =
        history->SaveHistory(QStringLiteral("1"), 2001, day, QString(), QStringLiteral("PDF"), QString(), QString());
    ASSERT_TRUE(reserved);
    module().exec(QStringLiteral("DELETE FROM RPTHST"));  // a clerk deletes it meanwhile
    // An update under the remembered key would now touch no row and lose the report without a
    // word. The save has to notice this and insert.
    const std::optional<qint64> stored =
        history->SaveHistory(QStringLiteral("1"), 2001, day, QString(), QStringLiteral("PDF"), archive, pdf);
    ASSERT_TRUE(stored) << history->LastError.toStdString();
    // The new row draws a fresh key; the deleted one is not used again.
    EXPECT_NE(*stored, *reserved);
    ASSERT_EQ(rows().recordCount(), 1);
    EXPECT_TRUE(history->StoredFileExists(*stored));

    // 0 means that no such row exists. The look-up matters for the next steps too: this object now
    // knows of no key for contract 2002.
    EXPECT_EQ(history->LookupKey(QStringLiteral("1"), day, 2002, QString()), 0);
    TReportHistory other(*job);  // another process stores it meanwhile
    const std::optional<qint64> theirs =
        other.SaveHistory(QStringLiteral("1"), 2002, day, QString(), QStringLiteral("PDF"), QString(), QString());
    ASSERT_TRUE(theirs);
    // Trusting the earlier 0 would add a second row for the same report. The save must find the
    // other one's row and return its key.
    EXPECT_EQ(
        history->SaveHistory(QStringLiteral("1"), 2002, day, QString(), QStringLiteral("PDF"), QString(), QString()),
        theirs);
    // One row for contract 2001 and one for 2002.
    EXPECT_EQ(rows().recordCount(), 2);
}

// A batch row's store in one transaction: the key found or drawn, the file named
// after it and the row written together; a failure on the way leaves no row.
TEST_P(ReportHistoryTest, ABatchRowIsStoredInOneTransactionAndAFailureLeavesNoRow) {
    // Packs in memory, with no file written; the contents differ from those of the file that pdf
    // names.
    const QByteArray archive = TReportHistory::PackReport("%PDF-1.4 one\n", pdf);
    qint64 alsoWritten = 0;
    // Stores the same report for a chosen contract through either history object. The first
    // callback receives the key and returns the file's name and data, so the name can contain a
    // key that was not known before; the second gets the same key for whatever else has to be
    // written with the row.
    const auto store = [&](TReportHistory& into, qint64 contract, bool fails = false) {
        return into.StoreReport(
            QStringLiteral("1"), contract, day, QString(), QStringLiteral("PDF"),
            [&](qint64 key) {
                // Fails after the key is known and before the row's data exist, the point at which
                // a row without a file could be left behind.
                if (fails)
                    throw EKymError(QStringLiteral("disk poln"));
                return TReportHistory::Stored{QStringLiteral("Izpisek_%1.pdf").arg(key), archive};
            },
            [&](qint64 key) { alsoWritten = key; });
    };
    // The exception must come through unchanged. An empty result would hide the reason, and the
    // ADD_FAILURE catches that case.
    try {
        store(*history, 2001, true);
        ADD_FAILURE() << "the file's failure reaches the caller";
    } catch (const EKymError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("disk poln"));
    }
    EXPECT_EQ(rows().recordCount(), 0) << "no row without its file";

    const std::optional<qint64> first = store(*history, 2001);
    ASSERT_TRUE(first) << history->LastError.toStdString();
    // The key in the stored name equals the key returned, so the name was made from the final key.
    EXPECT_EQ(rows().textAt(0, QStringLiteral("FILENAME")), QStringLiteral("Izpisek_%1.pdf").arg(*first));
    EXPECT_TRUE(history->StoredFileExists(*first));
    EXPECT_EQ(alsoWritten, *first);

    // The key known from a look-up, the row deleted meanwhile: stored anew under a key of its own.
    EXPECT_EQ(history->LookupKey(QStringLiteral("1"), day, 2001, QString()), *first);
    module().exec(QStringLiteral("DELETE FROM RPTHST"));
    const std::optional<qint64> again = store(*history, 2001);
    ASSERT_TRUE(again) << history->LastError.toStdString();
    EXPECT_NE(*again, *first);
    ASSERT_EQ(rows().recordCount(), 1);
    EXPECT_EQ(rows().textAt(0, QStringLiteral("FILENAME")), QStringLiteral("Izpisek_%1.pdf").arg(*again));

    // None known, another process stores it meanwhile: that row is the one written.
    EXPECT_EQ(history->LookupKey(QStringLiteral("1"), day, 2002, QString()), 0);
    TReportHistory other(*job);
    const std::optional<qint64> theirs = store(other, 2002);
    ASSERT_TRUE(theirs);
    // The first callback may have been told one key and the row have another; equal results here
    // show that the row already stored was the one written.
    EXPECT_EQ(store(*history, 2002), theirs);
    EXPECT_EQ(rows().recordCount(), 2);
}

// The archive's entries have names that lead elsewhere: one climbs three folders up, the other
// names a drive. Only the target passed in may decide where the file goes.
TEST_P(ReportHistoryTest, UnpackingNeverWritesOutsideTheTargetsFolder) {
    const QString evil = module().folder.filePath(QStringLiteral("PDF/zlo.zip"));
    // The archive is made with Python's zipfile because writestr() takes such names as they are
    // given.
    ASSERT_EQ(run(QStringLiteral("/usr/bin/python3"),
                  {QStringLiteral("-c"),
                   QStringLiteral("import zipfile,sys; z=zipfile.ZipFile(sys.argv[1],'w'); "
                                  "z.writestr('../../../zlo.pdf', b'%PDF evil'); "
                                  "z.writestr('C:/Windows/x.pdf', b'%PDF two'); z.close()"),
                   evil}),
              0);
    QDir().mkpath(module().folder.filePath(QStringLiteral("cilj")));
    const QString target = module().folder.filePath(QStringLiteral("cilj/izpis.pdf"));
    history->UnzipReport(evil, target);
    // The first entry's contents arrive under the target's name; nothing of the path stored in the
    // archive is used.
    EXPECT_EQ(module().folder.readFile(QStringLiteral("cilj/izpis.pdf")), QByteArray("%PDF evil"))
        << "the entry, under the target's name";
    EXPECT_FALSE(QFile::exists(module().folder.filePath(QStringLiteral("zlo.pdf"))));
    EXPECT_FALSE(QFile::exists(QDir(module().folder.path()).absoluteFilePath(QStringLiteral("../zlo.pdf"))));
    // The whole folder is listed, so a file left there by the second entry would show as well.
    EXPECT_EQ(QDir(module().folder.filePath(QStringLiteral("cilj"))).entryList(QDir::Files),
              QStringList{QStringLiteral("izpis.pdf")});
}

TEST_P(ReportHistoryTest, KeptInThePdfFolderAndTheMessagesOfWhatIsMissing) {
    // Returns the message of the EKymError raised, or an empty text when nothing was raised. No
    // expected message is empty, so a call that quietly succeeds fails its check.
    const auto raised = [](const std::function<void()>& action) {
        try {
            action();
        } catch (const EKymError& e) {
            return e.message();
        }
        return QString();
    };
    // Key 0 stands for "no row", so asking about its file is an error and not simply false.
    EXPECT_EQ(raised([&] { history->StoredFileExists(0); }), QStringLiteral("Internal error: CheckExists IdRptHst=0!"));
    // Two kinds of missing: key 0 was never a row, while 77 is a proper key that the table does
    // not hold. Each has its own message.
    EXPECT_EQ(raised([&] {
                  history->ExtractStoredReport(QString(), 0, QStringLiteral("0"), QString(), QString(), QDateTime());
              }),
              QStringLiteral("Napaka! Ne najdem shranjenega zapisa."));
    EXPECT_EQ(raised([&] {
                  history->ExtractStoredReport(QString(), 0, QStringLiteral("77"), QString(), QString(), QDateTime());
              }),
              QStringLiteral("Internal error: Saved report does not exists."));
    // Text that is no number fails in the conversion, with a different exception type, so it is
    // checked apart from raised().
    EXPECT_THROW(history->ExtractStoredReport(QString(), 0, QStringLiteral("sedem"), QString(), QString(), QDateTime()),
                 EConvertError);
    EXPECT_EQ(
        raised([&] { history->ZipReport(module().folder.filePath(QStringLiteral("ni.pdf")), QStringLiteral("1")); }),
        QStringLiteral("Napaka: ZIP ne najdem ") + module().folder.filePath(QStringLiteral("ni.pdf")));

    // "Ne shranjuj v bazi": the row without data, the PDF kept in the PDF folder.
    job->NoDbStore = true;
    const QString kept = module().folder.writeFile(QStringLiteral("PDF/Arhiv/Izpisek_2002.pdf"), "%PDF kept");
    // A file is passed as the archive all the same, so the NULL checked below shows that the
    // option kept it out and not that there was nothing to store.
    const std::optional<qint64> key =
        history->SaveHistory(QStringLiteral("1"), 2002, day, QStringLiteral("2002"), QStringLiteral("PDF"), pdf, kept);
    ASSERT_TRUE(key);
    EXPECT_TRUE(rows().fieldByName(QStringLiteral("FILEDATA")).isNull());
    // Without data in the row the answer depends on the file in the PDF folder, which the last
    // check confirms by removing it.
    EXPECT_TRUE(history->StoredFileExists(*key));
    // The kept file itself is returned, not a copy. Canonical paths are compared so that two
    // spellings of one path count as equal.
    EXPECT_EQ(
        QFileInfo(history->ExtractStoredReport(QString(), 0, QString::number(*key), QString(), QString(), QDateTime()))
            .canonicalFilePath(),
        QFileInfo(kept).canonicalFilePath());
    QFile::remove(kept);
    EXPECT_FALSE(history->StoredFileExists(*key));
}

// Without this line none of the TEST_P bodies above would run; with it each runs against both data
// modules.
CRPRINT_ON_BOTH_DATA_MODULES(ReportHistoryTest);

}  // namespace
