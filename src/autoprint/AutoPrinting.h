#pragma once

#include "AutoPrintJob.h"

#include <QDate>
#include <QDialog>

#include <memory>

class TWorkListModel;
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
    // its log goes to standard error. 0 when every row and delivery
    // succeeded, 2 when some failed or are still owed, 1 when a closing step
    // failed; an error that ends the run is raised. `dateTo` pins the end of
    // a period run (invalid: today).
    int RunAutomatic(const QString& reportId, const QString& lines, const QDate& date, const QDate& dateTo = {});
    // "/SHARD status": the rows of the run's shards and its totals on standard
    // output; 0 when the run is closed, 2 while a shard runs or is owed.
    int ShowShards(const QString& reportId, const QDate& date, const QDate& dateTo = {});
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
    void ResendRowClick();  // "Ponovno pošlji": the stored report mailed again, asked for first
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
    QLabel* LVrstic = nullptr;  // the work list's rows, "Nabiram podatke …" while it is gathered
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
    QAction* ResendAction = nullptr;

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
    // The "Dostava" column: what became of each row's stored report.
    void showDeliveryStates();

    void setChoicesEnabled(bool enabled);
    int currentRow() const;  // -1: no work list
    std::optional<QString> choosePaperPrinter();

    TWorkListModel* m_workListModel;
    bool m_running = false;  // a run goes on: the work list's commands wait
    QStandardItemModel* m_instructionModel;
    std::unique_ptr<TDMrpt> m_previewRunner;
};
