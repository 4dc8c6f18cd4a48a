// Opens the translator's window on a database, for looking at it:
//   translation_manager --database demo.db [--language ENG] [--form FPorocila]
//                       [--key LblNaslov] [--text "Naslov poročila"] [--list]
// The text is recorded under the window and key when it is new, then the
// translation page asks for it (or, with --list, the window's list opens).

#include "core/Data.h"
#include "translation/KymPrevod.h"
#include "translation/TranslationManager.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTemporaryDir>

#include <cstdio>

// Sends one text through a TKymPrevod built for a single database, window name and language. The
// command line supplies all three along with the key and text, and everything but the database has
// a default. The plain run prints the translation it gets back, while the list run drops that
// result and opens the list instead. The exit status is 2 without a database, 1 when a
// std::exception is caught and 0 otherwise.
int main(int argc, char** argv) {
    QTemporaryDir home;
    // A value set by the caller wins. Otherwise the variable points to a temporary directory that
    // is deleted with its contents when main returns.
    if (qEnvironmentVariableIsEmpty("CRPRINT_HOME"))
        qputenv("CRPRINT_HOME", home.path().toUtf8());
    QApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption database(QStringLiteral("database"), QStringLiteral("SQLite database."),
                                      QStringLiteral("file"));
    const QCommandLineOption language(QStringLiteral("language"), QStringLiteral("Language code."),
                                      QStringLiteral("code"), QStringLiteral("ENG"));
    const QCommandLineOption form(QStringLiteral("form"), QStringLiteral("Window name."), QStringLiteral("name"),
                                  QStringLiteral("FPorocila"));
    const QCommandLineOption key(QStringLiteral("key"), QStringLiteral("Text key."), QStringLiteral("key"),
                                 QStringLiteral("LblNaslov"));
    const QCommandLineOption text(QStringLiteral("text"), QStringLiteral("Original text."), QStringLiteral("text"),
                                  QStringLiteral("Izbira poročila in parametrov izpisa"));
    const QCommandLineOption list(QStringLiteral("list"), QStringLiteral("Open the list of the window's texts."));
    parser.addOptions({database, language, form, key, text, list});
    parser.addHelpOption();
    // Ends the program itself on --help or an unknown option, so the code below sees only parsed
    // options.
    parser.process(app);
    if (!parser.isSet(database)) {
        std::fprintf(stderr, "--database is needed\n");
        return 2;
    }
    try {
        TD data({QStringLiteral("/LOG"), QStringLiteral("demo"), QStringLiteral("demo"), QStringLiteral("demo"),
                 QStringLiteral("/PRG"), QStringLiteral("POROCILA"), QStringLiteral("/CR"), QStringLiteral("SQLITE"),
                 parser.value(database)});
        // Never shown; it only lends its name and address to prevod. Declared first, it is
        // destroyed after prevod.
        QWidget owner;
        owner.setObjectName(parser.value(form));
        TKymPrevod prevod(&owner);
        prevod.setLanguage(parser.value(language));
        prevod.Translation = true;
        prevod.WriteMode = true;
        prevod.PrepareCustomTranslation(parser.value(form), true);
        if (parser.isSet(list)) {
            // Has to be set before GetTranslation, so that the text is recorded before the list
            // opens.
            prevod.OnlyCreateTranslations = true;
            prevod.GetTranslation(parser.value(key), parser.value(text));
            ShowTranslationList(prevod);
        } else {
            std::printf("%s\n", qPrintable(prevod.GetTranslation(parser.value(key), parser.value(text))));
        }
        prevod.CleanCustomTranslation();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
