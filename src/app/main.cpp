#include "KymApplication.h"
#include "ProgramBlock.h"

#include "core/StartupCommandLine.h"
#include "platform/Errors.h"
#include "platform/ProcessSetup.h"

#include <cstring>

int main(int argc, char* argv[]) {
    PrepareProcess();
    KymApplication::chooseOffscreenWhenUnattended(argc, argv);
    KymApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    // The password given the old way leaves the process's own argument
    // memory, so the process list (/proc/PID/cmdline) no longer shows it.
    for (const qsizetype password : PasswordArgumentIndexes(arguments))
        if (password + 1 < argc)
            std::memset(argv[password + 1], '*', std::strlen(argv[password + 1]));
    try {
        ProgramBlock program(arguments);
        program.start();
        return program.dispatch();
    } catch (const ProgramExit& exit) {
        return exit.code;
    }
}
