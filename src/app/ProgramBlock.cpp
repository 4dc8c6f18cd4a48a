/*
 * Takes the program from its command line to its exit code. start() builds the data module and the
 * catalogue window and scans the arguments into m_values; road() picks one way of running from
 * these, and dispatch() carries it out. start() must come first, since without m_data road()
 * answers only Road::Ended. On the roads that run without a person, a std::exception becomes exit
 * code 1 or 2 and a line on standard error.
 */
#include "ProgramBlock.h"

#include "KymApplication.h"
#include "autoprint/AutoPrinting.h"
#include "autoprint/BatchLock.h"
#include "autoprint/BatchShard.h"
#include "catalogue/DefinitionTransfer.h"
#include "catalogue/Porocila.h"
#include "core/Data.h"
#include "core/SqlScriptReader.h"
#include "platform/Errors.h"
#include "platform/Regional.h"
#include "platform/Shell.h"
#include "uikit/DialogPresenter.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace {

// A line for whoever started the program: its standard error.
void tellCaller(const QString& line) {
    // The text goes in as an argument, so a percent sign in a message or file name is not read as
    // a format.
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

}  // namespace

ProgramBlock::ProgramBlock(QStringList arguments) : m_arguments(std::move(arguments)) {}

ProgramBlock::~ProgramBlock() {
    m_catalogue.reset();  // the catalogue goes before the data module
    m_data.reset();
}

bool ProgramBlock::start() {
    QCoreApplication::setApplicationName(QStringLiteral("Crystal reports executor"));
    try {
        m_data = std::make_unique<TD>(m_arguments);
    } catch (const ProgramExit& exit) {
        // The constructor threw, so m_data stays null, and dispatch() then returns this code
        // unchanged.
        m_exitCode = exit.code;
        return false;
    }
    m_data->CrystalVersion = QStringLiteral("11");
    m_catalogue = std::make_unique<TFPorocila>();
    m_catalogue->setWindowTitle(QStringLiteral("Kym - Crystal reports XI "));
    m_values = ScanProgramBlockArguments(m_arguments, Regional::system());
    return !m_data->terminateRequested();
}

// The order of the tests is the precedence: a command line with both "/AUTO" and a history id runs
// the batch, and a history id wins over an SQL export or import.
ProgramBlock::Road ProgramBlock::road() const {
    if (!m_data || m_data->terminateRequested())
        return Road::Ended;
    // "/AUTO" is never the window program, with or without its run key.
    if (m_values.AutoMode)
        return Road::Automatic;
    if (!m_values.HistoryId.isEmpty())
        return Road::StoredReport;
    if (!m_values.SqlExportFile.isEmpty() || !m_values.SqlImportFile.isEmpty())
        return Road::DefinitionTransfer;
    return Road::Interactive;
}

int ProgramBlock::dispatch() {
    switch (road()) {
        case Road::Ended:
            // a batch that could not start has failed, whatever ended it
            return m_exitCode == 0 && m_data && IsUnattendedCommandLine(m_arguments) ? 1 : m_exitCode;
        case Road::Automatic: {
            // Unattended: no dialog waits for a person, and the exit code tells how it went.
            HeadlessDialogPresenter unattended;
            // Stands outside the try, so the headless presenter is still in force while the
            // handlers below report an error.
            const ScopedDialogPresenter scope(unattended);
            // A date that could not be read also falls back to today here, so the invalidDate()
            // test must stay ahead of anything that uses it.
            const QDate date = m_values.AutoDate.isValid() ? m_values.AutoDate : QDate::currentDate();
            try {
                if (const QString wrong = m_values.invalidDate(); !wrong.isEmpty())
                    throw EKymError(wrong);  // never a run of another day than asked for
                // Only a switch given without a value is refused; when "/SHARD" is absent the
                // empty text goes on to ResolveShard.
                if (m_values.AutoShardGiven && m_values.AutoShard.isEmpty())
                    throw EKymError(QStringLiteral("/SHARD brez vrednosti: pričakujem k/N, N ali status."));
                const TShardChoice shard = ResolveShard(m_values.AutoShard);  // a wrong one runs nothing
                TFAutoPrinting window;
                // A status request returns here, before RunAutomatic is reached.
                if (shard.status)
                    return window.ShowShards(m_values.AutoReportId, date, m_values.AutoDateTo);
                // Must be set before RunAutomatic starts; it may hold no shard.
                window.Job.Shard = shard.shard;
                return window.RunAutomatic(m_values.AutoReportId, m_values.AutoLines, date, m_values.AutoDateTo);
            } catch (const ELockLost& error) {
                tellCaller(error.message());  // what it wrote stands; a rerun makes up the rest
                return 2;
            } catch (const ELockHeld& error) {
                tellCaller(error.message());  // the holder will end: a later run goes on
                return 2;
            } catch (const std::exception& error) {
                tellCaller(QString::fromUtf8(error.what()));
                KymApplication::showException(error);
                return D && !D->DB.answers() ? 2 : 1;  // a lost connection is mended by a retry
            }
        }
        case Road::StoredReport: {
            HeadlessDialogPresenter unattended;
            const ScopedDialogPresenter scope(unattended);
            try {
                TFAutoPrinting window;
                const QString file = window.ExtractStoredReport(m_values.HistoryId, QString());
                // Checked before the path is announced, so standard error never names a file that
                // is not there.
                if (file.isEmpty() || !QFile::exists(file))
                    return 1;
                // Written in the file system's encoding, not through tellCaller, which uses the
                // local 8-bit one.
                std::fprintf(stderr, "%s\n", QFile::encodeName(file).constData());
                Shell::openWithAssociatedProgram(file);
                return 0;
            } catch (const std::exception& error) {
                tellCaller(QString::fromUtf8(error.what()));
                KymApplication::showException(error);
                return 1;
            }
        }
        case Road::DefinitionTransfer: {
            HeadlessDialogPresenter unattended;
            const ScopedDialogPresenter scope(unattended);
            try {
                return transferDefinitions();
            } catch (const std::exception& error) {
                tellCaller(QString::fromUtf8(error.what()));
                return 1;
            }
        }
        case Road::Interactive:
            m_catalogue->show();
            return QApplication::exec();
    }
    return 0;
}

// When both files are given only the export is done, as it returns first. Errors are left to
// dispatch(), which turns them into exit code 1.
int ProgramBlock::transferDefinitions() {
    if (!m_values.SqlExportFile.isEmpty()) {
        DefinitionTransfer::ExportAllAsSql(m_values.SqlExportFile);
        tellCaller(QStringLiteral("Definicije poročil so dodane v %1.").arg(m_values.SqlExportFile));
        return 0;
    }
    const QString file = m_values.SqlImportFile;
    if (!QFileInfo(file).isFile())
        throw EKymError(QStringLiteral("Datoteke %1 ni.").arg(file));
    // ImportSqlScript returns only the failures, so the total is counted separately: 10 statements
    // with 2 failures are told as 10, 8 executed and 2 failed.
    const int statements = SqlScriptReader::countStatements(SqlScriptReader::readLines(file));
    const QStringList failed = DefinitionTransfer::ImportSqlScript(file);  // each failure also told on standard error
    // Done even when some statements failed, but not when the import throws.
    DefinitionTransfer::ArchiveScript(file);
    tellCaller(QStringLiteral("Stavkov: %1, izvedenih: %2, neuspelih: %3%4")
                   .arg(statements)
                   .arg(statements - failed.size())
                   .arg(failed.size())
                   .arg(failed.isEmpty() ? QString() : QStringLiteral(" (zapisani v %1.log)").arg(file)));
    // A partly failed import gives 2, apart from the 1 of an import that ended with an exception.
    return failed.isEmpty() ? 0 : 2;
}
