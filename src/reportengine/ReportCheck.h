#pragma once

#include <QList>
#include <QString>

// One thing wrong with a report file, where it stands in the file.
struct ReportProblem {
    int line = 1;
    int column = 1;
    QString message;
    // "file:line:column: message", as compilers and editors write them.
    QString text(const QString& file) const;
};

// Checks a report file as an author's editor or a build would: it reads (the
// reader's own refusals), every formula parses and every field, formula and
// parameter it names is there; with a connection, every table and column the
// report reads is in the database (a report's own SQL query is run for its
// columns alone). Nothing found is an empty list.
QList<ReportProblem> CheckReportFile(const QString& path, const QString& connectionName = {});
