#include "TranslationManager.h"

#include "KymPrevod.h"

TranslatorAnswer AskTranslator(TKymPrevod&, const QString&, const QString& original) {
    TranslatorAnswer answer;
    answer.text = original;
    answer.onlyCreate = true;
    return answer;
}

void ShowLanguageSettings(TKymPrevod&, bool*, bool*, QString*, QString*) {}

void ShowTranslationList(TKymPrevod&) {}
