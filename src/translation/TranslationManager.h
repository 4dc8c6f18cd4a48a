#pragma once

#include <QString>

class TKymPrevod;

// What the translation component asks of the translator; the translation
// manager window (TFKymPrevod) answers, made for each question.

struct TranslatorAnswer {
    QString text;               // to show: the saved translation or the original
    bool cancelAndEnd = false;  // stop the walk
    bool onlyCreate = false;    // record the rest of the pass without asking
};

// Asks the translator for the translation of one text of the current window.
TranslatorAnswer AskTranslator(TKymPrevod& prevod, const QString& key, const QString& original);
// The language page: the switches, the language and its description.
void ShowLanguageSettings(TKymPrevod& prevod, bool* translation, bool* writeMode, QString* language,
                          QString* languageText);
// The list of the current record's texts, modal.
void ShowTranslationList(TKymPrevod& prevod);
