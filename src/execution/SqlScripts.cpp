// The report's SQL scripts: placeholders for the entered values, optional
// lines, macros, internal functions, one transaction per statement.
#include "PrintReport.h"

#include "FormulaText.h"
#include "KeyTables.h"
#include "PrintSql.h"
#include "ScriptPlaceholders.h"

#include "core/Data.h"
#include "core/LogRoutines.h"
#include "core/SqlScriptReader.h"
#include "core/SqlText.h"
#include "platform/AppPaths.h"
#include "platform/LogFile.h"
#include "platform/Regional.h"
#include "uikit/SloDial3.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QRegularExpression>
#include <QStatusBar>

namespace {

// A value of the other kinds goes in bare: a number, or the list a look-up
// gave ("7, 9", "'A', 'B'"); a code that is no number goes in as a text.
QString sqlNumberOrList(const QString& value) {
    const QString text = value.trimmed();
    if (text.isEmpty())
        return {};
    // The whole text is tried as one number before it is split at its commas.
    if (const std::optional<QString> number = FormulaText::plainNumber(text))
        return *number;
    // A complete quoted text whose inner quotes are doubled, such as 'O''Neil'. Such an item is
    // already a literal, and quoting it again would change its value.
    static const QRegularExpression literal(QStringLiteral("^'(?:[^']|'')*'$"));
    QStringList items;
    // Each item is judged by itself, so 7, A1, 'B' becomes 7, 'A1', 'B'.
    for (const QString& part : text.split(u',')) {
        const QString item = part.trimmed();
        items << (IsPlainSqlNumber(item) || literal.match(item).hasMatch() ? item : SqlString(item));
    }
    return items.join(QStringLiteral(", "));
}

// Adds the milliseconds to midnight and prints the time of day: 65000 gives 00:01:05. From 24
// hours on it starts again at zero.
QString elapsedText(qint64 ms) {
    return Regional::system().formatDateTime(QStringLiteral("hh:nn:ss"),
                                             QDateTime(QDate(2000, 1, 1), QTime(0, 0).addMSecs(int(ms))));
}

}  // namespace

bool TFPrintReport::IsSqlReport() const { return QFileInfo(ReportFile).suffix().toUpper() == QStringLiteral("SQL"); }

// Finds the parameter row whose POLJE is the whole token, braces included, in any letter case; the
// first match counts. A visible row gives what its controls hold, a hidden one its default and no
// second value.
std::optional<TFPrintReport::PlaceholderRow> TFPrintReport::placeholderRow(const QString& token) {
    const DataSet& rows = LQ.data();
    for (int r = 0; r < rows.recordCount(); ++r) {
        if (rows.textAt(r, QStringLiteral("POLJE")).trimmed().compare(token, Qt::CaseInsensitive) != 0)
            continue;
        PlaceholderRow found;
        found.type = rows.textAt(r, QStringLiteral("TIP_PODATKA"));
        found.title = rows.textAt(r, QStringLiteral("NASLOV_PAR")).trimmed();
        if (rows.textAt(r, QStringLiteral("VIDNO")) == QStringLiteral("1")) {
            const Entered e =
                FindData(rows.textAt(r, QStringLiteral("ID_PARAMETRA")), found.type,
                         rows.textAt(r, QStringLiteral("PREVERI")).toInt(), rows.textAt(r, QStringLiteral("SOURCE")));
            found.value = e.value;
            found.second = e.second;
        } else {
            found.value = FillDefault(rows.textAt(r, QStringLiteral("PRIVZETO")).trimmed());
        }
        return found;
    }
    return std::nullopt;
}

// Runs before the first statement, so a missing value stops the script while nothing has been
// written yet. A token without a row passes, because ReplaceSqlParameters later makes it empty.
void TFPrintReport::CheckRequiredPlaceholders(const QStringList& lines) {
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.startsWith(QStringLiteral("--")) || line.startsWith(u'?'))
            continue;  // a comment, or a line that takes part only with its values
        // Walks through all the tokens of the line, each search starting behind the last "{?". A
        // token without a closing brace ends the walk.
        for (qsizetype at = line.indexOf(QStringLiteral("{?")); at >= 0;
             at = line.indexOf(QStringLiteral("{?"), at + 2)) {
            const qsizetype end = line.indexOf(u'}', at);
            if (end < 0)
                break;
            const std::optional<PlaceholderRow> row = placeholderRow(line.mid(at, end - at + 1));
            // An empty text is a value ('') of its own; an empty date or number leaves no statement.
            if (row && row->letter() != u'S' && row->value.trimmed().isEmpty())
                throw EKymError(QStringLiteral("Vnesite vrednost za %1.").arg(row->title));
        }
    }
}

// Gives the entered value as an SQL literal for its type: a date, a quoted text, or a bare number
// or list. Nothing is returned only when no row has the token; an empty text means that the row
// exists but has no value.
std::optional<QString> TFPrintReport::placeholderValue(const QString& token, bool optional) {
    const std::optional<PlaceholderRow> row = placeholderRow(token);
    if (!row)
        return std::nullopt;
    const QString& value = row->value;
    const QString& second = row->second;
    const QChar letter = row->letter();
    // A script can set the report date too, by the same rule as FillFields: the upper bound if
    // there is one, and only while no date is set.
    if (ReportDate.isEmpty() && letter == u'D')
        ReportDate = second.isEmpty() ? value : second;
    // Must come before the conversions: an empty value turned into the literal '' would no longer
    // be empty, and the optional line would stay in the statement.
    if (optional && value.trimmed().isEmpty())
        return QString();
    if (letter == u'D') {
        // Only a date reaches the statement, never other text.
        QDate date;
        if (!value.trimmed().isEmpty() && !Regional::system().tryStrToDate(value.trimmed(), &date))
            throw EConvertError(QStringLiteral("Vrednost '%1' za %2 ni datum.").arg(value, row->title));
        const QString quoted = SqlString(value.trimmed());
        // The explicit mask makes Oracle read the day first whatever the session's date format is:
        // 05.03.2024 becomes TO_DATE('05.03.2024','dd.mm.yyyy').
        if (D->DriverName.toUpper().contains(QStringLiteral("ORACLE")))
            return QStringLiteral("TO_DATE(") + quoted + QStringLiteral(",'dd.mm.yyyy')");
        // SQLite and PostgreSQL read a date in their own literal, not as dd.mm.yyyy.
        const Dialect::Kind server = D->dialect().kind();
        // The driver name has the last word here: with a DB2 driver the date stays a quoted text
        // as entered, whatever the dialect says.
        if (date.isValid() && !D->DriverName.toUpper().contains(QStringLiteral("DB2")) &&
            (server == Dialect::Kind::Sqlite || server == Dialect::Kind::PostgreSql))
            return D->dialect().dateLiteral(date);
        return quoted;
    }
    // Unlike dates and numbers, a text isn't trimmed, so spaces that were entered reach the
    // statement.
    if (letter == u'S')
        return SqlString(value);
    return sqlNumberOrList(value);
}

QString TFPrintReport::ReplaceSqlParameters(const QString& line) {
    // A placeholder that names no row becomes empty.
    return ScriptPlaceholders::replacePlaceholders(line, placeholderResolver(),
                                                   [](const QString&) { return QString(); });
}

QString TFPrintReport::ReplaceOptionalLine(const QString& line) {
    return ScriptPlaceholders::replaceOptionalLine(line, placeholderResolver());
}

// Replaces what differs between databases and around the euro changeover. TCJ becomes the operator
// between an amount and its rate, "/" or "*", as GetFeuroobdBool decides. An unknown macro leaves
// its bare name in the line.
QString TFPrintReport::ReplaceSqlMacros(const QString& line) {
    return ScriptPlaceholders::replaceMacros(line, [this](const QString& name) {
        if (name == QStringLiteral("NVL"))
            return D->DialectName() == QStringLiteral("DB2") ? QStringLiteral("COALESCE") : D->dialect().nvlFunction();
        if (name == QStringLiteral("TCJ"))
            return GetFeuroobdBool() ? QStringLiteral("/") : QStringLiteral("*");
        if (name == QStringLiteral("DMCSFVP"))
            return GetDmcSfVp();
        return name;
    });
}

// The resolver holds a pointer to this window, so it must not be used after the window is gone.
ScriptPlaceholders::Resolver TFPrintReport::placeholderResolver() {
    return [this](const QString& token, bool optional) { return placeholderValue(token, optional); };
}

// Runs a script line that calls a function of the program instead of the database. A name other
// than KljucDPKPoModulu11 is passed over without an error.
void TFPrintReport::RunInternalFunction(const QString& line) {
    QString call = line;
    // 17 is the length of INTERNAL_FUNCTION. The caller has already checked that the line begins
    // with that word.
    call.remove(call.indexOf(QStringLiteral("INTERNAL_FUNCTION"), 0, Qt::CaseInsensitive), 17);
    call = call.trimmed();
    const qsizetype open = call.indexOf(u'(');
    const QString name = open < 0 ? call : call.left(open).trimmed();
    if (name.compare(QStringLiteral("KljucDPKPoModulu11"), Qt::CaseInsensitive) != 0)
        return;
    const qsizetype close = call.indexOf(u')', open);
    // Missing brackets give an empty argument list, so they end in the same syntax error as a
    // wrong number of arguments.
    const QStringList arguments =
        open < 0 || close < 0 ? QStringList() : TDMF::SplitArguments(call.mid(open + 1, close - open - 1));
    if (arguments.size() != 3)
        throw EKymError(QStringLiteral("KljucDPKPoModulu11(PoljeKontrolka,PoljeKljucDPK,PoljeID: string): Internal "
                                       "function Syntax error (%1).")
                            .arg(line));
    TDMF keys;
    // The count goes to the fifth panel, which RunSqlScript doesn't use for its own progress.
    keys.Progress = [this](const QString& count) { SBPanels[4]->setText(count); };
    keys.KljucDPKPoModulu11(arguments[0], arguments[1], arguments[2]);
    SBPanels[4]->clear();
}

// Runs the script and goes on after a failed statement: that one is rolled back and noted, and the
// failures are raised together at the end. What was committed before or after a failure stays.
// Returns the text of the last SELECT, which isn't executed here, or an empty text.
QString TFPrintReport::RunSqlScript(const QString& file) {
    SB->show();
    SBPanels[0]->setText(QStringLiteral("Pripravljam podatke..."));
    SBPanels[1]->setText(QStringLiteral("SQL"));
    SBPanels[2]->setText(QStringLiteral("0 %"));
    SBPanels[3]->setText(QStringLiteral("0/0"));
    // Lets the status bar appear before the statements block the window.
    QCoreApplication::processEvents();
    QStringList runLog;
    // Called on success and on failure alike. It writes the statements that ran, with their times,
    // beside the script and puts the status bar away.
    const auto finish = [&] {
        RewriteLog(file + QStringLiteral(".txt"), runLog.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
        for (int i = 0; i < 4; ++i)
            SBPanels[i]->clear();
        SB->hide();
    };
    QString result, errors, logProblem;
    try {
        const QStringList lines = SqlScriptReader::readLines(file);
        CheckRequiredPlaceholders(lines);
        const int count = SqlScriptReader::countStatements(lines);
        int done = 0;
        const auto progress = [&] {
            // A script without statements shows as complete, which also avoids a division by zero.
            // With 3 of 4 done the value is 75.
            SBPanels[2]->setText(
                Regional::system().formatFloat(QStringLiteral("0 %"), count > 0 ? done * 100.0 / count : 100));
            SBPanels[3]->setText(QStringLiteral("%1/%2").arg(done).arg(count));
        };
        progress();
        QElapsedTimer stopwatch;
        stopwatch.start();
        SqlScriptReader reader(lines, [this](const QString& line) {
            // Macros first: a placeholder's value is never read as a macro.
            const QString expanded = ReplaceSqlMacros(line);
            return expanded.startsWith(u'?') ? ReplaceOptionalLine(expanded) : ReplaceSqlParameters(expanded);
        });
        QStringList statement;
        while (reader.next(&statement)) {
            // An empty statement opens no transaction and isn't counted.
            if (statement.isEmpty())
                continue;
            // This stands outside the try block below, so an error in the function ends the whole
            // script instead of being collected with the statements' errors.
            if (statement.last().startsWith(QStringLiteral("INTERNAL_FUNCTION"), Qt::CaseInsensitive)) {
                RunInternalFunction(statement.last());  // the lines before it are dropped
                runLog << statement.last();
                progress();
                stopwatch.restart();
                continue;
            }
            const QString text = SqlScriptReader::statementText(statement);
            try {
                D->StartTransaction();
                // Written before the execution, so if the program hangs or stops, the file shows
                // which statement was running.
                RewriteLog(SqlLogDir() + QStringLiteral("Knjiga.Sql"), text);  // the statement being executed
                // A SELECT is only remembered for the caller to show, and a later one replaces an
                // earlier one. A query that begins with another word, such as WITH, is executed
                // like any statement.
                if (text.trimmed().startsWith(QStringLiteral("SELECT"), Qt::CaseInsensitive))
                    result = text.trimmed();
                else
                    D->DB.execute(text);
                D->Commit();
            } catch (const EKymError& e) {
                D->Rollback();
                errors += e.message() + QStringLiteral("\n\n");
                try {
                    AppendLines(file + QStringLiteral(".log"), statement + QStringList{e.message()});
                } catch (const EKymError& logError) {
                    logProblem = logError.message();  // the database's message is shown all the same
                }
                // Skips the count and the run log, so a failed statement appears in the .log file
                // and not among those that ran.
                continue;
            }
            ++done;
            runLog << statement << elapsedText(stopwatch.elapsed());
            progress();
            stopwatch.restart();
            SB->repaint();
            QCoreApplication::processEvents();
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
    if (!logProblem.isEmpty())
        errors += logProblem;
    // The failed statements, shown once by the caller's error box; what
    // depends on the script (the report, the data report) does not run.
    if (!errors.isEmpty())
        throw EKymError(errors.trimmed());
    return result;
}

// Runs the preparing script, then the report's own script, and shows the rows of its SELECT.
// Entries are checked first, and each script must succeed before the next step starts, since
// RunSqlScript raises its errors.
void TFPrintReport::ExecuteSql() {
    CheckEnteredNumbers();
    // A path that isn't a file raises here, before RunSqlScript shows the status bar or writes a
    // log.
    const auto existing = [](const QString& path) {
        if (!QFileInfo(path).isFile())
            throw EKymError(QStringLiteral("Unknown SQL skript %1!").arg(path));
        return path;
    };
    const QString description = ReportQuery && !ReportQuery->IsEmpty()
                                    ? ReportQuery->data().fieldByName(QStringLiteral("OPIS_POROCILA")).asString()
                                    : QString();
    // The preparing script runs only when the report's row has a description. The comparison of
    // the two paths keeps the same file from running twice.
    if (!description.trimmed().isEmpty() && ScriptFile != ReportFile)
        RunSqlScript(existing(ScriptFile));
    const QString select = RunSqlScript(existing(ReportFile));
    // A script without a SELECT has done its work in the database and opens no result window.
    if (select.isEmpty())
        return;
    TfPrintSql result(this);
    result.ShowSqlResult(Title, select);
}
