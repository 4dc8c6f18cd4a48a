/*
 * Holds one computer's settings as a snapshot of its rows and writes changes back under optimistic
 * locking. OpenSettings() takes the snapshot, lookups answer from it without touching the
 * database, and Save() uses it twice: to see what the caller changed and to detect that a row has
 * changed since. After a successful save the snapshot is taken again; after a clash it is left
 * alone, so that a second, overwriting save can still tell what changed.
 */
#include "AutoPrintSettings.h"

#include "SettingSecret.h"

#include "core/Database.h"
#include "platform/Errors.h"

namespace {

const QString kSelect = QStringLiteral("select * from RPT_SETTINGS WHERE COMPUTER = :COMPUTER");
const QString kInsert =
    QStringLiteral("insert into RPT_SETTINGS (COMPUTER, NAME, VALUE) values (:COMPUTER, :NAME, :VALUE)");
const QString kUpdate =
    QStringLiteral("UPDATE RPT_SETTINGS SET VALUE = :VALUE WHERE COMPUTER = :COMPUTER AND NAME = :NAME");
const QString kDelete = QStringLiteral("DELETE FROM RPT_SETTINGS WHERE COMPUTER = :COMPUTER AND NAME = :NAME");

}  // namespace

const QString TAutoPrintSettings::kPassword = QStringLiteral("email_password");

TAutoPrintSettings::TAutoPrintSettings(Database& db) : m_db(db) {}

// Save() goes through this list and not through the caller's, so a value given under a name that
// is not here is ignored.
const QStringList& TAutoPrintSettings::Names() {
    static const QStringList names = {
        QStringLiteral("Printer"),
        QStringLiteral("PDFFile"),
        QStringLiteral("PDFPath"),
        QStringLiteral("smtp"),
        QStringLiteral("title"),
        QStringLiteral("email"),
        QStringLiteral("copyemail"),
        QStringLiteral("avtorizacija"),
        QStringLiteral("crystalexport"),
        QStringLiteral("email_username"),
        kPassword,
        QStringLiteral("zunanjetiskanje"),
        QStringLiteral("kopija"),
        QStringLiteral("porocilo_sendemail"),
        QStringLiteral("porocilo_email"),
        QStringLiteral("vrstatiskanja"),
        QStringLiteral("datotekatiskanja"),
        QStringLiteral("timeout"),
        QStringLiteral("JavaGen"),
        QStringLiteral("JavaWSDL"),
        QStringLiteral("JavaTimeout"),
    };
    return names;
}

void TAutoPrintSettings::OpenSettings(const QString& computer) {
    // Dropped before the query, so that if it throws the settings count as not open instead of
    // showing another computer's rows under the new name.
    m_rows.reset();
    m_computer = computer;
    m_rows = m_db.select(kSelect, {{QStringLiteral("COMPUTER"), computer}});
}

// The row number in the snapshot, or nothing when there is no such row or the settings are not
// open; the first match wins.
std::optional<int> TAutoPrintSettings::rowOf(const QString& name) const {
    if (!m_rows)
        return std::nullopt;
    const QString wanted = name.toUpper();
    for (int r = 0; r < m_rows->recordCount(); ++r)
        if (m_rows->textAt(r, QStringLiteral("NAME")).toUpper() == wanted)
            return r;
    return std::nullopt;
}

bool TAutoPrintSettings::SettingExists(const QString& name) const { return rowOf(name).has_value(); }

// Empty for a missing row as well as for a stored empty value; SettingExists() tells the two
// apart.
QString TAutoPrintSettings::GetSetting(const QString& name) const {
    const std::optional<int> row = rowOf(name);
    return row ? m_rows->textAt(*row, QStringLiteral("VALUE")) : QString();
}

QString TAutoPrintSettings::MailPassword(const QString& programFolder) const {
    return SettingSecret::open(GetSetting(kPassword), programFolder);
}

// In one transaction, and only what the clerk changed, where it is still as
// the dialog read it: another clerk's saved setting is never undone in
// silence (a terminal server's computer is shared by many clerks).
QList<TAutoPrintSettings::Clash> TAutoPrintSettings::Save(const QList<QPair<QString, QString>>& values,
                                                          bool overwrite) {
    QList<Clash> clashes;
    m_db.startTransaction();
    try {
        for (const QString& name : Names()) {
            const auto given =
                std::find_if(values.begin(), values.end(), [&name](const auto& v) { return v.first == name; });
            if (given == values.end())
                continue;
            const QString& value = given->second;
            const QString read = GetSetting(name);
            // Two blank values count as equal even if their spaces differ, so spaces typed into an
            // unset field cause no write. It also means that a setting without a row gets past
            // here only with a value that is not blank.
            if (value == read || (value.trimmed().isEmpty() && read.trimmed().isEmpty()))
                continue;  // not changed here: whatever another clerk saved stays
            const bool blank = value.trimmed().isEmpty();
            const std::optional<int> row = rowOf(name);
            // The row keeps the name as it was stored (any letter case).
            const QString stored = row ? m_rows->textAt(*row, QStringLiteral("NAME")) : name;
            // The SQL compares NAME as it is, while the lookup ignores case: a row stored as
            // "SMTP" is found for "smtp" but has to be addressed as "SMTP".
            const SqlParams key{{QStringLiteral("COMPUTER"), m_computer}, {QStringLiteral("NAME"), stored}};
            // The comparison is part of the statement itself, so check and write cannot be
            // separated by another clerk's save; a row count other than 1 tells that the row was
            // no longer as read.
            const QString asRead = overwrite ? QString() : QStringLiteral(" AND VALUE = :READ");
            const SqlParams readValue = overwrite ? SqlParams{} : SqlParams{{QStringLiteral("READ"), read}};
            const auto nowStored = [&]() -> std::optional<QString> {
                const DataSet now = m_db.select(
                    QStringLiteral("SELECT VALUE FROM RPT_SETTINGS WHERE COMPUTER = :COMPUTER AND NAME = :NAME"), key);
                if (now.isEmpty())
                    return std::nullopt;
                return now.textAt(0, QStringLiteral("VALUE"));
            };
            // What another clerk saved meanwhile is no clash when it is what this clerk saves too.
            bool clash = false;
            // Read "10", entering "20": if another clerk has stored "15", no row matches and 15
            // against 20 is a clash; if he has stored "20", it is none. A row he removed is a
            // clash too, but is inserted again when overwriting.
            if (row && !blank &&
                m_db.execute(kUpdate + asRead, SqlParams{{QStringLiteral("VALUE"), value}} + key + readValue) != 1) {
                if (overwrite)
                    m_db.execute(kInsert, key + SqlParams{{QStringLiteral("VALUE"), value}});  // removed meanwhile
                else
                    clash = nowStored() != value;
            } else if (row && blank) {
                // A row that is already gone is no clash, since removing it was the aim.
                clash = m_db.execute(kDelete + asRead, key + readValue) != 1 && nowStored().has_value();
            } else if (!row) {
                const std::optional<QString> now = nowStored();
                if (!now)
                    m_db.execute(kInsert, key + SqlParams{{QStringLiteral("VALUE"), value}});
                else if (overwrite)
                    m_db.execute(kUpdate, SqlParams{{QStringLiteral("VALUE"), value}} + key);
                else
                    clash = *now != value;  // saved by another clerk since the dialog read
            }
            // The loop goes on after a clash, so the caller gets all of them at once; what was
            // written before or after it is undone by the rollback below.
            if (clash)
                clashes.append({name, value, nowStored()});
        }
        if (clashes.isEmpty())
            m_db.commit();
        else
            m_db.rollback();
    } catch (...) {
        // A failing rollback must not replace the error that led here; the bare throw below passes
        // on the first one.
        try {
            m_db.rollback();
        } catch (const EKymError&) {}
        throw;
    }
    // Later saves must compare with what is now stored, not with the values from before this one.
    if (clashes.isEmpty())
        OpenSettings(m_computer);
    return clashes;
}
