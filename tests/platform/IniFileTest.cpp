/*
 * Checks that ini files are read without regard to letter case and rewritten without disturbing
 * what was not changed. Each test writes a small file into its own temporary folder, works on it
 * through IniFile and compares the values read back or the raw bytes. Writes take effect in the
 * file at once, with no separate save, and several objects may use one path. Encoding runs through
 * many of the tests: a file may be ANSI or UTF-8, and a write must leave the other lines reading
 * the same.
 */
#include "platform/Errors.h"
#include "platform/IniFile.h"
#include "platform/TextCodec.h"

#include "QtPrinters.h"
#include "TempProgramFolder.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

class IniFileTest : public ::testing::Test {
protected:
    // gtest builds a new fixture for each test, so no file is carried over from one to the next.
    TempProgramFolder folder;
    // Returns the file's path. The text is stored as ANSI unless the caller passes false, which
    // stores it as UTF-8 without a BOM.
    QString write(const QString& text, bool ansi = true) {
        return folder.writeFile(QStringLiteral("Test.ini"), ansi ? TextCodec::toAnsi(text) : text.toUtf8());
    }
};

// Comments, blank lines, the order of entries and the blanks around "=" all have to survive two
// writes.
TEST_F(IniFileTest, RoundTripsAnAnsiFileKeepingOrderAndLetterCase) {
    const QString path =
        write(QStringLiteral("; nastavitve\r\n[Splošno]\r\nZadnji=1\r\nKljuč = Vrednost č \r\n"
                             "Prvi=2\r\n\r\n[Drugo]\r\nA=b\r\n"));
    IniFile ini(path);
    // Names match without letter case for letters beyond ASCII too, such as Š and č. The blank at
    // the end of the value is trimmed in reading but stays in the file.
    EXPECT_EQ(ini.readString(QStringLiteral("SPLOŠNO"), QStringLiteral("kljuČ")), QStringLiteral("Vrednost č"));
    EXPECT_EQ(ini.readSection(QStringLiteral("splošno")),
              (QStringList{QStringLiteral("Zadnji"), QStringLiteral("Ključ"), QStringLiteral("Prvi")}));

    // A new key goes after the last entry of its section, before the blank line that separates it
    // from [Drugo].
    ini.writeString(QStringLiteral("splošno"), QStringLiteral("Nova"), QStringLiteral("žaba"));
    // An existing key keeps its place and its spelling: the line becomes "Zadnji=3", not
    // "zadnji=3".
    ini.writeString(QStringLiteral("SPLOŠNO"), QStringLiteral("zadnji"), QStringLiteral("3"));

    const QByteArray bytes = folder.readFile(QStringLiteral("Test.ini"));
    EXPECT_FALSE(TextCodec::isUtf8(bytes)) << "an ANSI file stays ANSI";
    EXPECT_EQ(TextCodec::fromAnsi(bytes),
              QStringLiteral("; nastavitve\r\n[Splošno]\r\nZadnji=3\r\nKljuč = Vrednost č \r\nPrvi=2\r\nNova=žaba\r\n"
                             "\r\n[Drugo]\r\nA=b\r\n"));
    // A new object reads the saved file, so the entries cannot come from the first one's memory.
    IniFile reread(path);
    const QList<IniFile::Entry> entries = reread.readSectionValues(QStringLiteral("Splošno"));
    ASSERT_EQ(entries.size(), 4);
    EXPECT_EQ(entries[3], (IniFile::Entry{QStringLiteral("Nova"), QStringLiteral("žaba")}));
}

// The encoding is kept, but line ends are not: the file comes in with LF and is written with CRLF.
TEST_F(IniFileTest, ReadsUtf8AndWritesItBackAsUtf8) {
    const QString path = write(QStringLiteral("[A]\nk=čas\n"), false);
    IniFile ini(path);
    EXPECT_EQ(ini.readString(QStringLiteral("a"), QStringLiteral("K")), QStringLiteral("čas"));
    ini.writeString(QStringLiteral("A"), QStringLiteral("x"), QStringLiteral("ž"));
    EXPECT_EQ(QString::fromUtf8(folder.readFile(QStringLiteral("Test.ini"))),
              QStringLiteral("[A]\r\nk=čas\r\nx=ž\r\n"));
}

// A write changes one entry; every other line must read back as it did,
// whichever way the file's bytes are told apart (ANSI, UTF-8, a BOM).
TEST_F(IniFileTest, AWriteNeverChangesHowTheRestOfTheFileReads) {
    struct Case {
        const char* what;
        QByteArray bytes;
        QString written;
    };
    // In the second case the new value cannot be stored as ANSI, so the file has to change its
    // encoding while the key with the byte E8 still reads as before.
    const QList<Case> cases = {
        // The only byte that is not UTF-8 is a no-break space the rewrite trims:
        // saved as ANSI, the file would read as UTF-8 and "KÄŤ" turn into "Kč".
        {"ANSI losing its only non-UTF-8 byte", QByteArray("[D]\r\nK\xC4\x8D=1\r\n[I]\r\nA\xA0=1\r\n"),
         QStringLiteral("0")},
        {"a character ANSI cannot hold", QByteArray("[D]\r\nK\xE8=1\r\n[I]\r\nA=1\r\n"), QStringLiteral("Ω")},
        {"UTF-8 starting with a second BOM", QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF[D]\r\nK=1\r\n[I]\r\nA=1\r\n"),
         QStringLiteral("0")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = folder.writeFile(QStringLiteral("Test.ini"), c.bytes);
        // Section D is never written to, so its entries and the list of sections are the
        // yardstick. Each step uses a new IniFile, which makes every reading come from the bytes
        // on disk.
        const QList<IniFile::Entry> before = IniFile(path).readSectionValues(QStringLiteral("D"));
        const QStringList sections = IniFile(path).readSections();
        IniFile(path).writeString(QStringLiteral("I"), QStringLiteral("A"), c.written);
        const IniFile reread(path);
        EXPECT_EQ(reread.readSectionValues(QStringLiteral("D")), before);
        EXPECT_EQ(reread.readSections(), sections);
        EXPECT_EQ(reread.readString(QStringLiteral("I"), QStringLiteral("A")), c.written);
    }
}

// Blanks go from around keys and values, then one pair of quotes, double or single; blanks inside
// the quotes stay.
TEST_F(IniFileTest, TrimsAndUnquotesValuesAsWindowsDoes) {
    IniFile ini(
        write(QStringLiteral("[S]\n  Key  =   some value  \nQ=\"  quoted \"\nR='x'\nBad\nN=12\nH=$1F\nW=abc\n")));
    EXPECT_EQ(ini.readString(QStringLiteral("S"), QStringLiteral("key")), QStringLiteral("some value"));
    EXPECT_EQ(ini.readString(QStringLiteral("S"), QStringLiteral("Q")), QStringLiteral("  quoted "));
    EXPECT_EQ(ini.readString(QStringLiteral("S"), QStringLiteral("R")), QStringLiteral("x"));
    // A line without "=" is no entry with a value, so the default is returned.
    EXPECT_EQ(ini.readString(QStringLiteral("S"), QStringLiteral("Bad"), QStringLiteral("dflt")),
              QStringLiteral("dflt"));
    EXPECT_EQ(ini.readInteger(QStringLiteral("S"), QStringLiteral("N"), 0), 12);
    // The $ prefix marks a hexadecimal number: $1F is 31.
    EXPECT_EQ(ini.readInteger(QStringLiteral("S"), QStringLiteral("H"), 0), 31);
    // Text that is no number gives the caller's default, for integers and for booleans alike.
    EXPECT_EQ(ini.readInteger(QStringLiteral("S"), QStringLiteral("W"), -1), -1);
    // 12 counts as true, as it is not zero.
    EXPECT_TRUE(ini.readBool(QStringLiteral("S"), QStringLiteral("N"), false));
    EXPECT_TRUE(ini.readBool(QStringLiteral("S"), QStringLiteral("W"), true));
}

TEST_F(IniFileTest, MissingFileGivesDefaultsAndWritingCreatesIt) {
    IniFile ini(folder.filePath(QStringLiteral("New.ini")));
    EXPECT_EQ(ini.readString(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_FALSE(ini.sectionExists(QStringLiteral("S")));
    EXPECT_TRUE(ini.readSectionValues(QStringLiteral("S")).isEmpty());
    // Checked after three kinds of reading and before the first write, which is the call that
    // creates the file.
    EXPECT_FALSE(QFile::exists(ini.path())) << "reading creates nothing";

    // A boolean is stored as 1, and the missing section is created along with the key.
    ini.writeBool(QStringLiteral("S"), QStringLiteral("On"), true);
    EXPECT_EQ(folder.readFile(QStringLiteral("New.ini")), QByteArray("[S]\r\nOn=1\r\n"));
    EXPECT_EQ(ReadIniString(ini.path(), QStringLiteral("s"), QStringLiteral("ON"), {}), QStringLiteral("1"));
}

TEST_F(IniFileTest, ErasesOneSectionAndDeletesOneKey) {
    IniFile ini(write(QStringLiteral("[REPORT]\nNOT_ALLOWED=;1;\n[VALUES]\nA=1\nB=2\n[Other]\nC=3\n")));
    // Takes the heading and both of its keys away.
    ini.eraseSection(QStringLiteral("values"));
    // Deleting the only key leaves its section in place, empty.
    ini.deleteKey(QStringLiteral("other"), QStringLiteral("c"));
    EXPECT_EQ(ini.readSections(), (QStringList{QStringLiteral("REPORT"), QStringLiteral("Other")}));
    EXPECT_TRUE(ini.readSection(QStringLiteral("Other")).isEmpty());
    // A semicolon inside a value does not start a comment.
    EXPECT_EQ(ini.readString(QStringLiteral("REPORT"), QStringLiteral("NOT_ALLOWED")), QStringLiteral(";1;"));
}

TEST_F(IniFileTest, SeesChangesMadeByAnotherWriter) {
    const QString path = write(QStringLiteral("[S]\nK=1\n"));
    IniFile reader(path);
    EXPECT_EQ(reader.readString(QStringLiteral("S"), QStringLiteral("K")), QStringLiteral("1"));
    // The reader has already read K once, so it must notice the changed file and not answer from
    // what it loaded before.
    IniFile(path).writeString(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("2"));
    EXPECT_EQ(reader.readString(QStringLiteral("S"), QStringLiteral("K")), QStringLiteral("2"));
}

TEST_F(IniFileTest, UnreadableFileIsAClearErrorAndNothingIsWritten) {
    const QString path = folder.filePath(QStringLiteral("Locked.ini"));
    // Opening a folder as a file fails for any user, whereas removing read permission would not
    // stop an administrator.
    QDir().mkpath(path);  // a folder where the file should be
    IniFile ini(path);
    try {
        // The constructor does not throw; the error comes with the first read and names the path.
        ini.readString(QStringLiteral("S"), QStringLiteral("K"));
        FAIL() << "expected EInOutError";
    } catch (const EInOutError& e) {
        EXPECT_TRUE(e.message().contains(path)) << e.message().toStdString();
    }
    EXPECT_THROW(ini.writeString(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("v")), EInOutError);
    // The failed write must not leave anything behind in the folder either.
    EXPECT_TRUE(QDir(path).isEmpty());
}

}  // namespace
