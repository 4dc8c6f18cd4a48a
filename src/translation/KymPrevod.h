#pragma once

#include "platform/IniFile.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>

#include <memory>

#include <QWidget>

// Translates the texts of its owner window at run time from the
// translation tables (prevod_forme, prevod_org, prevod_data, prevod_jeziki)
// through a local cache "LNG/<program>_<language>.lng", and in write mode
// records the texts it meets that are not yet there. Settings come from
// "KymTrans.ini"; with "TRANSLATE" off it changes nothing.
class TKymPrevod : public QObject {
    Q_OBJECT
public:
    // Sets the defaults, reads the settings and carries out pending transfer
    // commands, then translates the owner window.
    explicit TKymPrevod(QObject* owner);
    ~TKymPrevod() override;

    QString Language() const { return m_language; }
    void setLanguage(const QString& language) { m_language = language.toUpper(); }
    QString LanguageText;
    QString ProgramName;
    QString IdFormeConstant;
    QString DatabaseName = QStringLiteral("LB");
    bool Translation = false;
    bool WriteMode = false;
    bool WindowSize = false;
    bool AutoCreateTranslations = false;
    bool OnlyCreateTranslations = false;

    void InitTranslationData();
    // Walks a window (or frame) and translates what it owns; always false.
    bool FormTranslation(QObject* component);
    // The text to show for a key of the current window; records it in write mode.
    QString GetTranslation(const QString& key, const QString& original);
    // Makes the window's record current; true when it created the record.
    bool SetFormRecord(const QString& formName);
    QString GetFormId() const { return m_formId; }
    void SetFormId(const QString& id) { m_formId = id; }
    // The language settings; writes them to "Keldor.ini". False on an error.
    bool Settings();
    void OpenTranslationManagerExecute();
    bool UpdateAllLocalTranslation();
    QString ConstTranslation(const QString& key, const QString& original);
    QString GetConstant(const QString& key, const QString& original);
    void HandleConstants();
    void TranslateConstants();
    void PrepareCustomTranslation(const QString& formName, bool ignoreCache);
    void CleanCustomTranslation() { FreeIniFile(); }
    void SetIniFile();
    void FreeIniFile();
    // The transfer commands of "KymTranslation.ini".
    void DeleteTranslations(const QList<IniFile::Entry>& entries, IniFile& commands);
    void ImportTranslations(const QList<IniFile::Entry>& entries, IniFile& commands);
    bool BrisiTitlePrevodForme(const QString& formName);
    QString ServerDateFunction() const;
    // The local cache of a program's texts in a language.
    static QString cacheFilePath(const QString& programName, const QString& language);

    // The hot-key pass over the active window.
    void TranslateActiveForm();

    // What the manager window is handed.
    QString OrgId() const { return m_orgId; }
    QWidget* CurrentForm() const { return m_currentForm; }
    QString CurrentFormName() const { return m_formName; }
    bool CacheValid() const { return m_cacheValid; }
    bool AbortRequested() const { return m_abortRequested; }
    const QHash<QString, QString>& Dictionary() const { return m_dictionary; }  // upper-cased keys

Q_SIGNALS:
    void onFormPrevod(const QString& formName, bool writeMode);
    void onConsTranslation(QObject* sender);
    void onWriteConsTranslation(QObject* sender);
    void onInitTranslation(QObject* sender);

private:
    QString m_language;
    QString m_formId, m_orgId, m_formName;
    QPointer<QWidget> m_currentForm;
    std::unique_ptr<IniFile> m_cache;
    QString m_section;
    bool m_cacheValid = false;
    bool m_busy = false;
    bool m_abortRequested = false;
    bool m_imported = false;
    QHash<QString, QString> m_dictionary;

    void TranslateOwnerForm(QObject* owner);
    void TranslateComponent(QObject* component, bool writeMode);
    void LoadFormDictionary();
    void CheckCacheSection();
    bool RegisterOriginal(const QString& key, const QString& original);
    void installHotKeys(QWidget* window);
    void askTranslator(const QString& key, QString* text);

    // Helpers over the database and the cache.
    void runTranslationCommands();
    QString lookupValue(const QString& table, const QString& column, const QString& condition) const;
    QDateTime formChangeTime() const;
    QDateTime checkChangeTime();
    void openCache(bool createFolder);
    QString cachedText(const QString& key) const;
    void writeCache(const QString& key, const QString& text);
    QString programFile(const QString& name) const;
};
