#pragma once

#include "Database.h"
#include "FieldDictionary.h"
#include "LangQuery.h"
#include "LookSettings.h"
#include "Query.h"
#include "reportengine/Crpe.h"

#include <QMap>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>

class TACComboBox;

// The shared data module: the one connection on alias "LB", the run's
// state, and the services every window uses. Created first, destroyed last;
// reached through the global D.
class TD : public QObject {
    Q_OBJECT
public:
    // Runs the start-up sequence. Throws ProgramExit when the usage rule is
    // broken or the database cannot be opened.
    explicit TD(const QStringList& arguments, QObject* parent = nullptr);
    ~TD() override;

    Database DB{QStringLiteral("LB")};
    FieldDictionary fld;
    TLangQuery Q{DB};
    TLangQuery qAct{DB};  // inserts activity records
    TLangQuery Act{DB};   // the record whose change is logged
    TFQuery qIdSeq{DB};
    TFQuery qKymSeq{DB};
    TCrpe Cr;  // the data module's report engine

    QString User, UserFullName, DbUser, DbPassword, ProgramIdent, DriverName, ServerName, DbName;
    QString ComputerName, CommandLine, FileVersion, CrystalVersion, Today;
    QString ReportDir, IniFileName, ErrorLogFile, TraceFile;
    bool StartupMessages = false;
    int TraceLevel = 0;
    bool MailLog = false;
    // The certificates a mail server's TLS is checked against; empty: the system's.
    QString MailCaFile;
    QString NotAllowed;
    QStringList DeniedReports;
    QMap<QString, QString> SequenceMap;  // upper-cased counter name to sequence name
    // The program name the windows' translations are kept under.
    QString DefaultProgramName = QStringLiteral("TOLVIX");
    LookSettings Look;  // the look of the coloured windows
    // The printer chosen in the catalogue's printer set-up; empty: the system's.
    QString PrinterName;
    QString DefaultPrinter() const;

    // "ORACLE" or "DB2" as the command line decides, or the dialect of the
    // connection once it is open (SQLITE, POSTGRESQL for our own servers).
    const Dialect& dialect() const;
    QString DialectName() const { return dialect().name(); }

    // The database open returned "not connected": the program ends after start-up.
    bool terminateRequested() const { return m_terminateRequested; }

    bool OpenDatabase(const QString& user, const QString& password);
    QString GetFileVersion() const;
    void StartTransaction();
    void Commit();
    void Rollback();

    static const QList<QPair<QString, QString>>& DeliveryModes();  // code, text
    QString DeliveryModeText(const QString& code) const;
    // Fills the combo with the four codes and their texts first.
    QString DeliveryModeText(TACComboBox* combo, const QString& code) const;
    void PrepareSignatoryImages(const QString& suffix) const;
    void WriteConnectionInfo() const;

    // Activity log and id counters.
    void LogRecordChange(const DataSet& source, const QString& action, const QString& keyColumn, const QString& table);
    void LogActivity(const QString& action, const QString& table, const QString& id, const QString& content);
    void OpenActQuery(const QString& table, const QString& where);
    void CloseActQuery();
    // The activity record of a row just written, read back by its key.
    void LogWrittenRecord(const QString& action, const QString& keyColumn, qint64 id, const QString& table);
    qint64 GetId(const QString& name);
    qint64 NextSequenceValue(const QString& sequence);
    void LoadSequenceMap();

    // The user and the rights.
    bool CanEditCatalogue();
    // The same right asked quietly: no message, false when it cannot be read.
    bool MayEditCatalogue();
    void IdentifyUser();
    void LoadDeniedReports();
    void LoadNotAllowed();
    bool ReportAllowed(const QString& id) const;
    bool UpdateReportFiles();

    // One start-up trace word into TraceFile when tracing is on.
    void Trace(const QString& word) const;

private:
    int m_failedStartCode = 0;  // the exit code of a start that fails: 1 for an unattended run
    void DataModuleCreate(const QStringList& arguments);

    const QList<FieldDef>& activityColumns();

    Dialect m_commandLineDialect;
    QList<FieldDef> m_activityColumns;
    bool m_terminateRequested = false;
};

// The data module of the run.
extern TD* D;
