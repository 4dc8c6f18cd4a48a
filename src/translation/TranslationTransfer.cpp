// Transfer commands: deleting a window's translations, importing them from
// SQL scripts written by the manager window of another installation.
#include "KymPrevod.h"

#include "TranslationSql.h"

#include "core/Data.h"
#include "core/SqlScriptReader.h"
#include "core/SqlText.h"
#include "platform/AppPaths.h"
#include "platform/ErrorLog.h"
#include "platform/Errors.h"
#include "platform/LogFile.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace {

const QString tables[] = {QStringLiteral("prevod_data"), QStringLiteral("prevod_org"), QStringLiteral("prevod_forme")};

// The window's rows, or every row for ALL, deleted in one transaction; a
// failure rolls them all back, goes to the error log and leaves the command to do.
bool deleteTranslations(const QString& window, const QString& programName) {
    if (!D)
        return false;
    try {
        D->DB.startTransaction();
        QString condition;
        if (window != QStringLiteral("ALL")) {
            const DataSet form =
                D->DB.select(QStringLiteral("SELECT id_prevoda FROM prevod_forme WHERE RTrim(Upper(Programname)) = ") +
                             SqlString(programName.toUpper()) + QStringLiteral(" and RTrim(Upper(formname)) = ") +
                             SqlString(window.toUpper()));
            condition = QStringLiteral(" WHERE id_prevoda = ") +
                        TranslationSql::id(form.isEmpty() ? QString() : form.field(0).asString());
        }
        for (const QString& table : tables)
            D->DB.execute(QStringLiteral("DELETE FROM ") + table + condition);
        D->DB.commit();
        return true;
    } catch (const EKymError& e) {
        if (D->DB.inTransaction()) {
            try {
                D->DB.rollback();
            } catch (const EKymError&) {}  // the delete's own failure is the one to tell
        }
        const QString what =
            window == QStringLiteral("ALL") ? QStringLiteral("Prevodov") : QStringLiteral("Prevodov okna ") + window;
        ErrorLog::note(what + QStringLiteral(" ni bilo mogoče izbrisati: ") + e.message());
        return false;
    }
}

}  // namespace

void TKymPrevod::DeleteTranslations(const QList<IniFile::Entry>& entries, IniFile& commands) {
    for (const auto& [key, value] : entries) {
        if (value != QStringLiteral("1"))
            continue;
        if (deleteTranslations(key, ProgramName))
            commands.writeString(QStringLiteral("DELETE"), key, QStringLiteral("0"));
        if (key == QStringLiteral("ALL"))
            return;  // the entries after it wait for the next start
    }
}

void TKymPrevod::ImportTranslations(const QList<IniFile::Entry>& entries, IniFile& commands) {
    // Names of the scripts already run, upper-cased: two keys naming the same file run it once,
    // though both are set back to "0".
    QSet<QString> run;
    for (const auto& [key, value] : entries) {
        if (value != QStringLiteral("1"))
            continue;
        // Only a file of the program folder: the name carries no folder.
        const QString script = QFileInfo(commands.readString(QStringLiteral("FILES"), key)).fileName();
        const QString path = script.isEmpty() ? QString() : AppPaths::findFile(AppPaths::programFolder(), script);
        if (!path.isEmpty() && QFileInfo::exists(path) && !run.contains(script.toUpper()) && D) {
            run.insert(script.toUpper());
            const QString log = QDir(AppPaths::programFolder()).filePath(script + QStringLiteral(".log"));
            SqlScriptReader reader(SqlScriptReader::readLines(path));
            QStringList statement;
            while (reader.next(&statement)) {
                if (statement.isEmpty())
                    continue;
                try {
                    // Each statement stands alone: one that fails is logged and the reading goes
                    // on, and a single success is enough to set m_imported.
                    D->DB.execute(D->dialect().withNativeDateLiterals(SqlScriptReader::statementText(statement)));
                    m_imported = true;
                } catch (const EKymError& e) {
                    AppendLines(log, statement + QStringList{e.message()});  // and the empty line
                }
            }
        }
        // Reset even when the file was missing or statements failed, so a failed import is not
        // repeated until the command is set to "1" again.
        commands.writeString(QStringLiteral("IMPORT"), key, QStringLiteral("0"));
    }
}
