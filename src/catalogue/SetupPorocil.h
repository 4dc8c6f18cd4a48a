#pragma once

#include "forms/Translatable.h"

#include "core/LangQuery.h"
#include "core/OptimisticUpdate.h"

#include <optional>

class DataSet;
class DataSetModel;
class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableView;

// The report-definition editor ("Podatki o poročilu:"): the report's row of
// porocila and, through the parameter-definition dialog, its input fields.
class TFSetupPorocil : public TTranslatable {
    Q_OBJECT
public:
    explicit TFSetupPorocil(QWidget* parent = nullptr);
    ~TFSetupPorocil() override;

    // A new report of the category. Returns the report's number once its row
    // exists ("V redu", or "&Shrani" before cancelling); nothing otherwise.
    std::optional<int> NewReport(qint64 categoryId);
    // Changes the report `reportId`, read anew from the database (not from
    // the list the clerk saw, `reports`, which may be old).
    void ChangeReport(qint64 categoryId, qint64 reportId, const DataSet& reports);

    // Insert and update of the porocila row from the edits. The update writes
    // only the fields the clerk changed, and only where they are still as the
    // editor read them: another clerk's change of the same field is never
    // overwritten in silence, of another field never undone.
    void Vstavi();
    bool Popravi();  // false: not saved, the editor stays open

    QString ReportDir;  // the catalogue's report folder
    bool IsNew = false;
    qint64 CategoryId = 0;
    qint64 ReportId = 0;
    bool Accepted = false;
    // The row's stored fields as the editor read them (column, text).
    QList<QPair<QString, QString>> ReadFields;

    TLangQuery LQS, LQP, LQSP;  // the input fields of kind S, P and F
    TLangQuery IQ;              // the writer

    QTabWidget* PageControl1 = nullptr;
    QWidget *TSPorocilo = nullptr, *TSStolpci = nullptr, *TSParametri = nullptr, *TSSqlParametri = nullptr;
    QLineEdit* EStevilka = nullptr;
    QLineEdit* Naslov = nullptr;
    QLineEdit* Datoteka = nullptr;
    QPushButton* BIsci = nullptr;
    QPlainTextEdit* Opis = nullptr;
    QPlainTextEdit* Filter = nullptr;
    QCheckBox* CBS = nullptr;
    QCheckBox* CBTemp = nullptr;
    QPushButton *BVredu = nullptr, *BPreklic = nullptr, *BShrani = nullptr;

    // One input-field tab: its code, query, grid and buttons.
    struct FieldTab {
        QString kind;
        TLangQuery* query = nullptr;
        QTableView* grid = nullptr;
        DataSetModel* model = nullptr;
        QPushButton *newButton = nullptr, *changeButton = nullptr, *deleteButton = nullptr;
    };
    FieldTab Stolpci, Parametri, SqlParametri;

public Q_SLOTS:
    void BShraniClick();
    void BVreduClick();
    void BIsciClick();
    void EStevilkaExit();

public:
    // The buttons of an input-field tab.
    void NovClick(FieldTab& tab);
    void SpremeniClick(FieldTab& tab);
    void BrisiClick(FieldTab& tab);

protected:
    bool event(QEvent* event) override;

private:
    QWidget* buildReportPage();
    QWidget* buildFieldTab(FieldTab& tab, TLangQuery& query, const QString& kind, const char* name,
                           const QString& firstTitle);
    void openFieldTabs();
    void showRefreshed(const QList<FieldEdit>& fields);
    void showStored(const QStringList& stored);
    void checkLengths() const;
    void openFieldTab(FieldTab& tab);
    void showFieldTabs(bool shown);
    int enteredNumber() const;
    void writeReportFields();
    QString sqlFile() const;
    // Runs the parameter-definition dialog on a tab; `change` edits the current row.
    void editField(FieldTab& tab, bool change);
};
