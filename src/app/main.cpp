#include "KymApplication.h"
#include "ProgramBlock.h"

#include "platform/Errors.h"

int main(int argc, char* argv[]) {
    KymApplication::chooseOffscreenWithoutDisplay(argc, argv);
    KymApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    try {
        ProgramBlock program(arguments);
        program.start();
        return program.dispatch();
    } catch (const ProgramExit& exit) {
        return exit.code;
    }
}
