// The user's name and the reports the user may not run.

#include "Data.h"
#include "LogRoutines.h"
#include "Lookups.h"
#include "SqlText.h"
#include "platform/AppPaths.h"
#include "platform/IniFile.h"
#include "uikit/SloDial3.h"

namespace {

// In DeniedReports when a list of denied reports could not be read: every report is denied.
const QString everyReport = QStringLiteral("*");

// Right '090' to edit the catalogue; throws when a look-up fails.
bool hasEditRight(const QString& user) {
    // A database without this right holds nobody back: the answer is true before the user is
    // looked at.
    if (LookupValue(QStringLiteral("SFRGT"), QStringLiteral("SFRGT"), QStringLiteral("SfRgt='090'")).isEmpty())
        return true;  // the right is not defined in this database
    // `user` goes into the condition as it stands, so callers pass it through SqlString first.
    if (!LookupValue(QStringLiteral("RGT"), QStringLiteral("IDRGT"),
                     QStringLiteral("USR=") + user + QStringLiteral(" and SfRgt='090'"))
             .isEmpty())
        return true;
    // Groups are asked only when the user has no right of their own.
    const auto groups = OpenQuery(QStringLiteral("GRPUSR"), QStringLiteral("IDGRP"), QStringLiteral("USR=") + user);
    QStringList list;
    for (groups->First(); !groups->Eof(); groups->Next())
        list << QString::number(groups->data().field(0).asInteger());
    // The list is tested first because without groups the condition would end in "IN ()", which
    // PostgreSQL refuses. Groups 3 and 7 give "IDGRP IN (3, 7)", so the right in one of them is
    // enough.
    return !list.isEmpty() &&
           !LookupValue(QStringLiteral("GRPRGT"), QStringLiteral("SFRGT"),
                        QStringLiteral("SFRGT='090' and IDGRP IN (") + list.join(QStringLiteral(", ")) + u')')
                .isEmpty();
}

}  // namespace

// UserFullName stays as it was when no person is found for the user.
void TD::IdentifyUser() {
    const QString person =
        LookupValue(QStringLiteral("USR"), QStringLiteral("SFOSB"), QStringLiteral("USR=") + SqlString(User));
    if (person.isEmpty())
        return;
    const QString condition = QStringLiteral("SFOSB=") + person;
    const QString first = LookupValue(QStringLiteral("OSB"), QStringLiteral("IME"), condition);
    const QString last = LookupValue(QStringLiteral("OSB"), QStringLiteral("NZV"), condition);
    // Trimming drops the joining blank when one name is empty: "" and "Novak" give "Novak", not "
    // Novak".
    UserFullName = QString(first + u' ' + last).trimmed();
}

// Joins the user's own denials with those of the user's groups. An empty User leaves the list
// loaded before untouched.
void TD::LoadDeniedReports() {
    if (User.isEmpty())
        return;
    DeniedReports.clear();
    const QString user = SqlString(User);
    // A report denied both directly and through a group is kept once.
    auto addAll = [this](const std::unique_ptr<TLangQuery>& rows) {
        for (rows->First(); !rows->Eof(); rows->Next()) {
            const QString id = rows->data().field(0).asString();
            if (!DeniedReports.contains(id))
                DeniedReports << id;
        }
    };
    try {
        addAll(OpenQuery(QStringLiteral("RGTUSRDATA"), QStringLiteral("IDDATA"),
                         QStringLiteral("SFRGT='220' AND USR=") + user));
        addAll(OpenQuery(QStringLiteral("GRPUSR A JOIN RGTGRPDATA B ON A.IDGRP=B.IDGRP"), QStringLiteral("B.IDDATA"),
                         QStringLiteral("B.SFRGT='220' AND A.USR=") + user));
    } catch (const EKymError& error) {
        // Ids read before the failure stay in the list, but a half-read list could let a denied
        // report through, so this mark makes ReportAllowed refuse them all.
        DeniedReports << everyReport;
        LogErrorWithText(QStringLiteral("Prepovedanih poročil ni mogoče prebrati, zato nobeno poročilo ni dovoljeno."),
                         error);
    }
}

// Takes the list out of the ini file: the key is emptied once read, so another call finds an empty
// text unless the key was written again.
void TD::LoadNotAllowed() {
    IniFile report(AppPaths::reportIniFile());
    NotAllowed = report.readString(QStringLiteral("REPORT"), QStringLiteral("NOT_ALLOWED"));
    report.writeString(QStringLiteral("REPORT"), QStringLiteral("NOT_ALLOWED"), QString());
}

// NotAllowed is one text with a semicolon on both sides of each id: ";12;15;" denies 15 but not 5.
bool TD::ReportAllowed(const QString& id) const {
    return !NotAllowed.contains(u';' + id + u';') && !DeniedReports.contains(id) &&
           !DeniedReports.contains(everyReport);
}

// Asks without any message; a failed look-up counts as no right.
bool TD::MayEditCatalogue() {
    try {
        return hasEditRight(SqlString(User));
    } catch (const EKymError&) {
        return false;
    }
}

bool TD::CanEditCatalogue() {
    try {
        if (hasEditRight(SqlString(User)))
            return true;
    } catch (const EKymError& error) {
        LogErrorWithText(QStringLiteral("Pravic za vnos ni mogoče prebrati, zato vnos ni dovoljen."), error);
        return false;
    }
    // Reached only when the look-ups worked and found no right; a failed one has returned above
    // with its own message.
    ErrorDlg(QStringLiteral("Ni pravice za vnos (Porocila crystal vnos)."));
    return false;
}
