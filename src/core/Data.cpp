/*
 * Starts up the shared data module and offers a few services on its state. The constructor
 * publishes the global D and runs DataModuleCreate, which reads the local settings, parses the
 * command line, opens the database and then loads the lists and the user. A ProgramExit leaves the
 * constructor and ends the start, while other program errors are shown and cut the start-up short.
 * If no connection is open at the end, the module exists but asks for termination.
 */
#include "Data.h"

#include "LogRoutines.h"
#include "StartupCommandLine.h"
#include "platform/AppPaths.h"
#include "platform/Convert.h"
#include "platform/Errors.h"
#include "platform/IniFile.h"
#include "platform/LogFile.h"
#include "platform/Printers.h"
#include "platform/Regional.h"
#include "platform/SystemInfo.h"
#include "uikit/ACComboBox.h"
#include "uikit/SloDial3.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>

TD* D = nullptr;

TD::TD(const QStringList& arguments, QObject* parent) : QObject(parent) {
    setObjectName(QStringLiteral("D"));
    qAct.Tables = QStringLiteral("ACT");
    qAct.FromClause = QStringLiteral("ACT");
    Act.Tables = QStringLiteral("ACT");
    Act.FromClause = QStringLiteral("ACT");
    FieldDef idName{QStringLiteral("IDNAME"), FieldKind::Text, 50};
    FieldDef seqName{QStringLiteral("SEQNAME"), FieldKind::Text, 80};
    idName.applyDefaults();
    seqName.applyDefaults();
    qKymSeq.PersistentFields = {idName, seqName};
    // Set before the start-up so that code called from it can already reach the module through D.
    // A constructor that throws runs no destructor, so the handler below has to clear D itself.
    D = this;
    try {
        DataModuleCreate(arguments);
    } catch (...) {
        D = nullptr;
        throw;
    }
}

TD::~TD() {
    // Only the instance that D points to clears it; destroying another one leaves D in place.
    if (D == this)
        D = nullptr;
}

const Dialect& TD::dialect() const { return DB.isOpen() ? DB.dialect() : m_commandLineDialect; }

void TD::Trace(const QString& word) const {
    if (TraceLevel <= 0)
        return;
    try {
        AppendLine(TraceFile, word);
    } catch (const EKymError&) {
        // a trace that cannot be written never stops the start
    }
}

// The order of steps matters: the trace file and level must be known before the first Trace, and
// the driver and server names before OpenDatabase. An EAbort ends the start-up without a message,
// and the check after the handlers then still sets the termination flag if the database is not
// open.
void TD::DataModuleCreate(const QStringList& arguments) {
    try {
        const QString folder = AppPaths::programFolder();
        Look = LookSettings::read(folder);
        fld.loadSiteLabels(folder);
        FileVersion = GetFileVersion();
        CrystalVersion = QStringLiteral("8.5");
        ComputerName = ComputerNameOverride(arguments);
        if (ComputerName.isEmpty())
            ComputerName = ComputerNameText();
        Today = Regional::system().formatDateTime(QStringLiteral("dd.mm.yyyy"), QDate::currentDate());
        // Kept in the form MaskedCommandLine returns, because this text is later written to
        // Tolvix.log and Bde.txt.
        CommandLine = MaskedCommandLine(QCoreApplication::applicationFilePath(), arguments);

        TraceFile = folder + QStringLiteral("Crprint.log");
        ErrorLogFile = folder + QStringLiteral("Crerror.log");

        const IniFile conf(folder + QStringLiteral("CrConf.ini"));
        StartupMessages =
            conf.readString(QStringLiteral("CRPRINT"), QStringLiteral("SPOROCILA")) == QStringLiteral("1");
        TraceLevel =
            int(StrToInt(conf.readString(QStringLiteral("CRPRINT"), QStringLiteral("LOG"), QStringLiteral("0"))));
        if (StartupMessages)
            InfoDlg(QStringLiteral("Data.Create"));
        Trace(QStringLiteral("d1"));

        Cr.setReportName(QString());
        ReportDir = AppPaths::reportFolder();
        IniFileName = folder + QStringLiteral("Tolvix.ini");
        Trace(QStringLiteral("d2"));
        Trace(QStringLiteral("d3"));

        const StartupValues values = ParseStartupCommandLine(arguments);
        User = values.User;
        DbUser = values.DbUser;
        DbPassword = values.DbPassword;
        // An unattended run asks nobody: a start that fails is a failure for its caller.
        m_failedStartCode = IsUnattendedCommandLine(arguments) ? 1 : 0;
        // A password from the command line is used as given. When it has to be resolved and that
        // fails, the exit code is 1 even for an attended run, unlike the failures below, which use
        // m_failedStartCode.
        if (!values.PasswordOnCommandLine) {
            try {
                DbPassword = ResolveDbPassword(values);
            } catch (const EKymError& e) {
                ErrorDlg(e.message());
                throw ProgramExit{1};
            }
        }
        ProgramIdent = values.ProgramIdent;
        DriverName = values.DriverName;
        ServerName = values.ServerName;
        DbName = values.DbName;
        if (values.TestIni)
            IniFileName = folder + QStringLiteral("Tolvix85test.ini");
        m_commandLineDialect = Dialect::fromDriverName(DriverName);
        // The usage check gets a copy with the resolved password, so a password found elsewhere
        // counts as supplied.
        StartupValues given = values;
        given.DbPassword = DbPassword;
        if (!given.usageMet(arguments)) {
            ErrorDlg(values.usageText());
            try {
                AppendLine(SqlLogDir() + QStringLiteral("Tolvix.log"), CommandLine);
            } catch (const EKymError&) {
                // without a log the program ends all the same
            }
            throw ProgramExit{m_failedStartCode};
        }

        Trace(QStringLiteral("d4"));
        // A failed open throws, so false means that the open returned without a connection. The
        // start-up then goes on, and the flag tells the caller to end the program afterwards.
        if (!OpenDatabase(DbUser, DbPassword))
            m_terminateRequested = true;

        LoadSequenceMap();
        LoadDeniedReports();
        LoadNotAllowed();

        // Read only here because the TestIni switch above may have changed the file name.
        const IniFile tolvix(IniFileName);
        MailLog = tolvix.readString(QStringLiteral("EMAIL"), QStringLiteral("LOG")) == QStringLiteral("D");
        MailCaFile = tolvix.readString(QStringLiteral("EMAIL"), QStringLiteral("CAFILE")).trimmed();
        IdentifyUser();
        if (StartupMessages)
            InfoDlg(QStringLiteral("Data.Create"));
        UpdateReportFiles();

        // The connection is already made, so these names do not affect it. They replace the
        // command line's values for later readers, such as WriteConnectionInfo when the settings
        // have no host.
        if (tolvix.readString(QStringLiteral("FORCESERVER"), QStringLiteral("CUSTOMSERVER")) == QStringLiteral("YES")) {
            ServerName = tolvix.readString(QStringLiteral("FORCESERVER"), QStringLiteral("SERVERNAME"));
            DbName = tolvix.readString(QStringLiteral("FORCESERVER"), QStringLiteral("DATABASENAME"));
        }
    } catch (const ProgramExit&) {
        // Passed on so that the constructor fails and the exit code reaches the caller.
        throw;
    } catch (const EAbort&) {
    } catch (const EKymError& e) {
        // As an error in a creation handler: shown, and the rest of the start-up is left out.
        ErrorDlg(e.message());
    }
    if (!DB.isOpen())
        m_terminateRequested = true;  // no road goes on without the database
}

// When the connection is already open this returns true at once and ignores both arguments. DbUser
// and DbPassword change only after an open that did not throw; a failure is logged and leaves as
// ProgramExit.
bool TD::OpenDatabase(const QString& user, const QString& password) {
    if (StartupMessages)
        InfoDlg(QStringLiteral("Data.Odpribazo"));
    Trace(QStringLiteral("ob1"));
    if (DB.isOpen())
        return true;

    Trace(QStringLiteral("ob2"));
    DB.close();
    Trace(QStringLiteral("0b3"));
    try {
        DB.open(ConnectionSettings::resolve(AppPaths::programFolder(), DriverName, ServerName), user, password);
    } catch (const EKymError& e) {
        // The password is never written: the trace line masks it.
        try {
            if (TraceLevel > 0)
                AppendLine(TraceFile,
                           QStringLiteral("uporabnika ") + user + QStringLiteral(" zgeslom ****** niuspelaprijava"));
        } catch (const EKymError&) {
            // without a trace the program ends all the same
        }
        LogErrorWithText(QStringLiteral("Napaka pri odpiranju podatkovne povezave: \r"), e);
        throw ProgramExit{m_failedStartCode};
    }
    Trace(QStringLiteral("ob3a"));
    const bool connected = DB.isOpen();
    Trace(QStringLiteral("ob4"));
    DbUser = user;
    DbPassword = password;
    Trace(QStringLiteral("ob5"));
    if (StartupMessages)
        InfoDlg(QStringLiteral("Data.Odpribazo"));
    return connected;
}

QString TD::GetFileVersion() const { return SystemInfo::fileVersion(); }

QString TD::DefaultPrinter() const { return PrinterName.isEmpty() ? Printers::defaultPrinter() : PrinterName; }

void TD::StartTransaction() { DB.startTransaction(); }
void TD::Commit() { DB.commit(); }
void TD::Rollback() { DB.rollback(); }

const QList<QPair<QString, QString>>& TD::DeliveryModes() {
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    // The order here is the order in which the combo is filled.
    static const QList<QPair<QString, QString>> modes = {
        {QStringLiteral("POSTA_DA"), QStringLiteral("Pošta - Pošlji")},
        {QStringLiteral("POSTA_NE"), QStringLiteral("Pošta - Ne Pošlji")},
        {QStringLiteral("EMAIL_DA"), QStringLiteral("Email - Pošlji")},
        {QStringLiteral("EMAIL_NE"), QStringLiteral("Email - Ne Pošlji")},
    };
    return modes;
}

QString TD::DeliveryModeText(const QString& code) const {
    for (const auto& [mode, text] : DeliveryModes())
        if (mode == code)
            return text;
    return {};
}

// The combo may be null, and then only the text is looked up. Its present items are not cleared
// first. A code outside the list gives an empty text.
QString TD::DeliveryModeText(TACComboBox* combo, const QString& code) const {
    if (combo)
        for (const auto& [mode, text] : DeliveryModes())
            combo->AddItem(mode, text);
    return DeliveryModeText(code);
}

// Puts one signatory's images under two fixed names: suffix "A1" copies PodpisnikL_A1.bmp to
// Podpisnik_levi.bmp. The old files go first because QFile::copy does not overwrite, and because a
// missing source must not leave the previous signatory's image behind. An empty suffix leaves
// neither image.
void TD::PrepareSignatoryImages(const QString& suffix) const {
    const QString left = ReportDir + QStringLiteral("Podpisnik_levi.bmp");
    const QString right = ReportDir + QStringLiteral("Podpisnik_desni.bmp");
    QFile::remove(left);
    QFile::remove(right);
    if (suffix.isEmpty())
        return;
    const QString leftSource = ReportDir + QStringLiteral("PodpisnikL_") + suffix + QStringLiteral(".bmp");
    const QString rightSource = ReportDir + QStringLiteral("PodpisnikD_") + suffix + QStringLiteral(".bmp");
    if (QFile::exists(leftSource))
        QFile::copy(leftSource, left);
    if (QFile::exists(rightSource))
        QFile::copy(rightSource, right);
}

// Describes the connection settings without the password. A port of 0 or below is written as an
// empty value.
void TD::WriteConnectionInfo() const {
    const ConnectionSettings& s = DB.settings();
    QStringList lines = {
        QStringLiteral("DRIVER NAME=") + DriverName,
        QStringLiteral("QT DRIVER=") + s.qtDriver,
        QStringLiteral("SERVER NAME=") + (s.host.isEmpty() ? ServerName : s.host),
        QStringLiteral("PORT=") + (s.port > 0 ? QString::number(s.port) : QString()),
        QStringLiteral("DATABASE NAME=") + s.databaseName,
        QStringLiteral("OPTIONS=") + s.options,
        QStringLiteral("USER NAME=") + DbUser,
        CommandLine,
    };
    // QSaveFile replaces the target only on commit, so a failed write leaves the previous Bde.txt
    // whole. A failed open, a short write and a failed commit all end in the same exception.
    QSaveFile file(AppPaths::programFolder() + QStringLiteral("Bde.txt"));
    const QByteArray bytes = lines.join(QStringLiteral("\r\n")).toUtf8() + "\r\n";
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw EInOutError(
            QStringLiteral("Datoteke %1 ni mogoče zapisati: %2").arg(file.fileName(), file.errorString()));
}
