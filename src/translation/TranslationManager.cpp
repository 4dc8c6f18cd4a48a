#include "TranslationManager.h"

#include "FKymPrevod.h"
#include "KymPrevod.h"

TranslatorAnswer AskTranslator(TKymPrevod& prevod, const QString& key, const QString& original) {
    TFKymPrevod window(prevod);
    TranslatorAnswer answer = window.TranslateText(key);
    // A text the window could not show (no language, no row) stays as it was.
    if (answer.text.isEmpty())
        answer.text = original;
    return answer;
}

void ShowLanguageSettings(TKymPrevod& prevod, bool* translation, bool* writeMode, QString* language,
                          QString* languageText) {
    TFKymPrevod window(prevod);
    window.ShowLanguageSettings(translation, writeMode, language, languageText);
}

void ShowTranslationList(TKymPrevod& prevod) {
    TFKymPrevod window(prevod);
    window.ShowTranslationList();
}
