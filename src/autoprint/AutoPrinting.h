#pragma once

#include <QDate>
#include <QMainWindow>

// The window of the automatic preparation of printouts.
class TFAutoPrinting : public QMainWindow {
    Q_OBJECT
public:
    explicit TFAutoPrinting(QWidget* parent = nullptr);

    // The batch run of the command line ("/AUTO /IDREPORT").
    void RunAutomatic(const QString& reportId, const QString& lines, const QDate& date);
    // Writes one stored report to a file ("/RPTHST"); returns the file's name.
    QString ExtractStoredReport(const QString& historyId, const QString& targetFile);
};
