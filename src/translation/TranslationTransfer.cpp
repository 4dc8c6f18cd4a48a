// Transfer commands: deleting a window's translations, importing them from
// SQL scripts written by the manager window of another installation.
#include "KymPrevod.h"

#include "TranslationSql.h"

#include "core/Data.h"
#include "core/SqlScriptReader.h"
#include "core/SqlText.h"
#include "platform/AppPaths.h"
#include "platform/Errors.h"
#include "platform/LogFile.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace {

// Deletes and reports success; an error is not a reason to stop.
bool deleteWhere(const QString& table, const QString& condition) {
    if (!D)
        return false;
    try {
        // With an empty condition the WHERE is left out and the whole table is emptied; the ALL
        // command relies on this.
        D->DB.execute(QStringLiteral("DELETE FROM ") + table +
                      (condition.isEmpty() ? QString() : QStringLiteral(" WHERE ") + condition));
        return true;
    } catch (const EKymError&) {
        // The callers ignore this result, so a failed delete in one table does not keep the next
        // table from being tried.
        return false;
    }
}

}  // namespace

// Carries out the entries whose value is exactly "1" and sets each back to "0" in the command
// file, so that it does not run again at the next start.
void TKymPrevod::DeleteTranslations(const QList<IniFile::Entry>& entries, IniFile& commands) {
    for (const auto& [key, value] : entries) {
        if (value != QStringLiteral("1"))
            continue;
        if (key == QStringLiteral("ALL")) {
            deleteWhere(QStringLiteral("prevod_data"), {});
            deleteWhere(QStringLiteral("prevod_org"), {});
            deleteWhere(QStringLiteral("prevod_forme"), {});
            commands.writeString(QStringLiteral("DELETE"), key, QStringLiteral("0"));
            return;  // the entries after it wait for the next start
        }
        // Both sides are upper-cased and the columns right-trimmed, so neither letter case nor
        // trailing padding in the table hides a window.
        const QString id =
            lookupValue(QStringLiteral("prevod_forme"), QStringLiteral("id_prevoda"),
                        QStringLiteral("RTrim(Upper(Programname)) = ") + SqlString(ProgramName.toUpper()) +
                            QStringLiteral(" and RTrim(Upper(formname)) = ") + SqlString(key.toUpper()));
        // If the lookup gives no whole number, the condition becomes "id_prevoda = NULL", which is
        // true for no row, so the three deletes remove nothing.
        const QString condition = QStringLiteral("id_prevoda = ") + TranslationSql::id(id);
        deleteWhere(QStringLiteral("prevod_data"), condition);
        deleteWhere(QStringLiteral("prevod_org"), condition);
        deleteWhere(QStringLiteral("prevod_forme"), condition);
        commands.writeString(QStringLiteral("DELETE"), key, QStringLiteral("0"));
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
