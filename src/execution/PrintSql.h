#pragma once

#include "core/Query.h"

#include <QDialog>

class DataSetModel;
class QLabel;
class QTableView;

// The rows of a data report's last SELECT ("Print data report"), which
// "Excel" saves as a tab-delimited file and opens in the spreadsheet program.
class TfPrintSql : public QDialog {
    Q_OBJECT
public:
    explicit TfPrintSql(QWidget* parent = nullptr);
    ~TfPrintSql() override;

    // Opens the statement (its error reaches the caller before the window
    // shows) and shows the rows modally.
    void ShowSqlResult(const QString& title, const QString& selectText);
    // Runs the statement without showing the window.
    void OpenResult(const QString& title, const QString& selectText);
    // Saves the rows to `file` as tab-delimited text; false when there are none.
    bool SaveTabDelimited(const QString& file);
    void ExcelClick();

    QLabel* pCaption = nullptr;
    QTableView* qResult = nullptr;
    TUniQuery DS;

private:
    DataSetModel* m_model;
    QString m_title;
};
