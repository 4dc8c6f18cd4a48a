#pragma once

#include "ReportDefinition.h"

#include "platform/Errors.h"

#include <QByteArray>
#include <QString>

// A report file that cannot be read: the message names the file, the line
// and what is wrong.
CRPRINT_ERROR_CLASS(EReportFileError, EKymError);

// The XML form of a report definition (docs/report-format.md).
ReportDefinition ReadReportFile(const QString& path);
ReportDefinition ParseReportXml(const QByteArray& xml, const QString& fileName);
QByteArray ReportXml(const ReportDefinition& report);
void WriteReportFile(const ReportDefinition& report, const QString& path);
