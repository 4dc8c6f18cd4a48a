/*
 * Drives the program's start-up inside the test process: a ProgramBlock is built from an argument
 * list, start() says whether the program may run and settles the road, and dispatch() then follows
 * that road and returns the exit code. When start() fails the road is Ended, but dispatch() still
 * supplies the code. Message boxes are caught by a scripted presenter, whose recorded texts the
 * tests compare. The remaining tests cover errors thrown out of event handlers and the choice of
 * Qt's platform from the command line.
 */
#include "app/KymApplication.h"
#include "app/ProgramBlock.h"
#include "catalogue/Porocila.h"
#include "core/Data.h"
#include "platform/Errors.h"

#include "QtPrinters.h"
#include "ScriptedDialogPresenter.h"
#include "TempProgramFolder.h"
#include "TestDatabases.h"

#include <QApplication>
#include <QDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

class ProgramBlockTest : public ::testing::Test {
protected:
    TempProgramFolder folder;
    TestDatabase database{TestServer::Sqlite, QStringLiteral("fixture")};
    ScriptedDialogPresenter dialogs;

    // A complete set of login arguments aimed at the fixture's SQLite database, with the switches
    // under test added at the end. Without extras it asks for the interactive road.
    QStringList arguments(const QStringList& more = {}) const {
        return QStringList{QStringLiteral("/LOG"),  QStringLiteral("ana"),    QStringLiteral("lbuser"),
                           QStringLiteral("geslo"), QStringLiteral("/PRG"),   QStringLiteral("POROCILA"),
                           QStringLiteral("/CR"),   QStringLiteral("SQLITE"), database.serverName()} +
               more;
    }
};

TEST_F(ProgramBlockTest, TakesTheRoadTheCommandLineAsksFor) {
    using Road = ProgramBlock::Road;
    // Two rows carry rules that are easy to lose: switches respect case, so /auto stays
    // interactive, and /AUTO wins when /RPTHST is given as well.
    const struct {
        QStringList extra;
        Road road;
    } cases[] = {
        {{}, Road::Interactive},
        {{QStringLiteral("/AUTO"), QStringLiteral("/IDREPORT"), QStringLiteral("5")}, Road::Automatic},
        {{QStringLiteral("/auto"), QStringLiteral("/IDREPORT"), QStringLiteral("5")}, Road::Interactive},
        {{QStringLiteral("/AUTO")}, Road::Automatic},  // it ends at once, saying what is missing
        {{QStringLiteral("/RPTHST"), QStringLiteral("12")}, Road::StoredReport},
        {{QStringLiteral("/AUTO"), QStringLiteral("/IDREPORT"), QStringLiteral("5"), QStringLiteral("/RPTHST"),
          QStringLiteral("12")},
         Road::Automatic},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extra.join(u' ').toStdString());
        ProgramBlock program(arguments(c.extra));
        ASSERT_TRUE(program.start());
        EXPECT_EQ(program.road(), c.road);
    }
}

TEST_F(ProgramBlockTest, InteractiveRoadShowsTheCatalogueUntilItCloses) {
    folder.writeFile(QStringLiteral("CrConf.ini"), "[CRPRINT]\nLOG=1\n");
    ProgramBlock program(arguments());
    ASSERT_TRUE(program.start());
    EXPECT_EQ(D->CrystalVersion, QStringLiteral("11"));
    QString caption;
    // A timer of zero fires once dispatch() runs the event loop, so the title is read while the
    // catalogue is open. Closing the window is also what lets dispatch() return; without it the
    // test would hang.
    QTimer::singleShot(0, [&] {
        caption = program.catalogue()->windowTitle();
        program.catalogue()->close();
    });
    EXPECT_EQ(program.dispatch(), 0);
    // The title shows the version as a Roman numeral, so CrystalVersion 11 appears as XI.
    EXPECT_EQ(caption, QStringLiteral("Kym - Crystal reports XI ") + D->FileVersion);
    EXPECT_TRUE(folder.readFile(QStringLiteral("Crprint.log")).endsWith("ob5\nporcre1\n"));
}

TEST_F(ProgramBlockTest, BatchAndStoredReportRoadsEndWithoutShowingAWindow) {
    for (const QStringList& extra :
         {QStringList{QStringLiteral("/AUTO"), QStringLiteral("/IDREPORT"), QStringLiteral("5")},
          QStringList{QStringLiteral("/RPTHST"), QStringLiteral("12")}}) {
        SCOPED_TRACE(extra.join(u' ').toStdString());
        ScriptedDialogPresenter local;
        ProgramBlock program(arguments(extra));
        ASSERT_TRUE(program.start());
        QStringList shown;
        QTimer watch;
        // Looks at the top-level windows each time the event loop lets the timer fire, so a window
        // that opens and closes again during the run can be noticed, not just one left at the end.
        QObject::connect(&watch, &QTimer::timeout, [&shown] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible())
                    shown << w->objectName();
        });
        watch.start(1);
        program.dispatch();
        watch.stop();
        EXPECT_TRUE(shown.isEmpty()) << shown.join(u' ').toStdString();
        // The catalogue object exists on these roads too, so it is its visibility that is checked.
        EXPECT_FALSE(program.catalogue()->isVisible());
    }
}

TEST_F(ProgramBlockTest, AUsageFailureEndsBeforeAnyRoad) {
    ProgramBlock program({QStringLiteral("/AUTO"), QStringLiteral("/IDREPORT"), QStringLiteral("5")});
    EXPECT_FALSE(program.start());
    EXPECT_EQ(program.road(), ProgramBlock::Road::Ended);
    // The code depends on /AUTO being among the arguments: the failed starts in the next test lack
    // it and return 0.
    EXPECT_EQ(program.dispatch(), 1) << "an unattended run that cannot start has failed";
    EXPECT_EQ(program.catalogue(), nullptr);
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_TRUE(dialogs.shown[0].text.startsWith(QStringLiteral("Program je treba startati s parametri")));
    EXPECT_TRUE(folder.readFile(QStringLiteral("Log/Tolvix.log")).contains("/IDREPORT 5"))
        << "the \"Log\" folder is made";
}

TEST_F(ProgramBlockTest, WithoutAWritableLogTheProgramStillEndsWithoutADatabase) {
    // "Log" and the logs are taken by what cannot be written to as files.
    folder.writeFile(QStringLiteral("Log"), "a file, not a folder");
    // A folder bearing the log's name cannot be opened for writing as a file.
    QDir(folder.path()).mkpath(QStringLiteral("Crerror.log"));
    QDir(folder.path()).mkpath(QStringLiteral("Crprint.log"));
    folder.writeFile(QStringLiteral("CrConf.ini"), "[CRPRINT]\nLOG=1\n");
    // One start fails on missing arguments, the other on a database file that does not exist, so
    // the message must reach the user from both stages without a log.
    const struct {
        QStringList arguments;
        QString message;
    } cases[] = {
        {{QStringLiteral("/LOG"), QStringLiteral("ana")}, QStringLiteral("Program je treba startati s parametri")},
        {{QStringLiteral("/LOG"), QStringLiteral("ana"), QStringLiteral("lbuser"), QStringLiteral("geslo"),
          QStringLiteral("/PRG"), QStringLiteral("POROCILA"), QStringLiteral("/CR"), QStringLiteral("SQLITE"),
          folder.filePath(QStringLiteral("missing.db"))},
         QStringLiteral("Napaka pri odpiranju podatkovne povezave")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        ScriptedDialogPresenter local;
        ProgramBlock program(c.arguments);
        EXPECT_FALSE(program.start());
        EXPECT_EQ(program.road(), ProgramBlock::Road::Ended);
        EXPECT_EQ(program.dispatch(), 0);
        // Depending on how far the start came, the catalogue may not exist yet or may exist
        // unseen; both are accepted.
        EXPECT_TRUE(program.catalogue() == nullptr || !program.catalogue()->isVisible());
        ASSERT_FALSE(local.shown.isEmpty());
        EXPECT_TRUE(local.shown.last().text.startsWith(c.message)) << local.texts().join(u'|').toStdString();
    }
}

// An object whose event handler throws what it is given.
class Thrower : public QObject {
public:
    // Has to be set before a User event is delivered, since calling an empty std::function throws
    // an error of its own.
    std::function<void()> raise;
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User)
            raise();
        return QObject::event(e);
    }
};

TEST_F(ProgramBlockTest, ErrorsLeavingAnEventHandlerReachTheApplicationsErrorBox) {
    // The handling under test belongs to the application object, so the tests must run on
    // KymApplication and not on a plain QApplication.
    auto* app = qobject_cast<KymApplication*>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr) << "the tests of this layer run on KymApplication";
    Thrower thrower;
    // May live on the stack because sendEvent() does not take ownership. postEvent() further down
    // does, and so gets an event made with new.
    QEvent event(QEvent::User);

    thrower.raise = [] { throw EKymError(QStringLiteral("Ni pravice za izvajanje reporta.")); };
    QCoreApplication::sendEvent(&thrower, &event);
    thrower.raise = [] { throw EAbort(); };
    QCoreApplication::sendEvent(&thrower, &event);
    // One text after two exceptions: EKymError shows its message, while EAbort ends the handler
    // silently.
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("Ni pravice za izvajanje reporta.")});

    // ProgramExit carries an exit code out of a handler, and exec() returns it. The event is
    // posted from a timer so that the throw happens inside the running loop.
    thrower.raise = [] { throw ProgramExit{3}; };
    QTimer::singleShot(0, [&] { QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User)); });
    EXPECT_EQ(QCoreApplication::exec(), 3);
}

}  // namespace

namespace {

TEST(KymApplicationStart, AnUnattendedRunGoesOffscreenWhateverTheDisplay) {
    // Kept so the environment can be put back at the end. qgetenv() returns an empty value for an
    // unset variable as well as for an empty one, hence the separate flag.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM"), display = qgetenv("DISPLAY");
    const bool hadDisplay = qEnvironmentVariableIsSet("DISPLAY");
    qunsetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
    // Clears QT_QPA_PLATFORM before each call, so the value returned comes from that call and not
    // from the one before. The first entry stands for the program name that argv normally begins
    // with.
    const auto chosen = [](std::initializer_list<const char*> arguments) {
        qunsetenv("QT_QPA_PLATFORM");
        std::vector<char*> argv{const_cast<char*>("crprint")};
        for (const char* a : arguments)
            argv.push_back(const_cast<char*>(a));
        KymApplication::chooseOffscreenWhenUnattended(int(argv.size()), argv.data());
        return qgetenv("QT_QPA_PLATFORM");
    };
    EXPECT_EQ(chosen({"/AUTO", "/IDREPORT", "5"}), QByteArray("offscreen"));
    // Blanks around a switch do not keep it from being recognised.
    EXPECT_EQ(chosen({" /RPTHST ", "5"}), QByteArray("offscreen"));
    // An attended start leaves the variable unset, which reads back as an empty array, so Qt goes
    // on choosing the platform itself.
    EXPECT_EQ(chosen({"/LOG", "a"}), QByteArray());
    // An empty display, or one that is gone (a cron job's stale DISPLAY), never stops the night.
    for (const char* given : {"", ":77"}) {
        qputenv("DISPLAY", given);
        EXPECT_EQ(chosen({"/AUTO", "/IDREPORT", "5"}), QByteArray("offscreen")) << given;
    }
    qunsetenv("DISPLAY");
    qputenv("QT_QPA_PLATFORM", platform);
    if (hadDisplay)
        qputenv("DISPLAY", display);
}

}  // namespace
