// The database password of an unattended run, as a scheduler hands it over:
// a file only its owner reads, a variable, systemd's credential, or the old
// command line. Each road opens the database on PostgreSQL (where the
// password matters), as its own process; the process list and every file
// the run writes never hold the password.
#include "DemoInstallation.h"
#include "ProgramProcess.h"
#include "SmtpTestServer.h"
#include "TestDataModule.h"

#include "platform/Errors.h"
#include "platform/SystemInfo.h"

#include <QDirIterator>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

// The same batch for each way of passing the password, so that a different result can come only
// from the password.
const QStringList kRun{QStringLiteral("/AUTO"), QStringLiteral("/IDREPORT"),  QStringLiteral("1"),
                       QStringLiteral("/DAN"),  QStringLiteral("01.01.2024"), QStringLiteral("/DJV"),
                       QStringLiteral("UL")};

// Creates a PostgreSQL login for each test and starts the program under it as a separate process.
// The password files lie in secrets, apart from module.folder and output. Those two can then be
// searched for the password without finding the copies that the test itself put on disk.
class PasswordRoadsTest : public ::testing::Test {
protected:
    PasswordRoadsTest() : module(TestServer::PostgreSql) {
        InstallDemo(module);
        for (const auto& [name, value] :
             QList<QPair<QString, QString>>{{QStringLiteral("PDFFile"), output.filePath(QStringLiteral("izpis.pdf"))},
                                            {QStringLiteral("PDFPath"), output.filePath(QStringLiteral("Arhiv"))},
                                            {QStringLiteral("crystalexport"), QStringLiteral("D")},
                                            {QStringLiteral("zunanjetiskanje"), QStringLiteral("D")},
                                            {QStringLiteral("email"), QStringLiteral("izpisi@kym.example")}})
            module.exec(QStringLiteral("INSERT INTO RPT_SETTINGS (COMPUTER, NAME, VALUE) VALUES ('%1', '%2', '%3')")
                            .arg(SystemInfo::computerName(), name, value));
        // A login of its own whose password is found nowhere else.
        module.exec(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2'").arg(role, password));
        // GRANT ON ALL TABLES covers just the tables that exist at that moment, so it has to
        // follow InstallDemo(). Sequences need a grant of their own.
        module.exec(QStringLiteral("GRANT ALL ON ALL TABLES IN SCHEMA public TO %1").arg(role));
        module.exec(QStringLiteral("GRANT ALL ON ALL SEQUENCES IN SCHEMA public TO %1").arg(role));
    }
    // A PostgreSQL role belongs to the whole server and would outlive the test database. DROP ROLE
    // is refused while the role still holds privileges, so both grants are revoked first. The
    // error is caught here because an exception leaving a destructor would end the test program.
    ~PasswordRoadsTest() override {
        try {
            module.exec(QStringLiteral("REVOKE ALL ON ALL TABLES IN SCHEMA public FROM %1").arg(role));
            module.exec(QStringLiteral("REVOKE ALL ON ALL SEQUENCES IN SCHEMA public FROM %1").arg(role));
            module.exec(QStringLiteral("DROP ROLE %1").arg(role));
        } catch (const EKymError& e) {
            ADD_FAILURE() << "the test's login stays: " << e.message().toStdString();
        }
    }
    // The command line with the password's place as given (nothing: left out).
    QStringList arguments(const QStringList& passwordPlace) const {
        // The password's place is directly after the role. With {"-"} the line reads "/LOG ana
        // role - /PRG ...", and with an empty list /PRG follows the role at once.
        return QStringList{QStringLiteral("/LOG"), QStringLiteral("ana"), role} + passwordPlace +
               QStringList{QStringLiteral("/PRG"), QStringLiteral("POROCILA"), QStringLiteral("/CR"),
                           module.database.driverName(), module.database.serverName()} +
               kRun;
    }
    // The random name lets one test keep several files side by side. The content is followed by a
    // newline, as an editor would leave it, so the login succeeds only if the reader drops that
    // newline.
    QString passwordFile(QFileDevice::Permissions permissions, const QString& content) {
        const QString file = secrets.filePath(QUuid::createUuid().toString(QUuid::WithoutBraces));
        QFile out(file);
        // EXPECT and not ASSERT, since ASSERT returns without a value and cannot be used in a
        // function that returns one.
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(content.toUtf8() + "\n");
        out.close();
        out.setPermissions(permissions);
        return file;
    }
    // Checks for a crash separately, so that an abnormal end is not taken for an ordinary exit
    // code.
    Finished run(const ProgramStart& start) {
        ProgramProcess program(module, start);
        Finished done = program.wait();
        EXPECT_FALSE(done.crashed) << done.errors.toStdString();
        return done;
    }
    // Files under a folder whose bytes hold the password.
    QStringList filesHoldingThePassword(const QString& folder) const {
        QStringList found;
        // Hidden files and subfolders are included, so logs and archives at any depth are searched
        // as well.
        for (QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
            QFile file(it.next());
            if (file.open(QIODevice::ReadOnly) && file.readAll().contains(password.toUtf8()))
                found << file.fileName();
        }
        return found;
    }

    TestDataModule module;
    QTemporaryDir output, secrets;
    // The process id and six random hex digits keep test programs that run at the same time apart,
    // for example crt_pw_4711_3fa9c2. The name is all lower case because PostgreSQL folds unquoted
    // names to lower case.
    const QString role = QStringLiteral("crt_pw_%1_%2")
                             .arg(QCoreApplication::applicationPid())
                             .arg(QUuid::createUuid().toString(QUuid::Id128).left(6));
    // Ten fixed characters and twelve random ones make 22, so a match in some file cannot be a
    // coincidence.
    const QString password = QStringLiteral("Skrivnost-") + QUuid::createUuid().toString(QUuid::Id128).left(12);
};

TEST_F(PasswordRoadsTest, EachRoadOfThePasswordOpensTheDatabaseAndAFileOthersMayReadIsRefused) {
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const QString owned = passwordFile(ownerOnly, password);
    // Same content as the file above and only the permissions differ, 0644 against 0600, so the
    // refusal can come from nothing else.
    const QString readable = passwordFile(ownerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther, password);
    // CREDENTIALS_DIRECTORY names the folder and the program looks for db-password inside it. This
    // file has no newline at its end, unlike those from passwordFile().
    const QString credentials = secrets.filePath(QStringLiteral("credentials"));
    QDir().mkpath(credentials);
    QFile credential(credentials + QStringLiteral("/db-password"));
    ASSERT_TRUE(credential.open(QIODevice::WriteOnly));
    credential.write(password.toUtf8());
    credential.close();
    const QStringList dash{QStringLiteral("-")};
    // Where said is left as {}, the exit code alone decides, because each text contains the empty
    // one.
    const struct {
        const char* road;
        ProgramStart start;
        int exitCode;
        QString said;
    } roads[] = {
        {"/PWFILE", {arguments(dash) + QStringList{QStringLiteral("/PWFILE"), owned}, {}, {}, {}}, 0, {}},
        {"the file's variable, password left out",
         {arguments({}), {{QStringLiteral("CRPRINT_DB_PASSWORD_FILE"), owned}}, {}, {}},
         0,
         {}},
        {"a file others may read",
         {arguments(dash) + QStringList{QStringLiteral("/PWFILE"), readable}, {}, {}, {}},
         1,
         QStringLiteral("dostopna tudi skupini ali drugim")},
        {"the variable", {arguments(dash), {{QStringLiteral("CRPRINT_DB_PASSWORD"), password}}, {}, {}}, 0, {}},
        {"systemd's credential",
         {arguments(dash), {{QStringLiteral("CREDENTIALS_DIRECTORY"), credentials}}, {}, {}},
         0,
         {}},
        {"the old command line", {arguments({password}), {}, {}, {}}, 0, {}},
        {"none", {arguments(dash), {}, {}, {}}, 1, QStringLiteral("/LOG UPORABNIK DBUSER DBPASS")},
        {"a wrong one",
         {arguments(dash), {{QStringLiteral("CRPRINT_DB_PASSWORD"), QStringLiteral("napačno")}}, {}, {}},
         1,
         QStringLiteral("Napaka pri odpiranju podatkovne povezave")},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.road);
        const Finished done = run(road.start);
        EXPECT_EQ(done.exitCode, road.exitCode) << done.errors.toStdString();
        EXPECT_TRUE(done.errors.contains(road.said)) << done.errors.toStdString();
        EXPECT_FALSE(done.errors.contains(password)) << "never in an error text";
    }
    // Makes sure that at least one batch did its work, since searching folders that no run had
    // written to would prove nothing.
    EXPECT_GT(module.select(QStringLiteral("SELECT * FROM RPTHST")).recordCount(), 0);
    EXPECT_EQ(filesHoldingThePassword(module.folder.path()), QStringList());
    EXPECT_EQ(filesHoldingThePassword(output.path()), QStringList());
}

TEST_F(PasswordRoadsTest, ARunningBatchNeverShowsThePasswordInTheProcessList) {
    // The batch held in its first mail by a server that never answers.
    QTcpServer silent;
    // In SMTP the server speaks first. This one accepts connections but sends no greeting, so the
    // batch waits there and stays alive while /proc is read. The port is chosen by listen(), so
    // serverPort() can be used only after it.
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    module.exec(QStringLiteral("INSERT INTO RPT_SETTINGS (COMPUTER, NAME, VALUE) VALUES ('%1', 'smtp', '127.0.0.1:%2')")
                    .arg(SystemInfo::computerName())
                    .arg(silent.serverPort()));
    // Replaced by a single row that asks for a mail, so the batch is certain to reach the silent
    // server.
    module.exec(QStringLiteral("DELETE FROM RPT_POG"));
    module.exec(
        QStringLiteral("INSERT INTO RPT_POG (IDRPTPOG, IDREPORT, IDPOG, NAVODILO, EMAIL, AKT) VALUES (1, 1, 1001, "
                       "'EMAIL_DA', 'ana@example.com', 'D')"));
    const QString file = passwordFile(QFileDevice::ReadOwner | QFileDevice::WriteOwner, password);
    for (const ProgramStart& start :
         {ProgramStart{arguments({password}), {}, {}, {}},
          ProgramStart{arguments({QStringLiteral("-")}), {{QStringLiteral("CRPRINT_DB_PASSWORD_FILE"), file}}, {}, {}},
          ProgramStart{
              arguments({QStringLiteral("-")}), {{QStringLiteral("CRPRINT_DB_PASSWORD"), password}}, {}, {}}}) {
        // A delivery row left by the previous batch would end the wait below at once, before the
        // new process had got as far as its mail.
        module.exec(QStringLiteral("DELETE FROM RPT_DELIVERY"));
        module.exec(QStringLiteral("DELETE FROM RPTHST"));
        ProgramProcess batch(module, start);
        // The delivery row is the sign that the batch has opened the database and come to its
        // mail, so the password has been used by then. It gets 60 seconds.
        ASSERT_TRUE(QTest::qWaitFor(
            [this] { return !module.select(QStringLiteral("SELECT * FROM RPT_DELIVERY")).isEmpty(); }, 60000));
        QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(batch.processId()));
        ASSERT_TRUE(commandLine.open(QIODevice::ReadOnly));
        const QByteArray shown = commandLine.readAll();
        // Also proves that the read returned something: on empty data the check for the password
        // would pass without meaning.
        EXPECT_TRUE(shown.contains("/AUTO")) << "the batch's own command line";
        EXPECT_FALSE(shown.contains(password.toUtf8())) << shown.toStdString();
        QFile environment(QStringLiteral("/proc/%1/environ").arg(batch.processId()));
        ASSERT_TRUE(environment.open(QIODevice::ReadOnly));
        EXPECT_FALSE(environment.readAll().contains(password.toUtf8())) << "nor in its environment";
        // True just for the first of the three starts. The argument is masked in place at its full
        // length, so 22 asterisks are expected for the 22 characters.
        if (start.arguments.contains(password)) {
            EXPECT_TRUE(shown.contains(QByteArray(password.size(), '*')))
                << "overwritten where it stood: " << shown.toStdString();
        }
        // The batch would otherwise go on waiting for the server and could still write to the
        // tables that the next round empties.
        batch.kill();
    }
    EXPECT_EQ(filesHoldingThePassword(module.folder.path()), QStringList());
}

}  // namespace
