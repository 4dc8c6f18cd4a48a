/*
 * Checks how the program's start arguments become settings, and how they are shown without the
 * password. ParseStartupCommandLine reads the login, driver and server switches, while
 * ScanProgramBlockArguments reads those for automatic runs and report ids. PasswordArgumentIndex
 * and MaskedCommandLine must agree with the parser on which argument is a password, since "-" or a
 * known switch in that place means none was given. Test inputs are single strings that args cuts
 * into argument lists.
 */
#include "core/StartupCommandLine.h"
#include "platform/Regional.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

namespace {

// A bar separates the arguments, so one of them can hold a space, as "moja baza.db" does. An empty
// string gives a list with one empty argument, not an empty list.
QStringList args(const char* line) { return QString::fromUtf8(line).split(u'|'); }

TEST(StartupCommandLine, ReadsTheDataModuleSwitchesInAnyLetterCase) {
    // Each row is a command line and the values expected from it. The driver may take several
    // arguments: IBM, DB2, ODBC and DRIVER are joined by spaces, and SRV after them is the server.
    // For the two DB2 spellings the server's name is also the database's; for ORACLE and SQLITE
    // the database stays empty. usageMet is false as soon as the password or the server is
    // missing, even when a password file is named.
    const struct {
        const char* line;
        const char* user;
        const char* dbUser;
        const char* password;
        const char* program;
        const char* driver;
        const char* server;
        const char* database;
        bool test;
        bool usageMet;
    } cases[] = {
        {"/LOG|ana|lb|geslo|/PRG|POROCILA|/CR|ORACLE|PROD", "ana", "lb", "geslo", "POROCILA", "ORACLE", "PROD", "",
         false, true},
        {"/log|ana|lb|geslo|/prg|P|/cr|SQLITE|demo.db|/test", "ana", "lb", "geslo", "P", "SQLITE", "demo.db", "", true,
         true},
        {"/LOG|ana|lb|geslo|/PRG|P|/CR|IBM|DB2|ODBC|DRIVER|SRV", "ana", "lb", "geslo", "P", "IBM DB2 ODBC DRIVER",
         "SRV", "SRV", false, true},
        {"/LOG|ana|lb|geslo|/PRG|P|/CR|db2|SRV", "ana", "lb", "geslo", "P", "db2", "SRV", "SRV", false, true},
        // a switch or "-" where the password stands: it comes from elsewhere (ResolveDbPassword)
        {"/LOG|ana|lb|/PRG|P|/CR|ORACLE|PROD", "ana", "lb", "", "P", "ORACLE", "PROD", "", false, false},
        {"/LOG|ana|lb|-|/PRG|P|/CR|ORACLE|PROD|/PWFILE|/etc/geslo", "ana", "lb", "", "P", "ORACLE", "PROD", "", false,
         false},
        {"/LOG|ana|lb|geslo|/PRG|P|/CR|ORACLE", "ana", "lb", "geslo", "P", "ORACLE", "", "", false, false},
        {"/AUTO|/IDREPORT|5", "", "", "", "", "", "", "", false, false},
        {"", "", "", "", "", "", "", "", false, false},
    };
    for (const auto& c : cases) {
        // The empty row stands for a start without arguments, which args cannot produce, so the
        // list is built directly.
        const QStringList arguments = *c.line ? args(c.line) : QStringList();
        const StartupValues v = ParseStartupCommandLine(arguments);
        SCOPED_TRACE(c.line);
        EXPECT_EQ(v.User, QString::fromUtf8(c.user));
        EXPECT_EQ(v.DbUser, QString::fromUtf8(c.dbUser));
        EXPECT_EQ(v.DbPassword, QString::fromUtf8(c.password));
        EXPECT_EQ(v.ProgramIdent, QString::fromUtf8(c.program));
        EXPECT_EQ(v.DriverName, QString::fromUtf8(c.driver));
        EXPECT_EQ(v.ServerName, QString::fromUtf8(c.server));
        EXPECT_EQ(v.DbName, QString::fromUtf8(c.database));
        EXPECT_EQ(v.TestIni, c.test);
        EXPECT_EQ(v.usageMet(arguments), c.usageMet);
    }
}

TEST(StartupCommandLine, UsageTextNamesDriverServerAndDatabase) {
    // Only driver and server are given; DATABASE=SRV at the end of the text comes from the DB2
    // rule that repeats the server's name.
    const StartupValues v = ParseStartupCommandLine(args("/CR|db2|SRV"));
    EXPECT_TRUE(
        v.usageText().startsWith(QStringLiteral("Program je treba startati s parametri /LOG UPORABNIK DBUSER DBPASS")));
    EXPECT_TRUE(v.usageText().endsWith(QStringLiteral("[/DJV Dejavnosti] \rDRIVER=db2\rSERVERNAME=SRV\rDATABASE=SRV")));
}

TEST(StartupCommandLine, ProgramBlockSwitches) {
    // Dates are read by these regional settings, day first: 1.2.2024 is 1 February.
    const Regional r = Regional::slovenian();
    // The rows show that /AUTO counts only in capitals and without blanks around it, while /DAN is
    // found with blanks. A date that is missing or cannot be read gives a null QDate and leaves
    // automatic mode on. A switch at the very end, with no value after it, yields an empty text.
    const struct {
        const char* line;
        bool autoMode;
        QDate date;
        const char* lines;
        const char* report;
        const char* history;
    } cases[] = {
        {"/AUTO|/IDREPORT|5|/DAN|05.03.2024|/DJV|UL", true, QDate(2024, 3, 5), "UL", "5", ""},
        {"/auto|/IDREPORT|5", false, QDate(), "", "5", ""},
        {" /AUTO |/IDREPORT|5", false, QDate(), "", "5", ""},
        {"/AUTO| /DAN |1.2.2024", true, QDate(2024, 2, 1), "", "", ""},
        {"/AUTO|/DAN|ni datum", true, QDate(), "", "", ""},
        {"/AUTO|/DAN", true, QDate(), "", "", ""},
        {"/RPTHST|77|/IDREPORT", false, QDate(), "", "", "77"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const ProgramBlockValues v = ScanProgramBlockArguments(args(c.line), r);
        EXPECT_EQ(v.AutoMode, c.autoMode);
        EXPECT_EQ(v.AutoDate, c.date);
        EXPECT_EQ(v.AutoLines, QString::fromUtf8(c.lines));
        EXPECT_EQ(v.AutoReportId, QString::fromUtf8(c.report));
        EXPECT_EQ(v.HistoryId, QString::fromUtf8(c.history));
    }
}

TEST(StartupCommandLine, ThePasswordsPlaceIsKnownWhereverItStands) {
    // The index counts from zero over the whole list: /PRG is 0, /log is 2, so the password after
    // ana and lb is 5. The result is -1 when a dash, a known switch or the end of the list stands
    // there.
    EXPECT_EQ(PasswordArgumentIndex(args("/PRG|P|/log|ana|lb|geslo|/CR|SQLITE|x.db")), 5);
    EXPECT_EQ(PasswordArgumentIndex(args("/LOG|ana|lb|-|/PRG|P")), -1);
    EXPECT_EQ(PasswordArgumentIndex(args("/LOG|ana|lb|/pwfile|/etc/geslo")), -1);
    EXPECT_EQ(PasswordArgumentIndex(args("/LOG|ana|lb")), -1);
    EXPECT_EQ(ParseStartupCommandLine(args("/LOG|ana|lb|-|/PWFILE|/etc/geslo")).PasswordFile,
              QStringLiteral("/etc/geslo"));
    // A leading slash alone does not make a switch; an unknown word such as /geslo is taken as the
    // password.
    EXPECT_TRUE(ParseStartupCommandLine(args("/LOG|ana|lb|/geslo")).PasswordOnCommandLine) << "no switch: a password";
}

TEST(StartupCommandLine, MaskedCommandLineHidesThePassword) {
    // The mask is six stars for passwords of different lengths, so it does not give the length
    // away. An argument with a space is put in quotes, and a "-" in the password's place stays as
    // it is.
    EXPECT_EQ(MaskedCommandLine(QStringLiteral("crprint"), args("/LOG|ana|lb|skrivno|/PRG|P|/CR|SQLITE|moja baza.db")),
              QStringLiteral("crprint /LOG ana lb ****** /PRG P /CR SQLITE \"moja baza.db\""));
    // Given twice, neither password shows: the one used and the one given before it.
    EXPECT_EQ(MaskedCommandLine(QStringLiteral("crprint"), args("/LOG|a|b|prvo|/LOG|c|d|drugo|/LOG|e|f|-")),
              QStringLiteral("crprint /LOG a b ****** /LOG c d ****** /LOG e f -"));
}

}  // namespace
