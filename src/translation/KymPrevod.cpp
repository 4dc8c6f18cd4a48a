/*
 * Translates the texts of a program's forms and its message constants, looking each one up by key
 * in the database and keeping found texts in a local cache file. SetFormRecord picks the database
 * record and m_section the cache section; both have to be set before GetTranslation, which works
 * on whatever they currently point to. A cache section counts as valid only while its stored
 * DT_CHANGE equals that of the database record. In write mode, missing records, originals and
 * translations are inserted along the way and the translator may be asked for a text. Without a
 * database the look-ups come back empty and the original text is used.
 */
#include "KymPrevod.h"

#include "TranslationManager.h"
#include "TranslationSql.h"

#include "core/Data.h"
#include "core/NamedCounters.h"
#include "core/SqlText.h"
#include "platform/AppPaths.h"
#include "platform/ErrorLog.h"
#include "platform/Errors.h"
#include "platform/StoredDates.h"
#include "uikit/SloDial3.h"

#include <QDir>
#include <QFileInfo>

#include <QMetaMethod>
#include <algorithm>

// ProgramName comes first because form records and the cache file are keyed by it. The settings
// have to be read before the owner's form is translated, since GetTranslation hands back the
// original whenever Translation is false.
TKymPrevod::TKymPrevod(QObject* owner) : QObject(owner) {
    if (D)
        ProgramName = D->DefaultProgramName;
    InitTranslationData();
    TranslateOwnerForm(owner);
}

TKymPrevod::~TKymPrevod() {
    Translation = false;
    WriteMode = false;
    m_dictionary.clear();
}

QString TKymPrevod::programFile(const QString& name) const { return QDir(AppPaths::programFolder()).filePath(name); }

void TKymPrevod::InitTranslationData() {
    // Cleared before the commands run, because it is tested after them.
    m_imported = false;
    const IniFile settings(programFile(QStringLiteral("KymTrans.ini")));
    const QString kym = QStringLiteral("KYM");
    setLanguage(settings.readString(kym, QStringLiteral("LANGUAGE"), QStringLiteral("SLO")));
    WriteMode = settings.readBool(kym, QStringLiteral("WRITE.TRANS"), false);
    Translation = settings.readBool(kym, QStringLiteral("TRANSLATE"), false);
    WindowSize = settings.readBool(kym, QStringLiteral("WINDOWSIZE"), false);
    AutoCreateTranslations = settings.readBool(kym, QStringLiteral("AUTOCREATE"), false);
    // Needs m_language, so it follows setLanguage. The description stays empty when the language
    // has no row or there is no database.
    LanguageText = lookupValue(QStringLiteral("prevod_jeziki"), QStringLiteral("opis"),
                               QStringLiteral("koda_jezika = ") + SqlString(m_language));

    runTranslationCommands();
    if (isSignalConnected(QMetaMethod::fromSignal(&TKymPrevod::onInitTranslation))) {
        if (m_imported)
            Q_EMIT onInitTranslation(this);
        Q_EMIT onInitTranslation(this);
    }
}

// The commands of "KymTranslation.ini" run only where each can be marked done:
// a file that cannot be written is said, and the start goes on without them.
void TKymPrevod::runTranslationCommands() {
    const QString path = programFile(QStringLiteral("KymTranslation.ini"));
    try {
        IniFile commands(path);
        const QList<IniFile::Entry> deletions = commands.readSectionValues(QStringLiteral("DELETE"));
        const QList<IniFile::Entry> imports = commands.readSectionValues(QStringLiteral("IMPORT"));
        // An entry is pending when its value is exactly "1": a line "X=1" is to be run, "X=0" is
        // not.
        const auto pending = [](const QList<IniFile::Entry>& entries) {
            return std::any_of(entries.begin(), entries.end(),
                               [](const IniFile::Entry& e) { return e.second == QStringLiteral("1"); });
        };
        // Tested before the file's write access, so a read-only file with nothing pending causes
        // no note in the log.
        if (!pending(deletions) && !pending(imports))
            return;
        if (!QFileInfo(path).isWritable()) {
            ErrorLog::note(
                QStringLiteral("Ukazi za prevode v %1 niso izvedeni: datoteke ni mogoče zapisati.").arg(path));
            return;
        }
        // Deletions go first, so that what an import brings in is not removed again by a deletion
        // of the same start.
        DeleteTranslations(deletions, commands);
        ImportTranslations(imports, commands);
    } catch (const EKymError& e) {
        ErrorLog::note(QStringLiteral("Ukazi za prevode v %1 niso izvedeni: %2").arg(path, e.message()));
    }
}

// Gives the first column of the result as text. An empty string can mean no row, an empty value, a
// failed read or no database; callers cannot tell these apart. The condition is pasted into the
// statement as it is, so its values must already be quoted, as the callers do with SqlString.
QString TKymPrevod::lookupValue(const QString& table, const QString& column, const QString& condition) const {
    if (!D)
        return {};
    try {
        const DataSet rows = D->DB.select(QStringLiteral("SELECT ") + column + QStringLiteral(" FROM ") + table +
                                          QStringLiteral(" WHERE ") + condition);
        return rows.isEmpty() ? QString() : rows.field(0).asString();
    } catch (const EKymError&) {
        return {};
    }
}

// An invalid time stands for no row, no change time, a failed read or no database alike;
// checkChangeTime treats each of them as "no time yet".
QDateTime TKymPrevod::formChangeTime() const {
    if (!D)
        return {};
    try {
        const DataSet rows = D->DB.select(QStringLiteral("SELECT DT_CHANGE FROM PREVOD_FORME WHERE ID_PREVODA = ") +
                                          TranslationSql::id(m_formId));
        return rows.isEmpty() ? QDateTime() : rows.field(0).asDateTime();
    } catch (const EKymError&) {
        return {};
    }
}

// The cache

QString TKymPrevod::cacheFilePath(const QString& programName, const QString& language) {
    // Each program and language pair has its own file: program "Abc" with language "SLO" gives
    // LNG/Abc_SLO.lng under the program folder.
    return QDir(AppPaths::programFolder())
        .filePath(QStringLiteral("LNG/") + programName + u'_' + language + QStringLiteral(".lng"));
}

// The path is built from ProgramName and m_language at this moment, and a cache that is already
// open is replaced.
void TKymPrevod::openCache(bool createFolder) {
    if (createFolder)
        QDir().mkpath(programFile(QStringLiteral("LNG")));
    m_cache = std::make_unique<IniFile>(cacheFilePath(ProgramName, m_language));
}

void TKymPrevod::SetIniFile() { openCache(false); }

void TKymPrevod::FreeIniFile() { m_cache.reset(); }

// Reads from the current m_section. With no cache open the answer is empty, the same as for a
// missing key.
QString TKymPrevod::cachedText(const QString& key) const {
    return m_cache ? m_cache->readString(m_section, key) : QString();
}

void TKymPrevod::writeCache(const QString& key, const QString& text) {
    // A text of several lines would break the file's lines: it stays in the database only.
    if (!m_cache || m_section.isEmpty() || text.contains(u'\n') || text.contains(u'\r'))
        return;
    try {
        // An unchanged text is not written again, so repeated look-ups of the same key do not
        // touch the file.
        if (m_cache->valueExists(m_section, key) && m_cache->readString(m_section, key) == text)
            return;
        m_cache->writeString(m_section, key, text);
    } catch (const EKymError&) {
        // The cache only spares the database; a write that fails costs nothing else.
    }
}

// The record's change time, set to the server's time when it has none yet;
// the cache section is valid when it was written at that time.
QDateTime TKymPrevod::checkChangeTime() {
    QDateTime changed = formChangeTime();
    if (!changed.isValid() && D) {
        try {
            D->DB.execute(QStringLiteral("update prevod_forme set dt_change=") + ServerDateFunction() +
                          QStringLiteral(" where id_prevoda=") + TranslationSql::id(m_formId));
        } catch (const EKymError& e) {
            ShowMessage(e.message());
        }
        // Read back rather than assumed, because the value was set by the server's clock and the
        // cache must later match it exactly.
        changed = formChangeTime();
    }
    const QDateTime cached = StoredDates::parse(cachedText(QStringLiteral("DT_CHANGE")));
    // The times must be equal, not merely in order: a record changed at 10:20 makes a section
    // stamped 10:15 stale, and so would a record carrying an earlier time. A missing time on
    // either side also means stale.
    m_cacheValid = changed.isValid() && cached.isValid() && changed == cached;
    return changed;
}

void TKymPrevod::CheckCacheSection() {
    const QDateTime changed = checkChangeTime();
    // m_cacheValid was decided before this stamp is written, so a section found stale stays stale
    // for the current pass: its texts come from the database and GetTranslation writes them to the
    // cache afresh.
    writeCache(QStringLiteral("DT_CHANGE"), changed.isValid() ? StoredDates::dateTimeText(changed) : QString());
}

// Records and look-ups

bool TKymPrevod::SetFormRecord(const QString& formName) {
    if (formName.isEmpty())
        return false;
    m_formName = formName;
    m_formId = lookupValue(QStringLiteral("Prevod_forme"), QStringLiteral("id_prevoda"),
                           QStringLiteral("Formname = ") + SqlString(formName) + QStringLiteral(" and ProgramName = ") +
                               SqlString(ProgramName));
    if (!m_formId.isEmpty()) {
        // The id of the constants' record is kept so that GetConstant need not look it up on each
        // call.
        if (formName.toUpper() == QStringLiteral("RESOURCESTRING"))
            IdFormeConstant = m_formId;
        return false;
    }
    // Outside write mode a form that is not in the database leaves m_formId empty.
    if (!WriteMode || !D)
        return false;
    m_formId = NextKey(QStringLiteral("Prevod_forme"), true);
    try {
        D->DB.execute(QStringLiteral("insert into prevod_forme (id_prevoda, Formname, ProgramName) values (") +
                      TranslationSql::id(m_formId) + QStringLiteral(", ") + SqlString(formName) + QStringLiteral(", ") +
                      SqlString(ProgramName) + u')');
    } catch (const EDatabaseError&) {
        // Another program in write mode wrote the form first: its row is the form's.
        m_formId = lookupValue(QStringLiteral("Prevod_forme"), QStringLiteral("id_prevoda"),
                               QStringLiteral("Formname = ") + SqlString(formName) +
                                   QStringLiteral(" and ProgramName = ") + SqlString(ProgramName));
        // Still no row means the insert failed for some other reason than a competing program, so
        // the error goes on to the caller.
        if (m_formId.isEmpty())
            throw;
        return false;
    }
    return true;
}

// Leaves the original's id in m_orgId, which GetTranslation uses right afterwards in its own
// insert. True is returned only when the row was inserted by this call.
bool TKymPrevod::RegisterOriginal(const QString& key, const QString& original) {
    try {
        m_orgId = lookupValue(QStringLiteral("Prevod_org"), QStringLiteral("id_prevod_org"),
                              QStringLiteral("id_prevoda = ") + TranslationSql::id(m_formId) +
                                  QStringLiteral(" and name = ") + SqlString(key));
        if (!m_orgId.isEmpty() || !D)
            return false;
        m_orgId = NextKey(QStringLiteral("Prevod_org"), true);
        D->DB.execute(QStringLiteral("insert into prevod_org (id_prevoda, id_prevod_org, name, orgtext) values (") +
                      TranslationSql::id(m_formId) + QStringLiteral(", ") + TranslationSql::id(m_orgId) +
                      QStringLiteral(", ") + SqlString(key) + QStringLiteral(", ") + SqlString(original) + u')');
        return true;
    } catch (const EKymError&) {
        // Another program in write mode wrote the original first: its row is the original's.
        try {
            m_orgId = lookupValue(QStringLiteral("Prevod_org"), QStringLiteral("id_prevod_org"),
                                  QStringLiteral("id_prevoda = ") + TranslationSql::id(m_formId) +
                                      QStringLiteral(" and name = ") + SqlString(key));
        } catch (const EKymError&) {}
        return false;
    }
}

// Reads the current form's texts in one query to spare a look-up for each. It goes by m_formName,
// so SetFormRecord has to come first.
void TKymPrevod::LoadFormDictionary() {
    m_dictionary.clear();
    if (!D)
        return;
    try {
        const DataSet rows = D->DB.select(
            QStringLiteral("SELECT F.PROGRAMNAME, F.FORMNAME, D.NAME, O.ORGTEXT, D.KODA_JEZIKA, D.TRANSLTEXT "
                           "FROM PREVOD_FORME F "
                           "JOIN PREVOD_ORG O ON O.ID_PREVODA = F.ID_PREVODA "
                           "LEFT OUTER JOIN PREVOD_DATA D ON D.ID_PREVOD_ORG = O.ID_PREVOD_ORG AND D.KODA_JEZIKA = ") +
            SqlString(m_language) + QStringLiteral(" WHERE F.PROGRAMNAME = ") + SqlString(ProgramName) +
            QStringLiteral(" AND UPPER(F.FORMNAME) = ") + SqlString(m_formName.toUpper()) +
            QStringLiteral(" ORDER BY F.PROGRAMNAME, F.FORMNAME, O.NAME"));
        const int name = rows.indexOf(QStringLiteral("NAME")), org = rows.indexOf(QStringLiteral("ORGTEXT")),
                  text = rows.indexOf(QStringLiteral("TRANSLTEXT"));
        for (int r = 0; r < rows.recordCount(); ++r) {
            const QVariant key = rows.value(r, name);
            // An original with no translation row in this language has a null NAME from the outer
            // join. It is left out, so GetTranslation searches further and in write mode can
            // create its row.
            if (key.isNull())
                continue;
            const QString translated = rows.value(r, text).toString();
            // Keys are stored in upper case, as GetTranslation looks them up; of two keys
            // differing only in case the later row wins. A row with an empty translation supplies
            // the original instead.
            m_dictionary.insert(key.toString().toUpper(),
                                translated.isEmpty() ? rows.value(r, org).toString() : translated);
        }
    } catch (const EKymError&) {
        // reads fail quietly: the texts are then looked up one by one
    }
}

// Tries the dictionary, then a valid cache section, then the database, and falls back to the
// original. Only when all three have nothing does write mode come into play, so a text found
// earlier neither creates rows nor asks the translator.
QString TKymPrevod::GetTranslation(const QString& key, const QString& original) {
    if (key.isEmpty() || !Translation)
        return original;
    QString found = m_dictionary.value(key.toUpper());
    if (found.isEmpty()) {
        if (m_cacheValid) {
            const QString cached = cachedText(key);
            // A blank cache entry is no answer; the search goes on in the database.
            if (!cached.trimmed().isEmpty())
                return cached;
        }
        // Only rows marked 'Y' count. A row in state 'N' was created with the original as its text
        // and still waits for a translation.
        found =
            lookupValue(QStringLiteral("Prevod_data"), QStringLiteral("TranslText"),
                        QStringLiteral("id_prevoda = ") + TranslationSql::id(m_formId) +
                            QStringLiteral(" and name = ") + SqlString(key) + QStringLiteral(" and koda_jezika = ") +
                            SqlString(m_language) + QStringLiteral(" and translated = 'Y'"));
    }
    if (!found.isEmpty()) {
        writeCache(key, found);
        return found;
    }
    QString result = original;
    if (WriteMode && !original.isEmpty() && D) {
        // Empty means that no row exists yet for this key and language, 'N' that one exists but is
        // untranslated.
        QString state = lookupValue(QStringLiteral("prevod_data"), QStringLiteral("translated"),
                                    QStringLiteral("id_prevoda = ") + TranslationSql::id(m_formId) +
                                        QStringLiteral(" and Name = ") + SqlString(key) +
                                        QStringLiteral(" and koda_jezika = ") + SqlString(m_language));
        if (state.isEmpty()) {
            // Must run before the insert below, which refers to the original through m_orgId.
            RegisterOriginal(key, original);
            const QString id = NextKey(QStringLiteral("Prevod_data"), true);
            try {
                D->DB.execute(
                    QStringLiteral("insert into prevod_data (id_prevoda, id_prevod_org, id_prevod_data, name, "
                                   "TranslText, Translated, koda_jezika) "
                                   "values (") +
                    TranslationSql::id(m_formId) + QStringLiteral(", ") + TranslationSql::id(m_orgId) +
                    QStringLiteral(", ") + TranslationSql::id(id) + QStringLiteral(", ") + SqlString(key) +
                    QStringLiteral(", ") + SqlString(original) + QStringLiteral(", 'N', ") + SqlString(m_language) +
                    u')');
                state = QStringLiteral("N");
            } catch (const EDatabaseError&) {
                // Another program in write mode wrote it first: as that row says.
                state = lookupValue(QStringLiteral("prevod_data"), QStringLiteral("translated"),
                                    QStringLiteral("id_prevoda = ") + TranslationSql::id(m_formId) +
                                        QStringLiteral(" and Name = ") + SqlString(key) +
                                        QStringLiteral(" and koda_jezika = ") + SqlString(m_language));
            }
        }
        // Rows just created and rows left at 'N' from earlier are treated alike. With
        // OnlyCreateTranslations set the rows are still inserted, but nobody is asked.
        if (!OnlyCreateTranslations && state == QStringLiteral("N"))
            askTranslator(key, &result);
    }
    // An untranslated original is cached too, so a valid section can answer for it next time
    // without the database.
    if (!result.isEmpty())
        writeCache(key, result);
    return result;
}

void TKymPrevod::askTranslator(const QString& key, QString* text) {
    // The answer's text replaces the original in every case. Both flags outlast this call: the
    // abort request is acted on by the callers, and OnlyCreateTranslations silences later
    // questions.
    const TranslatorAnswer answer = AskTranslator(*this, key, *text);
    *text = answer.text;
    if (answer.cancelAndEnd)
        m_abortRequested = true;
    if (answer.onlyCreate)
        OnlyCreateTranslations = true;
}

// Refreshes the current cache section: GetTranslation is called for each original of the form only
// for its side effect of writing the cache, and its result is dropped.
bool TKymPrevod::UpdateAllLocalTranslation() {
    const bool writeMode = WriteMode;
    const bool cacheValid = m_cacheValid;
    try {
        const DataSet rows = D ? D->DB.select(QStringLiteral("SELECT * FROM %1 WHERE %2 = ")
                                                  .arg(QStringLiteral("PREVOD_ORG"), QStringLiteral("ID_PREVODA")) +
                                              TranslationSql::id(m_formId))
                               : DataSet();
        // With write mode off, the pass neither inserts rows nor opens the translator's window for
        // each missing text. The old value is put back on both ways out.
        WriteMode = false;
        const int name = rows.indexOf(QStringLiteral("NAME")), org = rows.indexOf(QStringLiteral("ORGTEXT"));
        for (int r = 0; r < rows.recordCount(); ++r) {
            if (m_abortRequested) {
                m_abortRequested = false;
                break;
            }
            GetTranslation(rows.value(r, name).toString(), rows.value(r, org).toString());
        }
    } catch (const EKymError& e) {
        WriteMode = writeMode;
        m_cacheValid = cacheValid;
        ShowMessage(e.message());
        return false;
    }
    WriteMode = writeMode;
    m_cacheValid = cacheValid;
    return true;
}

// Message constants

QString TKymPrevod::ConstTranslation(const QString& key, const QString& original) {
    SetFormRecord(QStringLiteral("ResourceString"));
    const QString text = GetTranslation(key, original);
    // Once the translator has asked to end, the abort is raised here instead of returning a text,
    // so that the running pass unwinds.
    if (m_abortRequested)
        throw EAbort();
    return text;
}

// May be called in the middle of a form's translation, so it switches to the constants' record and
// section and puts the form's id, section and cache validity back on return and on error. The
// cache is closed only if this call opened it.
QString TKymPrevod::GetConstant(const QString& key, const QString& original) {
    if (!Translation)
        return original;
    const bool opened = !m_cache;
    if (opened)
        openCache(true);
    const QString formId = m_formId, section = m_section;
    const bool cacheValid = m_cacheValid;
    const auto restore = [&] {
        m_formId = formId;
        m_section = section;
        m_cacheValid = cacheValid;
        if (opened)
            FreeIniFile();
    };
    try {
        if (IdFormeConstant.isEmpty())
            SetFormRecord(QStringLiteral("ResourceString"));
        m_formId = IdFormeConstant;
        m_section = QStringLiteral("ResourceString");
        if (m_formId.isEmpty())
            throw EKymError(QStringLiteral("Error, form is not selected (Resourcestring form not loaded)."));
        const QDateTime changed = checkChangeTime();
        // A stale section is refreshed as a whole and stamped only after that succeeded. The stamp
        // is the time read before the refresh, so a change made meanwhile leaves the section stale
        // at the next check.
        if (!m_cacheValid && UpdateAllLocalTranslation()) {
            writeCache(QStringLiteral("DT_CHANGE"), StoredDates::dateTimeText(changed));
            m_cacheValid = true;
        }
        const QString text = GetTranslation(key, original);
        // A blank text is treated as an error, so a caller never receives an empty message.
        if (text.trimmed().isEmpty())
            throw EKymError(QStringLiteral("Error translating ") + key + QStringLiteral(", translation not found."));
        restore();
        return text;
    } catch (...) {
        restore();
        throw;
    }
}

void TKymPrevod::HandleConstants() {
    if (!Translation)
        return;
    openCache(true);
    m_cacheValid = false;
    const bool writeMode = WriteMode;
    try {
        // Runs before write mode is switched off, so that a missing record for the constants can
        // still be created.
        SetFormRecord(QStringLiteral("ResourceString"));
        m_section = QStringLiteral("ResourceString");
        if (!m_formId.isEmpty())
            CheckCacheSection();
        // The handlers of the signal only read: unknown constants keep their original text, and no
        // rows are added for them.
        WriteMode = false;
        Q_EMIT onConsTranslation(this);
    } catch (...) {
        WriteMode = writeMode;
        FreeIniFile();
        throw;
    }
    WriteMode = writeMode;
    FreeIniFile();
}

void TKymPrevod::TranslateConstants() {
    m_cacheValid = false;
    // Makes PrepareCustomTranslation return at once while the handlers run, so that it cannot
    // switch the current record and section under them.
    m_busy = true;
    openCache(true);
    try {
        Q_EMIT onWriteConsTranslation(this);
    } catch (const EKymError& e) {
        ShowMessage(QStringLiteral("Error translating constant application.\n\n") + e.message());
    }
    m_busy = false;
    FreeIniFile();
}

// Sets the record and the cache section for the GetTranslation calls that follow. The cache is
// left open for them; FreeIniFile closes it.
void TKymPrevod::PrepareCustomTranslation(const QString& formName, bool ignoreCache) {
    if (!Translation || m_busy)
        return;
    if (!m_cache)
        openCache(true);
    m_cacheValid = false;
    SetFormRecord(formName);
    m_section = formName;
    if (!m_formId.isEmpty())
        CheckCacheSection();
    // CheckCacheSection may just have found the section valid, so this has to come after it. Texts
    // are then read past the cache but still written to it.
    if (ignoreCache)
        m_cacheValid = false;
}

// Removes the translations of the form's 'Title' in all languages; the original in prevod_org
// stays. The result is true even without a database.
bool TKymPrevod::BrisiTitlePrevodForme(const QString& formName) {
    if (D) {
        try {
            D->DB.execute(QStringLiteral("delete from prevod_data where name = 'Title' and id_prevoda in "
                                         "(select id_prevoda from prevod_forme where formname = ") +
                          SqlString(formName) + QStringLiteral(" and programname = ") + SqlString(ProgramName) + u')');
        } catch (const EKymError&) {
            // as every delete of the component: reported as done
        }
    }
    return true;
}

// Returns an SQL expression, not a time: it is pasted unquoted into the update so that the
// server's clock sets the value.
QString TKymPrevod::ServerDateFunction() const { return D ? D->dialect().serverTime() : QStringLiteral("SYSDATE"); }

bool TKymPrevod::Settings() {
    try {
        // The dialog works on copies, so an error thrown from it leaves the current settings as
        // they were.
        bool translation = Translation, writeMode = WriteMode;
        QString language = m_language, text = LanguageText;
        ShowLanguageSettings(*this, &translation, &writeMode, &language, &text);
        Translation = translation;
        WriteMode = writeMode;
        setLanguage(language);
        LanguageText = text;
        IniFile keldor(programFile(QStringLiteral("Keldor.ini")));
        keldor.writeString(QStringLiteral("KYM"), QStringLiteral("LANGUAGE"), m_language);
        keldor.writeBool(QStringLiteral("KYM"), QStringLiteral("WRITE.TRANS"), WriteMode);
        keldor.writeBool(QStringLiteral("KYM"), QStringLiteral("TRANSLATE"), Translation);
        return true;
    } catch (const EKymError&) {
        return false;
    }
}

void TKymPrevod::OpenTranslationManagerExecute() {
    // The owner's object name serves as the form name. Without an owner the name is empty and the
    // form selected before stays current.
    SetFormRecord(parent() ? parent()->objectName() : QString());
    ShowTranslationList(*this);
}
