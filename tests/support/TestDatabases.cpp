/*
 * Gives a test a fresh database built from the schema, as an SQLite file or on a PostgreSQL
 * server, and opens it through the program's own Database class. On PostgreSQL the schema script
 * runs once into a template, from which test databases are copied under a lock that processes
 * share. Setup and removal use raw Qt connections with names of their own, apart from the test's
 * connection. Server settings come from environment variables and are read again whenever they are
 * needed.
 */
#include "TestDatabases.h"

#include "core/SqlScriptReader.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <atomic>
#include <stdexcept>

namespace {

std::runtime_error failure(const QString& text) { return std::runtime_error(text.toStdString()); }

// Qt replaces an existing connection when a name is added twice, so a counter makes each name
// unique in the process. It is atomic so that threads cannot draw the same number.
QString uniqueConnectionName(const char* purpose) {
    static std::atomic<int> counter{0};
    return QStringLiteral("crprint_test_%1_%2").arg(QLatin1StringView(purpose)).arg(++counter);
}

// Runs a schema script on a raw connection, statement by statement.
void runScript(QSqlDatabase& db, const QString& path) {
    SqlScriptReader reader(SqlScriptReader::readLines(path));
    QStringList statement;
    QSqlQuery query(db);
    while (reader.next(&statement)) {
        if (statement.isEmpty())
            continue;
        const QString sql = SqlScriptReader::statementText(statement);
        if (!query.exec(sql))
            throw failure(QStringLiteral("%1: %2\n%3").arg(path, query.lastError().text(), sql));
    }
}

QSqlDatabase openPostgres(const PostgresServer& server, const QString& database, const QString& connectionName) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
    db.setHostName(server.host);
    db.setPort(server.port);
    db.setDatabaseName(database);
    if (!db.open(server.user, server.password)) {
        // The reason is read while the connection still exists. The handle is then emptied,
        // because Qt wants no live copy when a connection is removed.
        const QString reason = db.lastError().text();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
        throw failure(
            QStringLiteral("PostgreSQL test server %1 not reachable: %2").arg(server.serverArgument(database), reason));
    }
    return db;
}

void execOrThrow(QSqlQuery& query, const QString& sql) {
    if (!query.exec(sql))
        throw failure(QStringLiteral("%1: %2").arg(sql, query.lastError().text()));
}

// Runs `work` on a connection to the admin database and closes it again.
template <typename Work>
void withAdminConnection(const PostgresServer& server, Work work) {
    const QString name = uniqueConnectionName("admin");
    {
        QSqlDatabase admin = openPostgres(server, server.adminDatabase, name);
        QSqlQuery query(admin);
        work(query);
        admin.close();
    }
    // The inner block has already destroyed the query and the handle. Removing a connection still
    // in use makes Qt warn and leaves its queries unusable.
    QSqlDatabase::removeDatabase(name);
}

// The name carries the first 12 hex digits of a hash of the schema file, so an edited schema leads
// to a new template and an outdated one is not picked up.
QString templateName(const QString& schemaPath) {
    QFile file(schemaPath);
    if (!file.open(QIODevice::ReadOnly))
        throw failure(QStringLiteral("schema %1 not readable").arg(schemaPath));
    const QByteArray hash = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1).toHex().left(12);
    return QStringLiteral("crprint_tpl_") + QString::fromLatin1(hash);
}

// The script runs under a "_build" name and the final name is given last, so a template found
// under its final name is complete. Remains of a build that broke off are dropped first.
void buildTemplate(const PostgresServer& server, QSqlQuery& admin, const QString& name, const QString& schema) {
    const QString building = name + QStringLiteral("_build");
    execOrThrow(admin, QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(building));
    execOrThrow(admin, QStringLiteral("CREATE DATABASE %1").arg(building));
    const QString connection = uniqueConnectionName("template");
    {
        QSqlDatabase db = openPostgres(server, building, connection);
        runScript(db, schema);
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    // PostgreSQL refuses to rename a database that has open sessions, hence the connection is
    // closed and removed before this.
    execOrThrow(admin, QStringLiteral("ALTER DATABASE %1 RENAME TO %2").arg(building, name));
}

// The process ID and counter keep parallel programs and several databases in one program apart:
// "Demo-Tests" in process 4711 gives crt_demo_tests_4711_1 first. Lower case matters because
// PostgreSQL folds unquoted names in CREATE DATABASE, while a connection asks for the name
// exactly. The cut to 30 characters keeps the result below PostgreSQL's limit of 63 bytes.
QString databaseNameForThisProcess() {
    static std::atomic<int> counter{0};
    QString exe = qEnvironmentVariable("CRPRINT_TEST_EXECUTABLE", QCoreApplication::applicationName()).toLower();
    exe.replace(QRegularExpression(QStringLiteral("[^a-z0-9_]")), QStringLiteral("_"));
    return QStringLiteral("crt_%1_%2_%3").arg(exe.left(30)).arg(QCoreApplication::applicationPid()).arg(++counter);
}

}  // namespace

PostgresServer PostgresServer::fromEnvironment() {
    PostgresServer s;
    s.host = qEnvironmentVariable("CRPRINT_TEST_PGHOST");
    s.port = qEnvironmentVariableIntValue("CRPRINT_TEST_PGPORT");
    s.user = qEnvironmentVariable("CRPRINT_TEST_PGUSER");
    s.password = qEnvironmentVariable("CRPRINT_TEST_PGPASSWORD");
    s.adminDatabase = qEnvironmentVariable("CRPRINT_TEST_PGDATABASE");
    // The password may be empty, since a server can admit a user without one.
    if (s.host.isEmpty() || s.user.isEmpty() || s.adminDatabase.isEmpty())
        throw failure(QStringLiteral(
            "The PostgreSQL test server is not configured (CRPRINT_TEST_PG*); run the tests with scripts/test."));
    // An unset or non-numeric variable reads as 0 and so ends up at PostgreSQL's standard port.
    if (s.port <= 0)
        s.port = 5432;
    return s;
}

// Gives for example localhost:5432/crt_demo_1.
QString PostgresServer::serverArgument(const QString& database) const {
    return QStringLiteral("%1:%2/%3").arg(host).arg(port).arg(database);
}

QString testServerName(TestServer server) {
    return server == TestServer::Sqlite ? QStringLiteral("SQLite") : QStringLiteral("PostgreSQL");
}

QString TestDatabase::schemaPath(TestServer server) {
    return QDir(QStringLiteral(CRPRINT_SOURCE_DIR "/schema"))
        .filePath(server == TestServer::Sqlite ? QStringLiteral("sqlite.sql") : QStringLiteral("postgresql.sql"));
}

TestDatabase::TestDatabase(TestServer server, const QString& connectionName) : m_server(server) {
    if (server == TestServer::Sqlite) {
        m_file = m_folder.filePath(QStringLiteral("test.db"));
        const QString connection = uniqueConnectionName("schema");
        {
            QSqlDatabase raw = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
            raw.setDatabaseName(m_file);
            if (!raw.open())
                throw failure(QStringLiteral("cannot create %1").arg(m_file));
            runScript(raw, schemaPath(server));
            raw.close();
        }
        QSqlDatabase::removeDatabase(connection);
    } else {
        const PostgresServer pg = PostgresServer::fromEnvironment();
        m_user = pg.user;
        m_password = pg.password;
        m_databaseName = databaseNameForThisProcess();
        const QString schema = schemaPath(server);
        // The template is looked up and, if absent, built under the lock, so two processes cannot
        // both find it missing and build it at once.
        withAdminConnection(pg, [&](QSqlQuery& admin) {
            // One process builds the template; the others wait for it.
            execOrThrow(admin, QStringLiteral("SELECT pg_advisory_lock(74210)"));
            const QString tpl = templateName(schema);
            execOrThrow(admin, QStringLiteral("SELECT 1 FROM pg_database WHERE datname = '%1'").arg(tpl));
            if (!admin.next())
                buildTemplate(pg, admin, tpl, schema);
            // PostgreSQL copies a template only while nobody else is connected to it. That holds
            // here because the schema connection uses the build name and is gone before the
            // rename.
            execOrThrow(admin, QStringLiteral("CREATE DATABASE %1 TEMPLATE %2").arg(m_databaseName, tpl));
            // The crossed clocks of scripts/test: the server in one zone, the program in another.
            if (const QString zone = qEnvironmentVariable("CRPRINT_TEST_PG_TIMEZONE"); !zone.isEmpty())
                execOrThrow(admin, QStringLiteral("ALTER DATABASE %1 SET TimeZone TO '%2'").arg(m_databaseName, zone));
            execOrThrow(admin, QStringLiteral("SELECT pg_advisory_unlock(74210)"));
        });
    }
    // This comes last because the file or database must exist by now, and because a time zone set
    // on a database applies only to sessions opened afterwards. User and password stay empty for
    // SQLite.
    m_db = std::make_unique<Database>(connectionName);
    m_db->open(ConnectionSettings::resolve(m_folder.path(), driverName(), serverName()), m_user, m_password);
}

TestDatabase::~TestDatabase() {
    // The test's own connection goes first, then the database is dropped from the admin one, as
    // PostgreSQL does not drop a database from a session inside it. FORCE ends sessions that are
    // still open.
    m_db.reset();
    if (m_server == TestServer::PostgreSql) {
        // An exception leaving a destructor would end the whole test program, so a server that
        // cannot be reached is passed over here.
        try {
            withAdminConnection(PostgresServer::fromEnvironment(), [&](QSqlQuery& admin) {
                admin.exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_databaseName));
            });
        } catch (const std::exception&) {
            // Left for scripts/test to sweep up.
        }
    }
}

QString TestDatabase::driverName() const {
    return m_server == TestServer::Sqlite ? QStringLiteral("SQLITE") : QStringLiteral("POSTGRESQL");
}

// For SQLite the server is the path of the database file; for PostgreSQL it is host, port and
// database in one string.
QString TestDatabase::serverName() const {
    if (m_server == TestServer::Sqlite)
        return m_file;
    return PostgresServer::fromEnvironment().serverArgument(m_databaseName);
}
