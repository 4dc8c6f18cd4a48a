#pragma once

#include "forms/Translatable.h"

#include "core/LangQuery.h"

#include <optional>

class DataSetModel;
class QAction;
class QMenu;
class QMenuBar;
class QToolButton;
class QTableView;
class QTimer;
class TXPanel;

// The catalogue window, the program's main window in interactive mode: the
// report categories of the calling program on the left, the reports of the
// current category beside them; from here reports are started and the
// catalogue is kept.
class TFPorocila : public TTranslatable {
    Q_OBJECT
public:
    explicit TFPorocila(QWidget* parent = nullptr);
    ~TFPorocila() override;

    QString ProgramFilter;
    QString CatalogueReportDir;

    TLangQuery Kategorije;  // categories of ProgramFilter
    TLangQuery P;           // reports of the current category
    TLangQuery IQ;          // deletes a report

    QTableView* GridKat = nullptr;
    QTableView* GridPor = nullptr;
    // Shows the lists anew now and then while the clerk looks at them, the
    // current rows kept: another clerk's changes appear without a click.
    QTimer* ListRefresh = nullptr;
    QToolButton* BPregled = nullptr;
    TXPanel* XPanel1 = nullptr;
    QMenuBar* MainMenu = nullptr;
    QAction* Izpis = nullptr;               // F9
    QAction* Start = nullptr;               // the menu's "Start"
    QAction* Nov = nullptr;                 // F2
    QAction* Spremeni = nullptr;            // F3
    QAction* Brisi = nullptr;               // Del
    QAction* Oblikuj = nullptr;             // F5
    QAction* Izhod = nullptr;               // Esc
    QAction* Uporabniki = nullptr;          // Ctrl+Shift+F10
    QAction* ADatabase = nullptr;           // Ctrl+Shift+D
    QAction* AServer = nullptr;             // Ctrl+Shift+S
    QAction* PrinterSetupAction = nullptr;  // Ctrl+P
    QAction* AutoPrintingAction = nullptr;
    QMenu* PopupKat = nullptr;

    // The current rows; id 0 when the list is empty.
    qint64 CurrentCategoryId() const;
    qint64 CurrentReportId() const;

public Q_SLOTS:
    void FormCreate();
    void FormShow();
    void FormActivate();
    void FormClose();
    void FormDestroy();
    void DataSource1DataChange();
    void DataSource2DataChange();
    void BPregledClick();
    void BNovoClick();
    void BPopraviClick();
    void BBrisiClick();
    void BOblikujClick();
    void Dodajkategorijo1Click();
    void Preimenuj1Click();
    void UporabnikiExecute();
    void ADatabaseExecute();
    void AServerExecute();
    void Lastnostipovezave1Click();
    // Report definitions to and from other databases.
    void SqlIzvozClick();
    void SqlUvozClick();
    void ExportPor(bool wholeCategory);
    void ImportPor();
    void PrinterSetupExecute();
    void XPanel1MouseUp(QObject* sender);

protected:
    bool event(QEvent* event) override;
    void done(int result) override;

private:
    void buildMenu();
    // The file of a transfer: the SQL script of all definitions, or a ".por" file.
    std::optional<QString> askTransferFile(bool save, bool sqlScript);
    void buildActions();
    QTableView* newGrid(const QString& name);
    // Reopens the categories with this one current when it is still there.
    void openCategories(qint64 currentId);
    // Reopens the reports and makes the first row with this number current.
    void reopenReportsAt(int number);
    void openReports(qint64 keepReportId);
    std::optional<qint64> recheckedReport();
    void selectRow(QTableView* grid, int row);
    void categoryRowChanged(int row);
    void reportRowChanged(int row);

    DataSetModel* m_categories;
    DataSetModel* m_reports;
    bool m_shown = false;
    bool m_freshFromShow = false;  // loaded at the first showing, not yet activated
    bool m_closed = false;
};
