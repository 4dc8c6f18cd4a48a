// The user's name and the reports the user may not run.

#include "Data.h"
#include "Lookups.h"
#include "SqlText.h"
#include "platform/AppPaths.h"
#include "platform/IniFile.h"

void TD::IdentifyUser() {
    const QString person = LookupValue(QStringLiteral("USR"), QStringLiteral("SFOSB"), QStringLiteral("USR=") + SqlString(User));
    if (person.isEmpty())
        return;
    const QString condition = QStringLiteral("SFOSB=") + person;
    const QString first = LookupValue(QStringLiteral("OSB"), QStringLiteral("IME"), condition);
    const QString last = LookupValue(QStringLiteral("OSB"), QStringLiteral("NZV"), condition);
    UserFullName = QString(first + u' ' + last).trimmed();
}

void TD::LoadDeniedReports() {
    if (User.isEmpty())
        return;
    DeniedReports.clear();
    const QString user = SqlString(User);
    auto addAll = [this](DataSet rows) {
        for (rows.first(); !rows.eof(); rows.next()) {
            const QString id = rows.field(0).asString();
            if (!DeniedReports.contains(id))
                DeniedReports << id;
        }
    };
    addAll(OpenQuery(QStringLiteral("RGTUSRDATA"), QStringLiteral("IDDATA"), QStringLiteral("SFRGT='220' AND USR=") + user));
    addAll(OpenQuery(QStringLiteral("GRPUSR A JOIN RGTGRPDATA B ON A.IDGRP=B.IDGRP"), QStringLiteral("B.IDDATA"),
                     QStringLiteral("B.SFRGT='220' AND A.USR=") + user));
}

void TD::LoadNotAllowed() {
    IniFile report(AppPaths::programFolder() + QStringLiteral("Report.ini"));
    NotAllowed = report.readString(QStringLiteral("REPORT"), QStringLiteral("NOT_ALLOWED"));
    report.writeString(QStringLiteral("REPORT"), QStringLiteral("NOT_ALLOWED"), QString());
}

bool TD::ReportAllowed(const QString& id) const {
    return !NotAllowed.contains(u';' + id + u';') && !DeniedReports.contains(id);
}

void TD::LoadSequenceMap() {
    SequenceMap.clear();
    DataSet rows = DB.select(QStringLiteral("SELECT IdName, SeqName \nFROM KYMSEQ ORDER BY IdName"));
    for (rows.first(); !rows.eof(); rows.next()) {
        const QString name = rows.fieldByName(QStringLiteral("IDNAME")).asString().trimmed().toUpper();
        if (!SequenceMap.contains(name))
            SequenceMap.insert(name, rows.fieldByName(QStringLiteral("SEQNAME")).asString().trimmed());
    }
}
