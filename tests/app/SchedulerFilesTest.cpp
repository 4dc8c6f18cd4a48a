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
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Holds the files under deploy/ to one rule: whatever form a scheduler's file has, the arguments
// in it go through the program's own parsers in expectUnattendedWithoutPassword. Plain files come
// in by text() and are picked apart with string searches, YAML goes through a Python child that
// prints JSON, and the Slurm script is run by bash with a small recording program in the batch's
// place. Facts that stand in two files, such as the image's user, program and home, are read from
// the Containerfile and compared with the manifest. The tests share no changing state, so their
// order does not matter.
const QString kDeploy = QStringLiteral(CRPRINT_SOURCE_DIR "/deploy/");

// Uses EXPECT because ASSERT needs a void function. A file that cannot be opened is recorded as a
// failure and gives an empty text, so the caller goes on and its own checks fail after it.
QString text(const QString& file) {
    QFile in(kDeploy + file);
    EXPECT_TRUE(in.open(QIODevice::ReadOnly)) << file.toStdString();
    return QString::fromUtf8(in.readAll());
}

// The program's arguments start an unattended run of run 1 and carry no password.
void expectUnattendedWithoutPassword(const QStringList& arguments, const std::string& where) {
    // The same list is read twice, as the program reads it: here for the login values, below for
    // the values of the batch.
    const StartupValues values = ParseStartupCommandLine(arguments);
    EXPECT_FALSE(values.PasswordOnCommandLine) << where;
    // The password is looked for in two ways, by the parser's flag and by position, where -1 means
    // no such argument; both must agree.
    EXPECT_EQ(PasswordArgumentIndex(arguments), -1) << where;
    EXPECT_FALSE(values.DbUser.isEmpty()) << where;
    const ProgramBlockValues batch = ScanProgramBlockArguments(arguments, Regional::system());
    EXPECT_TRUE(batch.AutoMode) << where;
    // Compared as text, so the file must say exactly 1.
    EXPECT_EQ(batch.AutoReportId, QStringLiteral("1")) << where;
}

// Sorts the lines of the cron file into variables and jobs, then takes the one job apart by its
// columns. The password check works only on the arguments between the program and the redirection
// of standard error.
TEST(SchedulerFiles, TheCronLineRunsTheBatchWithThePasswordFromItsFile) {
    const QStringList lines = text(QStringLiteral("cron/crprint-batch")).split(u'\n');
    QStringList environment, jobs;
    for (const QString& line : lines) {
        // A comment is known by # in the first column; an indented one would be taken for a job
        // and upset the count of one below.
        if (line.trimmed().isEmpty() || line.startsWith(u'#'))
            continue;
        (line.contains(QRegularExpression(QStringLiteral("^[A-Z_]+="))) ? environment : jobs) << line;
    }
    // QStringList::contains compares whole strings, so this line must stand in the file without
    // quotes or trailing spaces.
    EXPECT_TRUE(environment.contains(QStringLiteral("CRPRINT_DB_PASSWORD_FILE=/etc/crprint/db-password")));
    // Stops the test here, because first() below needs a line to be there.
    ASSERT_EQ(jobs.size(), 1);
    // The columns of a cron.d line: 0 to 4 are the time, 5 the user, 6 the program, and the
    // arguments begin at 7.
    const QStringList fields = jobs.first().split(QRegularExpression(QStringLiteral("\\s+")));
    // More than 7 fields means index 7 exists, so the fixed indices below are within the list.
    ASSERT_GT(fields.size(), 7);
    for (int i = 0; i < 5; ++i)  // minute, hour, day, month, weekday
        EXPECT_TRUE(fields[i].contains(QRegularExpression(QStringLiteral("^[0-9*,/-]+$")))) << fields[i].toStdString();
    EXPECT_EQ(fields[5], QStringLiteral("crprint")) << "the user of /etc/cron.d";
    EXPECT_EQ(fields[6], QStringLiteral("/opt/crprint/crprint"));
    // The redirection marks where the arguments end. A missing one gives -1, which the next check
    // stops along with a job that has no arguments.
    const qsizetype end = fields.indexOf(QStringLiteral("2>>/var/log/crprint/batch.log"));
    ASSERT_GT(end, 7);
    // With the redirection at field 20, mid(7, 13) takes fields 7 to 19. The split is by white
    // space alone, with no shell quoting, so an argument containing a space would arrive here in
    // pieces.
    expectUnattendedWithoutPassword(fields.mid(7, end - 7), "cron");
}

// The settings are checked as text first, which needs no systemd on the machine; only then are the
// units given to systemd-analyze, if it is installed.
TEST(SchedulerFiles, TheSystemdUnitsVerifyAndTheServiceTakesItsPasswordAsACredential) {
    const QString service = text(QStringLiteral("systemd/crprint-batch.service"));
    // The line break on both sides makes this match a whole line, so a setting that is commented
    // out does not count.
    EXPECT_TRUE(service.contains(QStringLiteral("\nType=oneshot\n")));
    // Ends at the colon: the credential's name is fixed, the path behind it is free for the site
    // to change.
    EXPECT_TRUE(service.contains(QStringLiteral("\nLoadCredential=db-password:")));
    EXPECT_TRUE(service.contains(QStringLiteral("\nOnFailure=crprint-batch-failed.service\n")));
    EXPECT_TRUE(service.contains(QStringLiteral("\nEnvironment=CRPRINT_COMPUTER="))) << "the computer by name";
    // Group 1 is the program, group 2 the rest of the line. The match ends at the line break, so
    // the whole command must stand on one line.
    const QRegularExpressionMatch exec =
        QRegularExpression(QStringLiteral("\nExecStart=(\\S+) ([^\n]+)\n")).match(service);
    ASSERT_TRUE(exec.hasMatch());
    // Split at each single space: two spaces in a row would give the parsers an empty argument.
    expectUnattendedWithoutPassword(exec.captured(2).split(u' '), "systemd");

    // Empty when the tool is not on PATH. The checks above have already been made by then, so the
    // skip leaves out only the verification.
    const QString analyze = QStandardPaths::findExecutable(QStringLiteral("systemd-analyze"));
    if (analyze.isEmpty())
        GTEST_SKIP() << "systemd-analyze is not installed";
    // The units as a site installs them, with the program where this build has it.
    QTemporaryDir units;
    // Written side by side into one folder, since the service refers to the failure unit by name
    // in OnFailure.
    const QStringList names{QStringLiteral("crprint-batch.service"), QStringLiteral("crprint-batch.timer"),
                            QStringLiteral("crprint-batch-failed.service")};
    for (const QString& name : names) {
        QString unit = text(QStringLiteral("systemd/") + name);
        // Verification also looks at whether the command can be executed, and the installed path
        // need not exist on a build machine. A unit without this text is left as it is.
        unit.replace(QStringLiteral("ExecStart=/opt/crprint/crprint"), QStringLiteral("ExecStart=" CRPRINT_BINARY));
        // Closed at the end of each turn of the loop, so the content is on disk before
        // systemd-analyze reads it.
        QFile out(units.filePath(name));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(unit.toUtf8());
    }
    QProcess verify;
    // Warnings go to standard error; merged, they are in the one text that must be empty below.
    verify.setProcessChannelMode(QProcess::MergedChannels);
    QStringList files;
    for (const QString& name : names)
        files << units.filePath(name);
    verify.start(analyze, QStringList{QStringLiteral("verify")} + files);
    // False also when the tool could not be started, not just when the minute has run out.
    ASSERT_TRUE(verify.waitForFinished(60000));
    const QString said = QString::fromUtf8(verify.readAll()).trimmed();
    // The exit code alone is not enough, as a warning can come with exit code 0; hence the check
    // for empty output after it.
    EXPECT_EQ(verify.exitCode(), 0) << said.toStdString();
    EXPECT_TRUE(said.isEmpty()) << "a warning is a mistake in the unit: " << said.toStdString();
}

// Walks the manifest from the CronJob down to the pod and its container, then ties the container's
// variables to its mounts and the mounts to the pod's volumes.
TEST(SchedulerFiles, TheKubernetesCronJobHasWhatTheSchedulerNeedsAndThePasswordFromASecretFile) {
    // Qt reads JSON but not YAML, so Python with its yaml module converts it. safe_load takes a
    // single document and fails on a second one; for files with more there is yamlDocuments.
    QProcess toJson;
    toJson.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import json, sys, yaml; print(json.dumps(yaml.safe_load(open(sys.argv[1]))))"),
                  kDeploy + QStringLiteral("kubernetes/crprint-batch-cronjob.yaml")});
    ASSERT_TRUE(toJson.waitForFinished(30000));
    ASSERT_EQ(toJson.exitCode(), 0) << "valid YAML: " << toJson.readAllStandardError().toStdString();
    // A missing key gives an empty object, text or array further down the chain, so a gap in the
    // manifest shows as a failed check and not as a crash.
    const QJsonObject job = QJsonDocument::fromJson(toJson.readAllStandardOutput()).object();
    EXPECT_EQ(job.value(QStringLiteral("apiVersion")).toString(), QStringLiteral("batch/v1"));
    EXPECT_EQ(job.value(QStringLiteral("kind")).toString(), QStringLiteral("CronJob"));
    EXPECT_FALSE(job.value(QStringLiteral("metadata")).toObject().value(QStringLiteral("name")).toString().isEmpty());
    const QJsonObject spec = job.value(QStringLiteral("spec")).toObject();
    // Five fields with one space between them; a short form such as "@daily" would count as 1 and
    // fail.
    EXPECT_EQ(spec.value(QStringLiteral("schedule")).toString().split(u' ').size(), 5);
    // Kubernetes then skips a start while the Job of the previous one is still running.
    EXPECT_EQ(spec.value(QStringLiteral("concurrencyPolicy")).toString(), QStringLiteral("Forbid"));
    const QJsonObject jobSpec =
        spec.value(QStringLiteral("jobTemplate")).toObject().value(QStringLiteral("spec")).toObject();
    // The default of -1 tells a missing limit from a limit of 0: the manifest must state it, and 0
    // is allowed.
    EXPECT_GE(jobSpec.value(QStringLiteral("backoffLimit")).toInt(-1), 0);
    const QJsonObject pod =
        jobSpec.value(QStringLiteral("template")).toObject().value(QStringLiteral("spec")).toObject();
    EXPECT_EQ(pod.value(QStringLiteral("restartPolicy")).toString(), QStringLiteral("Never"))
        << "needed by podFailurePolicy";

    // Keyed by name, because a mount refers to its volume by name alone.
    QMap<QString, QJsonObject> volumes;
    for (const QJsonValue& volume : pod.value(QStringLiteral("volumes")).toArray())
        volumes[volume.toObject().value(QStringLiteral("name")).toString()] = volume.toObject();
    const QJsonArray containers = pod.value(QStringLiteral("containers")).toArray();
    ASSERT_EQ(containers.size(), 1);
    const QJsonObject crprint = containers.first().toObject();
    EXPECT_FALSE(crprint.value(QStringLiteral("image")).toString().isEmpty());
    // Each item of args is one argument already, so nothing is split here, unlike the cron and
    // systemd lines.
    QStringList arguments;
    for (const QJsonValue& argument : crprint.value(QStringLiteral("args")).toArray())
        arguments << argument.toString();
    expectUnattendedWithoutPassword(arguments, "kubernetes");
    // An entry that takes its content by valueFrom has no "value" and is kept with an empty text.
    // It still counts for contains(), so a password variable filled from a Secret is caught below.
    QMap<QString, QString> environment;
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
    // Becomes true at the first mount that holds the password file and stays so; one such mount is
    // enough.
    bool passwordMounted = false;
    for (const QJsonValue& mount : crprint.value(QStringLiteral("volumeMounts")).toArray()) {
        const QString name = mount.toObject().value(QStringLiteral("name")).toString();
        const QString path = mount.toObject().value(QStringLiteral("mountPath")).toString();
        EXPECT_TRUE(volumes.contains(name)) << name.toStdString();
        mounted << path;
        // The slash ends the folder's name: a mount at /run/secret must not pass for a file in
        // /run/secrets.
        passwordMounted = passwordMounted || passwordFile.startsWith(path + u'/');
    }
    EXPECT_TRUE(passwordMounted);
    // The home must itself be a mount path; a subfolder of a mount would not be found.
    EXPECT_TRUE(mounted.contains(environment.value(QStringLiteral("CRPRINT_HOME"))));
    // Iterators of a QMap yield its values, so the lambda sees the volume objects and not their
    // names.
    const auto secrets = std::count_if(volumes.begin(), volumes.end(),
                                       [](const QJsonObject& v) { return v.contains(QStringLiteral("secret")); });
    EXPECT_EQ(secrets, 1);
    EXPECT_FALSE(pod.value(QStringLiteral("initContainers")).toArray().isEmpty()) << "the Secret copied with mode 0600";
}

// The documents of a YAML file, each as JSON.
QJsonArray yamlDocuments(const QString& file) {
    // safe_load_all yields the documents one by one and json.dumps needs a list, hence list(). As
    // the function returns a value, it records failures with EXPECT; the array is then empty and
    // the callers' checks fail on it.
    QProcess toJson;
    toJson.start(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import json, sys, yaml; print(json.dumps(list(yaml.safe_load_all(open(sys.argv[1])))))"),
         kDeploy + file});
    EXPECT_TRUE(toJson.waitForFinished(30000));
    EXPECT_EQ(toJson.exitCode(), 0) << "valid YAML: " << toJson.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(toJson.readAllStandardOutput()).array();
}

// A variable without a plain "value" is kept with an empty text, so contains() tells whether it is
// declared and isEmpty() whether the manifest gives it a text. If a name is repeated, the last
// entry wins.
QMap<QString, QString> variables(const QJsonObject& container) {
    QMap<QString, QString> environment;
    for (const QJsonValue& variable : container.value(QStringLiteral("env")).toArray())
        environment[variable.toObject().value(QStringLiteral("name")).toString()] =
            variable.toObject().value(QStringLiteral("value")).toString();
    return environment;
}

// What the Containerfile makes the image: its user, program, program folder.
struct Image {
    // Each stays empty when the Containerfile has no line for it. The user is held without its
    // group.
    QString entrypoint, home, user;
};

// Goes through the Containerfile line by line. A later ENTRYPOINT or USER replaces an earlier one,
// as in the image build, while for the home the first match is kept.
Image containerImage() {
    const QStringList lines = text(QStringLiteral("container/Containerfile")).split(u'\n');
    Image image;
    for (const QString& line : lines) {
        // mid(11) cuts off "ENTRYPOINT " and the rest is read as a JSON array, so only the form
        // with brackets is understood.
        if (line.startsWith(QStringLiteral("ENTRYPOINT ")))
            image.entrypoint = QJsonDocument::fromJson(line.mid(11).toUtf8()).array().first().toString();
        // "USER 1000:1000" becomes "1000:1000" after mid(5), and section() keeps the "1000" before
        // the colon.
        if (line.startsWith(QStringLiteral("USER ")))
            image.user = line.mid(5).section(u':', 0, 0).trimmed();
        // CRPRINT_HOME must come first on its ENV line; a line that sets another variable before
        // it does not match.
        if (const QRegularExpressionMatch home =
                QRegularExpression(QStringLiteral("^ENV CRPRINT_HOME=(\\S+)")).match(line);
            home.hasMatch() && image.home.isEmpty())
            image.home = home.captured(1);
    }
    return image;
}

// The shards of an Indexed Job: as many as its completions, each retried by its index alone.
void expectShardedJob(const QJsonObject& spec, const std::string& where) {
    // Takes the spec of a Job, which has the same shape inside a CronJob's jobTemplate; `where`
    // tells in a failure which of the two it was. In Indexed mode each pod gets its own completion
    // index, and the program uses that as its shard.
    EXPECT_EQ(spec.value(QStringLiteral("completionMode")).toString(), QStringLiteral("Indexed")) << where;
    const int completions = spec.value(QStringLiteral("completions")).toInt();
    EXPECT_GT(completions, 1) << where;
    EXPECT_GE(spec.value(QStringLiteral("parallelism")).toInt(), 1) << where;
    // A missing limit reads as -1 and fails, and so does 0: each index must get at least one retry
    // of its own.
    EXPECT_GE(spec.value(QStringLiteral("backoffLimitPerIndex")).toInt(-1), 1) << where;
    // One rule is enough: its action fails the index alone and its exit codes include the number
    // 1. The text "1" in the manifest would not match.
    bool failsOnOne = false;
    for (const QJsonValue& rule :
         spec.value(QStringLiteral("podFailurePolicy")).toObject().value(QStringLiteral("rules")).toArray()) {
        const QJsonObject codes = rule.toObject().value(QStringLiteral("onExitCodes")).toObject();
        failsOnOne =
            failsOnOne || (rule.toObject().value(QStringLiteral("action")).toString() == QStringLiteral("FailIndex") &&
                           codes.value(QStringLiteral("values")).toArray().contains(1));
    }
    EXPECT_TRUE(failsOnOne) << where << ": exit code 1 is not mended by a retry";
    const QJsonObject pod = spec.value(QStringLiteral("template")).toObject().value(QStringLiteral("spec")).toObject();
    EXPECT_EQ(pod.value(QStringLiteral("restartPolicy")).toString(), QStringLiteral("Never")) << where;
    const QJsonObject security = pod.value(QStringLiteral("securityContext")).toObject();
    EXPECT_TRUE(security.value(QStringLiteral("runAsNonRoot")).toBool()) << where;
    const Image image = containerImage();
    // The manifest holds a number and the Containerfile a text, so the number is turned into text.
    // A missing runAsUser reads as 0.
    EXPECT_EQ(QString::number(security.value(QStringLiteral("runAsUser")).toInt()), image.user) << where;
    const QJsonObject crprint = pod.value(QStringLiteral("containers")).toArray().first().toObject();
    // A manifest's command replaces the image's entrypoint, so the two must name the same program.
    EXPECT_EQ(crprint.value(QStringLiteral("command")).toArray().first().toString(), image.entrypoint) << where;
    QStringList arguments;
    for (const QJsonValue& argument : crprint.value(QStringLiteral("args")).toArray())
        arguments << argument.toString();
    expectUnattendedWithoutPassword(arguments, where);
    // All pods of the Job share this one template, so a shard written here would be the same for
    // each of them.
    EXPECT_FALSE(arguments.contains(QStringLiteral("/SHARD"))) << where << ": the index is the Job's";
    const QMap<QString, QString> environment = variables(crprint);
    // The Job gives a pod its index but the program takes the count from this variable. With 4
    // completions and a count of 3, index 3 would be shard 3/3, which lies outside 0 to 2.
    EXPECT_EQ(environment.value(QStringLiteral("CRPRINT_SHARDS")), QString::number(completions))
        << where << ": the program's count of shards is the Job's";
    EXPECT_FALSE(environment.value(QStringLiteral("CRPRINT_COMPUTER")).isEmpty()) << where;
    EXPECT_FALSE(environment.value(QStringLiteral("CRPRINT_DB_PASSWORD_FILE")).isEmpty()) << where;
    EXPECT_FALSE(environment.contains(QStringLiteral("CRPRINT_DB_PASSWORD"))) << where;
    EXPECT_FALSE(environment.contains(QStringLiteral("JOB_COMPLETION_INDEX"))) << where << ": Kubernetes sets it";
}

TEST(SchedulerFiles, TheIndexedJobAndItsCronJobRunAShardAPodRetriedByItsIndex) {
    // The order in the file matters: the Job comes first, the CronJob second.
    const QJsonArray documents = yamlDocuments(QStringLiteral("kubernetes/crprint-batch-indexed-job.yaml"));
    ASSERT_EQ(documents.size(), 2);
    const QJsonObject job = documents.at(0).toObject(), cron = documents.at(1).toObject();
    EXPECT_EQ(job.value(QStringLiteral("apiVersion")).toString(), QStringLiteral("batch/v1"));
    EXPECT_EQ(job.value(QStringLiteral("kind")).toString(), QStringLiteral("Job"));
    expectShardedJob(job.value(QStringLiteral("spec")).toObject(), "Job");
    EXPECT_EQ(cron.value(QStringLiteral("kind")).toString(), QStringLiteral("CronJob"));
    const QJsonObject cronSpec = cron.value(QStringLiteral("spec")).toObject();
    EXPECT_EQ(cronSpec.value(QStringLiteral("concurrencyPolicy")).toString(), QStringLiteral("Forbid"));
    EXPECT_EQ(cronSpec.value(QStringLiteral("schedule")).toString().split(u' ').size(), 5);
    // One level deeper than for the Job, since the CronJob wraps the whole Job spec in its
    // jobTemplate.
    expectShardedJob(cronSpec.value(QStringLiteral("jobTemplate")).toObject().value(QStringLiteral("spec")).toObject(),
                     "CronJob");
}

TEST(SchedulerFiles, TheContainerfileBuildsOnDebian12AndRunsTheProgramAsItsOwnUser) {
    const QString file = text(QStringLiteral("container/Containerfile"));
    // Two stages are expected: one that builds, and a smaller one that becomes the image.
    const QStringList stages = file.split(u'\n').filter(QRegularExpression(QStringLiteral("^FROM ")));
    ASSERT_EQ(stages.size(), 2);
    // The stage must be called build, because the COPY line checked below takes the program from
    // it by that name. What stands before "debian" on the line is left open.
    EXPECT_TRUE(stages.first().contains(QRegularExpression(QStringLiteral("debian:12 AS build$"))));
    EXPECT_TRUE(stages.last().contains(QStringLiteral("debian:12-slim")));
    EXPECT_TRUE(file.contains(QStringLiteral("COPY --from=build /opt/crprint/crprint /opt/crprint/crprint")));
    // The offscreen platform, the SQL drivers the program opens and fonts for its PDFs.
    for (const char* package : {"libqt6gui6", "libqt6sql6-psql", "libqt6sql6-sqlite", "libqt6sql6-odbc",
                                "fonts-liberation", "fonts-dejavu-core"})
        EXPECT_TRUE(file.contains(QRegularExpression(QStringLiteral("\\s%1\\s").arg(QString::fromLatin1(package)))))
            << package;
    const Image image = containerImage();
    EXPECT_EQ(image.entrypoint, QStringLiteral("/opt/crprint/crprint"));
    // A number and not a name, so that it can be compared with the manifest's runAsUser.
    EXPECT_EQ(image.user, QStringLiteral("1000"));
    EXPECT_TRUE(file.contains(QStringLiteral("useradd --uid 1000")));
    // Document 0 is the Job. Its pod spec lies under spec, template, spec.
    const QJsonObject pod = yamlDocuments(QStringLiteral("kubernetes/crprint-batch-indexed-job.yaml"))
                                .at(0)
                                .toObject()
                                .value(QStringLiteral("spec"))
                                .toObject()
                                .value(QStringLiteral("template"))
                                .toObject()
                                .value(QStringLiteral("spec"))
                                .toObject();
    // The manifest mounts a volume at its home, so the image must use the same path.
    EXPECT_EQ(variables(pod.value(QStringLiteral("containers")).toArray().first().toObject())
                  .value(QStringLiteral("CRPRINT_HOME")),
              image.home);
}

TEST(SchedulerFiles, TheSlurmScriptIsAnArrayOfShardsThatRequeuesAndReadsThePasswordFromAFile) {
    const QString script = text(QStringLiteral("slurm/crprint-batch.sbatch"));
    // The line must end right after the range, so a limit on tasks at a time, as in 0-3%2, would
    // not match.
    EXPECT_TRUE(script.contains(QRegularExpression(QStringLiteral("\n#SBATCH --array=\\d+-\\d+\n"))));
    EXPECT_TRUE(script.contains(QStringLiteral("\n#SBATCH --requeue\n")));
    // The equals sign directly after PASSWORD keeps CRPRINT_DB_PASSWORD_FILE= from matching.
    EXPECT_FALSE(script.contains(QStringLiteral("CRPRINT_DB_PASSWORD=")));
    // Run with a program in the batch's place that writes down what it was given.
    QTemporaryDir folder;
    const QString program = folder.filePath(QStringLiteral("crprint"));
    {
        // The inner block closes the file before bash starts it: the content must be written out,
        // and Linux can refuse to execute a file still open for writing.
        QFile out(program);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // Writes beside itself, by the path it was started with: one argument a line into .args,
        // then the password file and the computer into .env.
        out.write(
            "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\n"
            "printf '%s\\n' \"$CRPRINT_DB_PASSWORD_FILE\" \"$CRPRINT_COMPUTER\" > \"$0.env\"\n");
        out.setPermissions(out.permissions() | QFileDevice::ExeOwner);
    }
    QProcess run;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("CRPRINT"), program);
    // The two variables Slurm sets in each task of an array. To bash the #SBATCH lines are
    // comments, so the script runs here without a cluster.
    environment.insert(QStringLiteral("SLURM_ARRAY_TASK_ID"), QStringLiteral("1"));
    environment.insert(QStringLiteral("SLURM_ARRAY_TASK_COUNT"), QStringLiteral("4"));
    run.setProcessEnvironment(environment);
    run.start(QStringLiteral("/bin/bash"), {kDeploy + QStringLiteral("slurm/crprint-batch.sbatch")});
    ASSERT_TRUE(run.waitForFinished(30000));
    EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
    QFile args(program + QStringLiteral(".args")), env(program + QStringLiteral(".env"));
    // These files exist only if the script really started the program it was given in CRPRINT.
    ASSERT_TRUE(args.open(QIODevice::ReadOnly) && env.open(QIODevice::ReadOnly));
    QStringList arguments = QString::fromUtf8(args.readAll()).split(u'\n');
    // The line break after the last argument leaves an empty text behind, which would otherwise be
    // parsed as an argument.
    arguments.removeAll(QString());
    expectUnattendedWithoutPassword(arguments, "slurm");
    EXPECT_FALSE(arguments.contains(QStringLiteral("/SHARD"))) << "the task's index is Slurm's";
    const QStringList set = QString::fromUtf8(env.readAll()).split(u'\n');
    EXPECT_EQ(set.value(0), QStringLiteral("/etc/crprint/db-password"));
    EXPECT_FALSE(set.value(1).isEmpty()) << "the computer whose settings the shards take";
}

}  // namespace
