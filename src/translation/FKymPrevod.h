#pragma once

#include "TranslationManager.h"

#include "core/DataSet.h"

#include <QDialog>
#include <QPointer>

class DataSetModel;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTableView;
class QToolButton;
class TACComboBox;
class TKymPrevod;
class TPanel;

// The translator's window ("FKymPrevod", English, never translated): one
// text to translate, the list of a window's texts with the transfer
// commands, and the language settings.
class TFKymPrevod : public QDialog {
    Q_OBJECT
public:
    // Takes over what the component knows: database, language, the window
    // record, the program and the window last walked.
    explicit TFKymPrevod(const TKymPrevod& prevod, QWidget* parent = nullptr);
    ~TFKymPrevod() override;

    QString DatabaseName, Language, LanguageText, FormId, OrgId, ProgramName;
    QPointer<QWidget> CurrentForm;

    TranslatorAnswer TranslateText(const QString& key);
    void ShowTranslationList();
    void ShowLanguageSettings(bool* translation, bool* writeMode, QString* language, QString* languageText);
    // Appends one insert statement per row of `select` to the file.
    void GenerateSql(const QString& file, const QString& table, const QString& select);
    // A value of a row as SQL text.

    // The controls, by their names.
    QStackedWidget* PageControl = nullptr;
    QWidget *TSTranslation = nullptr, *TSLanguage = nullptr, *TSTransList = nullptr;
    TPanel *PForm = nullptr, *PControl = nullptr, *PFormList = nullptr;
    QPlainTextEdit *MOriginal = nullptr, *MTranslation = nullptr;
    QWidget* PSug = nullptr;
    QTableView *DBGrid1 = nullptr, *DBGrid2 = nullptr, *DBGrid3 = nullptr;
    TACComboBox* CBTransLanguage = nullptr;
    QCheckBox *CBTranslation = nullptr, *CBWriteMode = nullptr, *CBTransfer = nullptr;
    QLineEdit *eKoda_jezika = nullptr, *eOpis = nullptr, *EFile = nullptr;
    QPushButton *BNew = nullptr, *BInsert = nullptr, *BUpdate = nullptr;
    QPushButton *BTranslate = nullptr, *BClear = nullptr, *BUntranslated = nullptr, *BTranslated = nullptr;
    QWidget* PTransfer = nullptr;
    QComboBox *CBForm = nullptr, *CBCommand = nullptr;
    QLabel *SBLanguage = nullptr, *SB1Language = nullptr;

    // Actions of the window.
    void Save();
    void Cancel();
    void CancelAndEnd();
    void UseSuggestion();
    void OnlyCreate();
    void TranslateSelected();
    void DeleteTranslation();
    void ClearTranslations();
    void ApplyCommand();
    void CancelCommand();
    void GenerateFile();

protected:
    void reject() override;  // Esc
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    bool m_listMode = false;
    bool m_saved = false;
    bool m_cancelAndEnd = false;
    bool m_onlyCreate = false;
    QString m_original, m_translation, m_orgId;
    QString m_dataId, m_translated;  // the text's row and its state, as read
    QString m_sort;                  // " ORDER BY …" of the list
    DataSet m_list, m_suggestions, m_languages;
    DataSetModel *m_listModel, *m_suggestionModel, *m_languageModel;

    QWidget* buildTranslationPage();
    QWidget* buildLanguagePage();
    QWidget* buildListPage();
    void addActions();
    QString formName() const;
    QString languageLine() const;
    void loadSuggestions();
    void loadList();
    void sortBy(int column);
    QString selectedListValue(const QString& field) const;
    void loadLanguages();
    void fillLanguageCombo();
    void languageRowChanged();
    void newLanguage();
    void insertLanguage();
    void updateLanguage();
    void chooseFile();
    // The transfer command's key and section; false when a combo has no choice.
    bool commandTarget(QString* key, QString* section) const;
    QString cacheFile() const;
};
