// The scheduler files a site copies (deploy/): each is what its scheduler
// accepts, and each starts the batch with a command line the program reads as
// an unattended run whose password is not on it.
#include "core/StartupCommandLine.h"
#include "platform/Regional.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Reads the files under deploy/ from the source tree as plain data; no test here starts the batch.
// Each test cuts the program's arguments out of its own format (whitespace fields, an ExecStart
// line, a YAML args list) and hands them to one shared check, which runs them through the
// program's own parsers. A change to an option's meaning or to a deploy file therefore shows up
// here. The rest of each test covers what the scheduler itself needs, with systemd-analyze where
// it is installed and python3 with its yaml module to read the CronJob.
const QString kDeploy = QStringLiteral(CRPRINT_SOURCE_DIR "/deploy/");

// A file that does not open is recorded as a failure but does not end the test: ASSERT needs a
// void function, so the caller goes on with an empty text.
QString text(const QString& file) {
    QFile in(kDeploy + file);
    EXPECT_TRUE(in.open(QIODevice::ReadOnly)) << file.toStdString();
    return QString::fromUtf8(in.readAll());
}

// The program's arguments start an unattended run of run 1 and carry no password.
void expectUnattendedWithoutPassword(const QStringList& arguments, const std::string& where) {
    // Callers pass the arguments alone, with the program's path already cut off.
    const StartupValues values = ParseStartupCommandLine(arguments);
    EXPECT_FALSE(values.PasswordOnCommandLine) << where;
    EXPECT_EQ(PasswordArgumentIndex(arguments), -1) << where;
    // The user has to be there: without this line an empty command line would satisfy both
    // password checks above.
    EXPECT_FALSE(values.DbUser.isEmpty()) << where;
    const ProgramBlockValues batch = ScanProgramBlockArguments(arguments, Regional::system());
    EXPECT_TRUE(batch.AutoMode) << where;
    EXPECT_EQ(batch.AutoReportId, QStringLiteral("1")) << where;
}

TEST(SchedulerFiles, TheCronLineRunsTheBatchWithThePasswordFromItsFile) {
    const QStringList lines = text(QStringLiteral("cron/crprint-batch")).split(u'\n');
    QStringList environment, jobs;
    // The text's last newline leaves an empty entry at the end of the list, so blank lines are
    // skipped too. What is neither a comment nor a NAME= line in capitals and underscores counts
    // as a job.
    for (const QString& line : lines) {
        if (line.trimmed().isEmpty() || line.startsWith(u'#'))
            continue;
        (line.contains(QRegularExpression(QStringLiteral("^[A-Z_]+="))) ? environment : jobs) << line;
    }
    EXPECT_TRUE(environment.contains(QStringLiteral("CRPRINT_DB_PASSWORD_FILE=/etc/crprint/db-password")));
    ASSERT_EQ(jobs.size(), 1);
    // A plain split at whitespace: quotes are not honoured, so an argument holding a space would
    // arrive here as two fields.
    const QStringList fields = jobs.first().split(QRegularExpression(QStringLiteral("\\s+")));
    ASSERT_GT(fields.size(), 7);
    for (int i = 0; i < 5; ++i)  // minute, hour, day, month, weekday
        EXPECT_TRUE(fields[i].contains(QRegularExpression(QStringLiteral("^[0-9*,/-]+$")))) << fields[i].toStdString();
    EXPECT_EQ(fields[5], QStringLiteral("crprint")) << "the user of /etc/cron.d";
    EXPECT_EQ(fields[6], QStringLiteral("/opt/crprint/crprint"));
    // indexOf gives -1 when the redirection is missing, so the next check catches that as well as
    // a line with no arguments. With the redirection at index 12, mid(7, 5) takes fields 7 to 11.
    const qsizetype end = fields.indexOf(QStringLiteral("2>>/var/log/crprint/batch.log"));
    ASSERT_GT(end, 7);
    expectUnattendedWithoutPassword(fields.mid(7, end - 7), "cron");
}

TEST(SchedulerFiles, TheSystemdUnitsVerifyAndTheServiceTakesItsPasswordAsACredential) {
    const QString service = text(QStringLiteral("systemd/crprint-batch.service"));
    EXPECT_TRUE(service.contains(QStringLiteral("\nType=oneshot\n")));
    EXPECT_TRUE(service.contains(QStringLiteral("\nLoadCredential=db-password:")));
    EXPECT_TRUE(service.contains(QStringLiteral("\nOnFailure=crprint-batch-failed.service\n")));
    EXPECT_TRUE(service.contains(QStringLiteral("\nEnvironment=CRPRINT_COMPUTER="))) << "the computer by name";
    // The first group is the program, the second the rest of that one line, so the whole command
    // has to stand on the ExecStart line.
    const QRegularExpressionMatch exec =
        QRegularExpression(QStringLiteral("\nExecStart=(\\S+) ([^\n]+)\n")).match(service);
    ASSERT_TRUE(exec.hasMatch());
    expectUnattendedWithoutPassword(exec.captured(2).split(u' '), "systemd");

    // This comes after the checks on the text, so they count on machines without the tool too;
    // only the verification is skipped.
    const QString analyze = QStandardPaths::findExecutable(QStringLiteral("systemd-analyze"));
    if (analyze.isEmpty())
        GTEST_SKIP() << "systemd-analyze is not installed";
    // The units as a site installs them, with the program where this build has it.
    QTemporaryDir units;
    const QStringList names{QStringLiteral("crprint-batch.service"), QStringLiteral("crprint-batch.timer"),
                            QStringLiteral("crprint-batch-failed.service")};
    for (const QString& name : names) {
        QString unit = text(QStringLiteral("systemd/") + name);
        // The verification looks for the program on disk, and /opt/crprint need not exist where
        // the tests run. Units without this ExecStart stay as they are.
        unit.replace(QStringLiteral("ExecStart=/opt/crprint/crprint"), QStringLiteral("ExecStart=" CRPRINT_BINARY));
        QFile out(units.filePath(name));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // The file is closed at the end of each pass, so its content is on disk before the tool
        // reads it.
        out.write(unit.toUtf8());
    }
    QProcess verify;
    verify.setProcessChannelMode(QProcess::MergedChannels);
    QStringList files;
    for (const QString& name : names)
        files << units.filePath(name);
    // All three are named in one call so that the service's OnFailure unit is found among them.
    verify.start(analyze, QStringList{QStringLiteral("verify")} + files);
    ASSERT_TRUE(verify.waitForFinished(60000));
    const QString said = QString::fromUtf8(verify.readAll()).trimmed();
    EXPECT_EQ(verify.exitCode(), 0) << said.toStdString();
    EXPECT_TRUE(said.isEmpty()) << "a warning is a mistake in the unit: " << said.toStdString();
}

TEST(SchedulerFiles, TheKubernetesCronJobHasWhatTheSchedulerNeedsAndThePasswordFromASecretFile) {
    // Qt has no YAML reader, so Python turns the file into JSON. safe_load takes a single
    // document; a second one in the file makes the script fail.
    QProcess toJson;
    toJson.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import json, sys, yaml; print(json.dumps(yaml.safe_load(open(sys.argv[1]))))"),
                  kDeploy + QStringLiteral("kubernetes/crprint-batch-cronjob.yaml")});
    ASSERT_TRUE(toJson.waitForFinished(30000));
    ASSERT_EQ(toJson.exitCode(), 0) << "valid YAML: " << toJson.readAllStandardError().toStdString();
    const QJsonObject job = QJsonDocument::fromJson(toJson.readAllStandardOutput()).object();
    EXPECT_EQ(job.value(QStringLiteral("apiVersion")).toString(), QStringLiteral("batch/v1"));
    EXPECT_EQ(job.value(QStringLiteral("kind")).toString(), QStringLiteral("CronJob"));
    EXPECT_FALSE(job.value(QStringLiteral("metadata")).toObject().value(QStringLiteral("name")).toString().isEmpty());
    const QJsonObject spec = job.value(QStringLiteral("spec")).toObject();
    EXPECT_EQ(spec.value(QStringLiteral("schedule")).toString().split(u' ').size(), 5);
    EXPECT_EQ(spec.value(QStringLiteral("concurrencyPolicy")).toString(), QStringLiteral("Forbid"));
    const QJsonObject jobSpec =
        spec.value(QStringLiteral("jobTemplate")).toObject().value(QStringLiteral("spec")).toObject();
    // The default of -1 tells a missing backoffLimit from a written 0, which passes.
    EXPECT_GE(jobSpec.value(QStringLiteral("backoffLimit")).toInt(-1), 0);
    const QJsonObject pod =
        jobSpec.value(QStringLiteral("template")).toObject().value(QStringLiteral("spec")).toObject();
    EXPECT_EQ(pod.value(QStringLiteral("restartPolicy")).toString(), QStringLiteral("Never"))
        << "needed by podFailurePolicy";

    QMap<QString, QJsonObject> volumes;
    for (const QJsonValue& volume : pod.value(QStringLiteral("volumes")).toArray())
        volumes[volume.toObject().value(QStringLiteral("name")).toString()] = volume.toObject();
    const QJsonArray containers = pod.value(QStringLiteral("containers")).toArray();
    ASSERT_EQ(containers.size(), 1);
    const QJsonObject crprint = containers.first().toObject();
    EXPECT_FALSE(crprint.value(QStringLiteral("image")).toString().isEmpty());
    QStringList arguments;
    // An argument has to be a YAML string: an unquoted 1 arrives as a JSON number, and toString()
    // makes it empty.
    for (const QJsonValue& argument : crprint.value(QStringLiteral("args")).toArray())
        arguments << argument.toString();
    expectUnattendedWithoutPassword(arguments, "kubernetes");
    QMap<QString, QString> environment;
    // A variable filled by other means than "value" is still listed here, with an empty text, so
    // the check for CRPRINT_DB_PASSWORD finds it too.
    for (const QJsonValue& variable : crprint.value(QStringLiteral("env")).toArray())
        environment[variable.toObject().value(QStringLiteral("name")).toString()] =
            variable.toObject().value(QStringLiteral("value")).toString();
    EXPECT_FALSE(environment.contains(QStringLiteral("CRPRINT_DB_PASSWORD")))
        << "the password as a file, not a variable";
    EXPECT_FALSE(environment.value(QStringLiteral("CRPRINT_COMPUTER")).isEmpty())
        << "a pod's host name changes every night: the settings and locks go by a name of the site's";
    const QString passwordFile = environment.value(QStringLiteral("CRPRINT_DB_PASSWORD_FILE"));
    ASSERT_FALSE(passwordFile.isEmpty());
    // Every mount is a declared volume; the program folder and PDFs live on
    // volumes; the password file is on a mounted volume filled from the Secret.
    QStringList mounted;
    bool passwordMounted = false;
    for (const QJsonValue& mount : crprint.value(QStringLiteral("volumeMounts")).toArray()) {
        const QString name = mount.toObject().value(QStringLiteral("name")).toString();
        const QString path = mount.toObject().value(QStringLiteral("mountPath")).toString();
        EXPECT_TRUE(volumes.contains(name)) << name.toStdString();
        mounted << path;
        // The added slash keeps the match to whole folder names: a mount at /run/db covers
        // /run/db/password but not /run/dbx/password.
        passwordMounted = passwordMounted || passwordFile.startsWith(path + u'/');
    }
    EXPECT_TRUE(passwordMounted);
    EXPECT_TRUE(mounted.contains(environment.value(QStringLiteral("CRPRINT_HOME"))));
    const auto secrets = std::count_if(volumes.begin(), volumes.end(),
                                       [](const QJsonObject& v) { return v.contains(QStringLiteral("secret")); });
    EXPECT_EQ(secrets, 1);
    EXPECT_FALSE(pod.value(QStringLiteral("initContainers")).toArray().isEmpty()) << "the Secret copied with mode 0600";
}

}  // namespace
