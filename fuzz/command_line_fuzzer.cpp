// libFuzzer target: the program's command line, one argument a line. It is
// read without a fault; a password file is refused or read with the
// project's own error. The password that goes to the database never shows
// in the logged command line, and a run that takes no window (the batch, a
// stored report, a transfer) is always one the program treats as unattended.
#include "core/StartupCommandLine.h"
#include "platform/Errors.h"
#include "platform/Regional.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition) {
    if (!condition)
        std::abort();
}

// A folder with a password file only its owner reads ("owner") and one anybody reads ("open").
const QTemporaryDir& passwordFolder() {
    static const QTemporaryDir folder;
    static const bool written = [] {
        for (const char* name : {"owner", "open"}) {
            QFile file(folder.filePath(QLatin1StringView(name)));
            if (!file.open(QIODevice::WriteOnly))
                std::abort();
            file.write("geslo\nnaslednja\n");
            file.close();
            const QFileDevice::Permissions owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
            file.setPermissions(qstrcmp(name, "owner") == 0 ? owner : owner | QFileDevice::ReadOther);
        }
        return true;
    }();
    check(written && folder.isValid());
    return folder;
}

// The password of a command line without one, its file taken from the fuzz folder only.
void resolvePassword(StartupValues values) {
    if (values.PasswordFile.isEmpty())
        return;
    const QString name = QFileInfo(values.PasswordFile).fileName();
    values.PasswordFile = passwordFolder().filePath(name);
    if (values.PasswordFile.isEmpty())
        return;  // a name Qt takes for a resource path (":"): no file of the folder
    try {
        const QString password = ResolveDbPassword(values);
        check(name == QStringLiteral("owner") && password == QStringLiteral("geslo"));
    } catch (const EKymError&) {
        check(name != QStringLiteral("owner"));  // refused: missing, a folder, or readable by others
    }
}

// A character of the password that no other part of the logged line has.
void passwordMasked(const QStringList& arguments, const StartupValues& values) {
    if (!values.PasswordOnCommandLine)
        return;
    const qsizetype index = PasswordArgumentIndex(arguments);
    check(index >= 0 && arguments[index] == values.DbPassword);
    const QString program = QStringLiteral("crprint");
    const QString masked = MaskedCommandLine(program, arguments);
    for (const QChar c : values.DbPassword) {
        bool elsewhere = program.contains(c) || QStringLiteral("*\" ").contains(c);
        for (qsizetype i = 0; i < arguments.size() && !elsewhere; ++i)
            elsewhere = i != index && arguments[i].contains(c);
        if (!elsewhere)
            check(!masked.contains(c));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString input = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QStringList arguments = input.split(u'\n');
    try {
        const StartupValues values = ParseStartupCommandLine(arguments);
        values.usageMet(arguments);
        values.usageText();
        passwordMasked(arguments, values);
        resolvePassword(values);

        const ProgramBlockValues block = ScanProgramBlockArguments(arguments, Regional::slovenian());
        if (block.AutoMode || !block.HistoryId.isEmpty() || !block.SqlExportFile.isEmpty() ||
            !block.SqlImportFile.isEmpty())
            check(IsUnattendedCommandLine(arguments));
        const bool datesRead = (block.AutoDateText.isEmpty() || block.AutoDate.isValid()) &&
                               (block.AutoDateToText.isEmpty() || block.AutoDateTo.isValid());
        check(block.invalidDate().isEmpty() == datesRead);
        ComputerNameOverride(arguments);
    } catch (const EKymError&) {
        // a usage error the program tells
    } catch (const ProgramExit&) {
        // the program ends with its code
    }
    return 0;
}
