#pragma once

#include "AutoPrintJob.h"

#include <QDate>
#include <QDialog>

#include <memory>

class DataSetModel;
class QAction;
class QLabel;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QCheckBox;
class QSplitter;
class QStandardItemModel;
class QTabWidget;
class QTableView;
class QTextBrowser;
class QToolButton;
class TACComboBox;
class TDateEdit;
class TDMrpt;

// The window of the automatic preparation of printouts ("FAutoPrinting"):
// the run, the day(s), the lines of business and the unit; the gathered work
// list with the delivery instructions of its current contract; the message
// log and the progress of a run. Its state and work are TAutoPrintJob's.
class TFAutoPrinting : public QDialog {
    Q_OBJECT
public:
    explicit TFAutoPrinting(QWidget* parent = nullptr);
    ~TFAutoPrinting() override;

    TAutoPrintJob Job;

    // The batch run of the command line ("/AUTO /IDREPORT"), asking nobody;
    // its log goes to standard error. 0 when every row succeeded, 2 when
    // rows failed; an error that ends the run is raised.
    int RunAutomatic(const QString& reportId, const QString& lines, const QDate& date);
    // Writes one stored report to a file ("/RPTHST"); returns the file's name.
    QString ExtractStoredReport(const QString& historyId, const QString& targetFile);

    // The commands.
    void IdreportChange();
    void bGenRptClick();
    void bGetDataClick();
    void NastavitveClick();
    void VnosNavodilaClick();
    void GridNavDblClick();
    void SelectDefaultPrinter();
    // The work list's pop-up commands on its current row.
    void PreviewRowClick();
    void GeneratePdfRowClick();
    void OpenStoredReportClick();
    void XeroxFileClick();
    // The "Email" page: the report mail of the current row.
    void sbEmailLoadClick();

    // The controls.
    TACComboBox* Idreport = nullptr;
    TDateEdit *Dan = nullptr, *DanDo = nullptr;
    QLabel* LDanDo = nullptr;
    QListWidget* lbSfDjv = nullptr;
    TACComboBox* SfOrg = nullptr;
    QToolButton* bGetData = nullptr;
    QPushButton *bGenRpt = nullptr, *bCancel = nullptr;
    QWidget* PProgress = nullptr;
    QLabel *LCount = nullptr, *LProcent = nullptr, *LVersion = nullptr;
    QProgressBar* Progress = nullptr;
    QCheckBox* CBDuplex = nullptr;
    QTabWidget* Pages = nullptr;
    QSplitter* Splitter = nullptr;
    QTableView *DBGrid1 = nullptr, *GridNav = nullptr;
    QTextBrowser* Web = nullptr;
    QPlainTextEdit *UserText = nullptr, *mMsg = nullptr;
    QWidget* pMsg = nullptr;
    QMenu *PopupMenu1 = nullptr, *pmNavodila = nullptr;
    QAction *PdfCheckAction = nullptr, *OnlyUncreatedAction = nullptr, *OnlyActiveAction = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildTopPanel(QWidget* panel);
    void buildMenus(class QMenuBar* bar);
    void choicesChanged();
    void showWorkList();
    void showInstructions();
    std::optional<qint64> currentContract() const;
    void showProgress();

    void setChoicesEnabled(bool enabled);
    int currentRow() const;  // -1: no work list
    std::optional<QString> choosePaperPrinter();

    DataSetModel* m_workListModel;
    QStandardItemModel* m_instructionModel;
    std::unique_ptr<TDMrpt> m_previewRunner;
};
