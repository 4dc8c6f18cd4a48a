#pragma once

#include "core/DataSet.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

class Database;

// The settings of the automatic printing of one workstation: the rows of
// RPT_SETTINGS of its computer name, looked up by name in any letter case,
// and the save rules of the settings dialog.
class TAutoPrintSettings {
public:
    explicit TAutoPrintSettings(Database& db);

    // (Re)reads the rows of this computer.
    void OpenSettings(const QString& computer);
    bool IsOpen() const { return m_rows.has_value(); }
    const QString& Computer() const { return m_computer; }
    // False when the settings are not open.
    bool SettingExists(const QString& name) const;
    // The stored value; empty when there is no row.
    QString GetSetting(const QString& name) const;
    // The SMTP password in the clear (a value kept in the clear by an older
    // installation as it is): only the mail sender asks for it.
    QString MailPassword(const QString& programFolder) const;

    // Every setting, in the order in which the dialog writes them.
    static const QStringList& Names();
    static const QString kPassword;  // "email_password"

    // A setting both this clerk and another changed since it was read.
    struct Clash {
        QString name;
        QString mine;
        std::optional<QString> stored;  // none: the other clerk removed it
    };

    // Writes the values given by name (the dialog's texts), in the order of
    // Names(), in one transaction: a row is updated with a value that is not
    // blank (untrimmed), deleted for a blank one, and inserted when missing and
    // not blank; only what changed since the rows were read, and only where it
    // is still as read, unless `overwrite`. Then reads the rows again. When
    // another clerk changed one of them meanwhile nothing is written, and the
    // clashes are returned.
    QList<Clash> Save(const QList<QPair<QString, QString>>& values, bool overwrite = false);

private:
    std::optional<int> rowOf(const QString& name) const;

    Database& m_db;
    QString m_computer;
    std::optional<DataSet> m_rows;
};
