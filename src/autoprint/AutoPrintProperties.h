#pragma once

#include "AutoPrintSettings.h"

#include <QDialog>
#include <QHash>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QTabWidget;

// The settings dialog of the automatic printing ("Nastavitve tiskanja " and
// the computer's name): one control a setting, on the pages "Splošne",
// "Email", "Zunanji sistem", "Sporočanje" and "Generiranje PDF"; "Shrani"
// writes them by the save rules, any other way out discards the edits. The
// SMTP password is shown only as a mask and stored encrypted.
class TFAutoPrintProperties : public QDialog {
    Q_OBJECT
public:
    TFAutoPrintProperties(TAutoPrintSettings& settings, const QString& programFolder, QWidget* parent = nullptr);

    // The control of a setting, by its name in RPT_SETTINGS.
    QLineEdit* edit(const QString& name) const { return m_edits.value(name); }
    QCheckBox* check(const QString& name) const { return m_checks.value(name); }
    QComboBox* combo(const QString& name) const { return m_combos.value(name); }
    QTabWidget* Pages = nullptr;

    static const QString kPasswordMask;

    void BShraniClick();
    void showSetting(const QString& name, const QString& value);
    void showRefreshed(const QList<QPair<QString, QString>>& entered, const QList<TAutoPrintSettings::Clash>& clashes);

private:
    QWidget* page(const QString& caption);
    void addEdit(QWidget* page, const QString& name, const QString& caption);
    void addCheck(QWidget* page, const QString& name, const QString& caption);
    void addCombo(QWidget* page, const QString& name, const QString& caption, const QStringList& items);
    struct FileChoice {
        QString title, suffix, filter;
        bool folderOnly;  // the chosen file's folder is the value
    };
    void addFileEdit(QWidget* page, const QString& name, const QString& caption, const FileChoice& choice);
    void load();
    QString passwordToStore() const;

    TAutoPrintSettings& m_settings;
    QString m_programFolder;
    QHash<QString, QLineEdit*> m_edits;
    QHash<QString, QCheckBox*> m_checks;
    QHash<QString, QString> m_captions;  // a setting's caption in the dialog
    QHash<QString, QComboBox*> m_combos;
};
