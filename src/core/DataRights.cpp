// The user's name and the reports the user may not run.

#include "Data.h"
#include "Lookups.h"
#include "SqlText.h"
#include "platform/AppPaths.h"
#include "platform/IniFile.h"
#include "uikit/SloDial3.h"

// The name is reached in two steps: the login gives the person's key, and the key gives first and
// last name. Without a key UserFullName stays as it was.
void TD::IdentifyUser() {
    const QString person =
        LookupValue(QStringLiteral("USR"), QStringLiteral("SFOSB"), QStringLiteral("USR=") + SqlString(User));
    if (person.isEmpty())
        return;
    const QString condition = QStringLiteral("SFOSB=") + person;
    const QString first = LookupValue(QStringLiteral("OSB"), QStringLiteral("IME"), condition);
    const QString last = LookupValue(QStringLiteral("OSB"), QStringLiteral("NZV"), condition);
    // Trimming drops the joining space when one of the two names is empty.
    UserFullName = QString(first + u' ' + last).trimmed();
}

// Merges the ids from the user's own rows with those of the user's groups, without duplicates;
// ReportAllowed then refuses whatever is in the list.
void TD::LoadDeniedReports() {
    if (User.isEmpty())
        return;
    DeniedReports.clear();
    const QString user = SqlString(User);
    // A null result adds nothing, and the other query still contributes its ids.
    auto addAll = [this](const std::unique_ptr<TLangQuery>& rows) {
        if (!rows)
            return;
        for (rows->First(); !rows->Eof(); rows->Next()) {
            const QString id = rows->data().field(0).asString();
            if (!DeniedReports.contains(id))
                DeniedReports << id;
        }
    };
    addAll(OpenLangQuery(QStringLiteral("IDDATA"), QStringLiteral("RGTUSRDATA"),
                         QStringLiteral("SFRGT='220' AND USR=") + user));
    addAll(OpenLangQuery(QStringLiteral("B.IDDATA"), QStringLiteral("GRPUSR A JOIN RGTGRPDATA B ON A.IDGRP=B.IDGRP"),
                         QStringLiteral("B.SFRGT='220' AND A.USR=") + user));
}

// The entry is emptied once read, so a later call finds nothing unless it has been written again.
void TD::LoadNotAllowed() {
    IniFile report(AppPaths::reportIniFile());
    NotAllowed = report.readString(QStringLiteral("REPORT"), QStringLiteral("NOT_ALLOWED"));
    report.writeString(QStringLiteral("REPORT"), QStringLiteral("NOT_ALLOWED"), QString());
}

// The ini text needs a semicolon on both sides of an id: in ";12;15;" the id 12 is found but 2 is
// not, as ";2;" does not occur there.
bool TD::ReportAllowed(const QString& id) const {
    return !NotAllowed.contains(u';' + id + u';') && !DeniedReports.contains(id);
}

bool TD::CanEditCatalogue() {
    try {
        if (LookupValue(QStringLiteral("SFRGT"), QStringLiteral("SFRGT"), QStringLiteral("SfRgt='090'")).isEmpty())
            return true;  // the right is not defined in this database
    } catch (const EKymError&) {
        return true;
    }
    const QString user = SqlString(User);
    if (!LookupValue(QStringLiteral("RGT"), QStringLiteral("IDRGT"),
                     QStringLiteral("USR=") + user + QStringLiteral(" and SfRgt='090'"))
             .isEmpty())
        return true;
    const auto groups = OpenLangQuery(QStringLiteral("IDGRP"), QStringLiteral("GRPUSR"), QStringLiteral("USR=") + user);
    if (!groups)
        return false;  // the failed query has been shown; no right without it
    // Groups 3 and 7 become IDGRP IN (3, 7). With no groups the lookup is left out, since many
    // servers refuse an empty IN ().
    QStringList list;
    for (groups->First(); !groups->Eof(); groups->Next())
        list << QString::number(groups->data().field(0).asInteger());
    if (!list.isEmpty() &&
        !LookupValue(QStringLiteral("GRPRGT"), QStringLiteral("SFRGT"),
                     QStringLiteral("SFRGT='090' and IDGRP IN (") + list.join(QStringLiteral(", ")) + u')')
             .isEmpty())
        return true;
    ErrorDlg(QStringLiteral("Ni pravice za vnos (Porocila crystal vnos)."));
    return false;
}
