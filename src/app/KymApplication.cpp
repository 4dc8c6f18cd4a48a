/*
 * Delivers Qt's events so that a ProgramExit or std::exception thrown by a handler stops at
 * notify(), which turns it into an exit code or hands it to showException(); the constructor sets
 * Qt's locale and translations.
 */
#include "KymApplication.h"

#include "core/StartupCommandLine.h"
#include "platform/Errors.h"
#include "uikit/SloDial3.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

KymApplication::KymApplication(int& argc, char** argv) : QApplication(argc, argv) {
    // Qt's own windows (the file dialog, the standard buttons, file types and
    // dates in it) speak the users' language.
    QLocale::setDefault(QLocale(QLocale::Slovenian, QLocale::Slovenia));
    auto* qt = new QTranslator(this);
    // When the translation file does not load, nothing is installed and Qt's texts stay
    // untranslated; the application still owns the translator.
    if (qt->load(QLocale(QLocale::Slovenian, QLocale::Slovenia), QStringLiteral("qt"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(qt);
}

bool KymApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const ProgramExit& exit) {
        QCoreApplication::exit(exit.code);
    } catch (const std::exception& error) {
        showException(error);
    }
    // Reached only after an exception: the event counts as not handled.
    return false;
}

void KymApplication::showException(const std::exception& error) {
    if (dynamic_cast<const EAbort*>(&error))
        return;
    if (const auto* kym = dynamic_cast<const EKymError*>(&error))
        ErrorDlg(kym->message());
    else
        ErrorDlg(QString::fromLocal8Bit(error.what()));
}

void KymApplication::chooseOffscreenWhenUnattended(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    // A QT_QPA_PLATFORM already in the environment wins over offscreen.
    if (IsUnattendedCommandLine(arguments) && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}
