/*
 * Works out which database to use, opens a named Qt connection to it and runs SQL there. Once
 * open, the SQLite or PostgreSQL handle under Qt's driver is kept beside the connection; select()
 * and execute() use it when there is one and go through run() otherwise. Both ways share one
 * session, so a transaction begun through Qt also covers statements sent over the handle.
 * Whichever way a statement takes, it is observed before it runs, and a refusal comes out as
 * EDatabaseError with the SQL attached.
 */
#include "Database.h"

#include "SqliteFunctions.h"
#include "platform/AppPaths.h"
#include "platform/Errors.h"
#include "platform/IniFile.h"
#include "reportengine/PostgresStatement.h"
#include "reportengine/SqliteStatement.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimeZone>

#include <sqlite3.h>

namespace {

// The database's own message is preferred; the driver's text serves only when that is empty.
QString errorText(const QSqlError& error) {
    QString text = error.databaseText().trimmed();
    const QString driver = error.driverText().trimmed();
    if (text.isEmpty())
        return driver;
    return text;
}

}  // namespace

// A section LB in Aliases.ini wins over both arguments; without it the driver name decides how the
// server name is read.
ConnectionSettings ConnectionSettings::resolve(const QString& programFolder, const QString& driverName,
                                               const QString& serverName) {
    ConnectionSettings s;
    s.driverName = driverName;
    const IniFile aliases(QDir(programFolder).filePath(QStringLiteral("Aliases.ini")));
    if (aliases.sectionExists(QStringLiteral("LB"))) {
        s.qtDriver = aliases.readString(QStringLiteral("LB"), QStringLiteral("QtDriver")).toUpper();
        s.host = aliases.readString(QStringLiteral("LB"), QStringLiteral("Host"));
        // -1 stands for no port given: open() sets only a port above 0 and otherwise leaves the
        // driver's default.
        s.port = aliases.readInteger(QStringLiteral("LB"), QStringLiteral("Port"), -1);
        s.databaseName = aliases.readString(QStringLiteral("LB"), QStringLiteral("Database"));
        s.options = aliases.readString(QStringLiteral("LB"), QStringLiteral("Options"));
        // The server's SQL where ODBC does not tell: ORACLE or DB2 (else the command line's driver).
        const QString dialect = aliases.readString(QStringLiteral("LB"), QStringLiteral("Dialect")).trimmed();
        // Only the name that open() hands to Dialect::forConnection changes here; the Qt driver
        // stays as read.
        if (!dialect.isEmpty())
            s.driverName = dialect;
        if (s.qtDriver.isEmpty())
            throw EDatabaseError(QStringLiteral("V datoteki Aliases.ini manjka gonilnik (QtDriver) za LB."));
        return s;
    }

    const QString upper = driverName.trimmed().toUpper();
    if (upper == QStringLiteral("SQLITE")) {
        s.qtDriver = QStringLiteral("QSQLITE");
        // A relative path counts from the program folder, not from the current directory.
        s.databaseName = QDir::isAbsolutePath(serverName) ? serverName : QDir(programFolder).filePath(serverName);
    } else if (upper == QStringLiteral("POSTGRESQL")) {
        // host[:port]/database
        s.qtDriver = QStringLiteral("QPSQL");
        // "db1:5433/sales" gives host db1, port 5433 and database sales. Without a slash the whole
        // text is host and port and the database name stays empty; a port that is not a number
        // throws.
        const qsizetype slash = serverName.indexOf(u'/');
        const QString hostPort = slash < 0 ? serverName : serverName.left(slash);
        s.databaseName = slash < 0 ? QString() : serverName.mid(slash + 1);
        const qsizetype colon = hostPort.lastIndexOf(u':');
        s.host = colon < 0 ? hostPort : hostPort.left(colon);
        if (colon >= 0) {
            bool ok = false;
            s.port = hostPort.mid(colon + 1).toInt(&ok);
            if (!ok)
                throw EDatabaseError(QStringLiteral("Neveljaven strežnik PostgreSQL: %1").arg(serverName));
        }
    } else if (upper == QStringLiteral("ODBC")) {
        s.qtDriver = QStringLiteral("QODBC");
        s.databaseName = serverName;
    } else if (upper.contains(QStringLiteral("ORACLE"))) {
        // The native driver is taken when its plugin is installed, else ODBC; the server name is
        // handed on unchanged as the database name.
        s.qtDriver =
            QSqlDatabase::isDriverAvailable(QStringLiteral("QOCI")) ? QStringLiteral("QOCI") : QStringLiteral("QODBC");
        s.databaseName = serverName;
    } else if (Dialect::fromDriverName(driverName).kind() == Dialect::Kind::Db2) {
        s.qtDriver =
            QSqlDatabase::isDriverAvailable(QStringLiteral("QDB2")) ? QStringLiteral("QDB2") : QStringLiteral("QODBC");
        s.databaseName = serverName;
    } else {
        throw EDatabaseError(QStringLiteral("Neznan gonilnik baze: %1").arg(driverName));
    }
    return s;
}

Database::Database(QString connectionName) : m_connectionName(std::move(connectionName)) {}

Database::~Database() {
    close();
    if (QSqlDatabase::contains(m_connectionName))
        QSqlDatabase::removeDatabase(m_connectionName);
}

// `false` keeps Qt from opening a closed connection as a side effect of asking for it.
QSqlDatabase Database::connection() const { return QSqlDatabase::database(m_connectionName, false); }

bool Database::isOpen() const { return QSqlDatabase::contains(m_connectionName) && connection().isOpen(); }

void Database::open(const ConnectionSettings& settings, const QString& user, const QString& password) {
    // The connection name is used again, so the old connection goes first. When opening then
    // fails, the object is left closed, not on its former database.
    close();
    if (!QSqlDatabase::isDriverAvailable(settings.qtDriver))
        throw EDatabaseError(QStringLiteral("Gonilnik baze %1 ni nameščen.").arg(settings.qtDriver));
    // SQLite would create an empty database for a mistyped path, and the mistake would show only
    // later as missing tables.
    if (settings.qtDriver == QStringLiteral("QSQLITE") && !QFileInfo(settings.databaseName).isFile())
        throw EDatabaseError(QStringLiteral("Datoteka baze ne obstaja: %1").arg(settings.databaseName));

    {
        // `db` lives only in this block, so no copy of the connection is held once it is set up.
        QSqlDatabase db = QSqlDatabase::addDatabase(settings.qtDriver, m_connectionName);
        db.setDatabaseName(settings.databaseName);
        if (!settings.host.isEmpty())
            db.setHostName(settings.host);
        if (settings.port > 0)
            db.setPort(settings.port);
        if (!settings.options.isEmpty())
            db.setConnectOptions(settings.options);
        // Kept by the connection in memory (never written or logged) so a
        // copy of it can be opened for work on another thread
        db.setUserName(user);
        db.setPassword(password);
        if (!db.open()) {
            const QString reason = errorText(db.lastError());
            // Qt wants no copy in use when a connection is removed, so `db` is emptied first. The
            // reason was taken before that, as it comes from the same object.
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_connectionName);
            throw EDatabaseError(QStringLiteral("Povezave z bazo %1 (%2) ni mogoče odpreti: %3")
                                     .arg(settings.databaseName, settings.qtDriver, reason));
        }
        m_postgres = PostgresStatement::connectionOf(db.driver()->handle());
        if (settings.qtDriver == QStringLiteral("QSQLITE")) {
            SqliteFunctions::registerOn(db);
            m_sqlite = SqliteStatement::connectionOf(db.driver()->handle());
            // A commit appends to the log ahead, synced only when the log is
            // copied back: a killed process loses nothing committed; a power
            // cut may lose the last commits (the batch then makes those rows
            // again, and may send their mail again under the same Message-ID).
            QSqlQuery pragma(db);
            pragma.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
            pragma.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
        }
    }
    // Set only after a successful opening; the dialect has to be in place before it is asked for
    // the session's time zone below.
    m_settings = settings;
    m_dialect = Dialect::forConnection(settings.qtDriver, settings.driverName);
    m_inTransaction = false;
    // Times with and without a zone read and bind alike whatever zone the server keeps.
    if (const QString zone = m_dialect.sessionTimeZone(QString::fromUtf8(QTimeZone::systemTimeZoneId()));
        !zone.isEmpty())
        execute(zone);
}

// May be called at any time, also twice or before the first open(): without a registered
// connection it only clears the handles.
void Database::close() {
    // The handles belong to Qt's connection and end with it, so they are dropped before it closes;
    // select() and execute() choose their way by them.
    m_sqlite = nullptr;
    m_postgres = nullptr;
    if (!QSqlDatabase::contains(m_connectionName))
        return;
    {
        // The inner block ends this copy before removeDatabase, which would otherwise find the
        // connection still in use.
        QSqlDatabase db = connection();
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
    m_inTransaction = false;
}

// The way through Qt's driver. SQL without parameters is executed directly; with parameters it is
// prepared first, and a failed prepare skips binding and is reported like a failed execution.
QSqlQuery Database::run(const QString& sql, const SqlParams& params) const {
    if (!isOpen())
        throw EDatabaseError(QStringLiteral("Povezava z bazo ni odprta."));
    QSqlQuery query(connection());
    observe(sql, params);
    // Has to be set before executing. The result can then be walked only once from start to end,
    // as DataSet::read does, and the driver need not keep the rows passed.
    query.setForwardOnly(true);
    query.setNumericalPrecisionPolicy(QSql::HighPrecision);  // a decimal's digits, kept where a double would lose them
    bool ok;
    if (params.isEmpty()) {
        ok = query.exec(sql);
    } else {
        ok = query.prepare(sql);
        if (ok) {
            // Names may come with or without the colon: "id" and ":id" both bind to :id.
            for (const auto& [name, value] : params)
                query.bindValue(name.startsWith(u':') ? name : u':' + name, m_dialect.bindValue(value));
            ok = query.exec();
        }
    }
    if (!ok)
        refuse(errorText(query.lastError()), sql);
    return query;
}

// Always throws, which is why the catch blocks of select() and execute() need no return after it.
void Database::refuse(const QString& reason, const QString& sql) {
    throw EDatabaseError(QStringLiteral("Baza podatkov je zavrnila stavek: ") + reason + QStringLiteral("\nSQL: ") +
                         sql);
}

DataSet Database::select(const QString& sql, const SqlParams& params, const DataSet::RowsRead& progress) const {
    // The handle's way does not pass through run(), so it observes the statement itself; the last
    // way leaves that to run(), and nothing is counted twice.
    if (m_sqlite && isOpen()) {
        observe(sql, params);
        try {
            SqliteStatement statement(m_sqlite, sql);
            SqlParams bound;
            // The same conversion as in run(), so a parameter reaches the server in the same form
            // whichever way is taken.
            for (const auto& [name, value] : params)
                bound.append({name, m_dialect.bindValue(value)});
            statement.bind(bound);
            return DataSet::readSqlite(statement, progress);
        } catch (const EDatabaseError& e) {
            refuse(e.message(), sql);
        }
    }
    if (m_postgres && isOpen()) {
        observe(sql, params);
        try {
            SqlParams bound;
            for (const auto& [name, value] : params)
                bound.append({name, m_dialect.bindValue(value)});
            PostgresStatement statement(m_postgres, sql, bound);
            return DataSet::readPostgres(statement, progress);
        } catch (const EDatabaseError& e) {
            refuse(e.message(), sql);
        }
    }
    QSqlQuery query = run(sql, params);
    return DataSet::read(query, m_settings.qtDriver, progress);
}

// One round trip on PostgreSQL (Qt's driver prepares, executes and frees a
// statement with parameters in three).
int Database::execute(const QString& sql, const SqlParams& params) const {
    // A closed connection is sent to run() too, which throws the error for it.
    if (!isOpen() || (!m_sqlite && !m_postgres))
        return run(sql, params).numRowsAffected();
    observe(sql, params);
    SqlParams bound;
    for (const auto& [name, value] : params)
        bound.append({name, m_dialect.bindValue(value)});
    try {
        if (m_sqlite) {
            SqliteStatement statement(m_sqlite, sql);
            statement.bind(bound);
            // SQLite does its work while being stepped, so the statement runs to its end, and rows
            // it may return are passed over, before the changes are counted.
            while (statement.step()) {}
            // SQLite counts the rows of the connection's last INSERT, UPDATE or DELETE, so the
            // number tells something only after such a statement.
            return sqlite3_changes(m_sqlite);
        }
        return PostgresStatement(m_postgres, sql, bound).rowsChanged();
    } catch (const EDatabaseError& e) {
        refuse(e.message(), sql);
    }
}

// Called before the statement runs, so refused statements are counted and shown to the observer as
// well.
void Database::observe(const QString& sql, const SqlParams& params) const {
    ++m_statements;
    if (m_observer)
        m_observer(sql, params);
}

// The condition matches no row, so only the round trip matters. Whatever is thrown becomes false,
// as nothing may leave a noexcept method; the probe is observed like any other statement.
bool Database::answers() const noexcept {
    try {
        if (!isOpen())
            return false;
        select(QStringLiteral("SELECT 1 FROM RPT_LOCK WHERE 1 = 0"));  // a table every schema has, on every server
        return true;
    } catch (...) {
        return false;
    }
}

// The fence, when set, runs inside the new transaction, so what it does there is committed or
// rolled back with the rest. If it throws, the transaction is undone and the caller gets the
// fence's exception.
void Database::startTransaction() {
    if (!connection().transaction())
        throw EDatabaseError(QStringLiteral("Transakcije ni mogoče začeti: ") + errorText(connection().lastError()));
    m_inTransaction = true;
    if (!m_fence)
        return;
    try {
        m_fence();
    } catch (...) {
        m_inTransaction = false;
        // Qt's rollback is called directly because rollback() of this class may throw and would
        // hide the fence's exception.
        connection().rollback();
        throw;
    }
}

// When the commit fails the flag stays set, so the transaction still counts as open until
// rollback() is called.
void Database::commit() {
    if (!connection().commit())
        throw EDatabaseError(QStringLiteral("Transakcije ni mogoče potrditi: ") + errorText(connection().lastError()));
    m_inTransaction = false;
}

void Database::rollback() {
    // Cleared before the attempt, so a rollback that fails, on a lost connection for example, does
    // not leave the object marked as in a transaction.
    m_inTransaction = false;
    if (!connection().rollback())
        throw EDatabaseError(QStringLiteral("Transakcije ni mogoče preklicati: ") +
                             errorText(connection().lastError()));
}
