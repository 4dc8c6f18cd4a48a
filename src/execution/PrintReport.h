#pragma once

#include "forms/Translatable.h"

#include "core/LangQuery.h"
#include "reportengine/Crpe.h"

#include <QMap>
#include <QPointer>
#include <QStringList>

#include <functional>

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QStatusBar;
class QToolButton;
class TACComboBox;

// The parameter window of one report ("FPrintReport"): one labelled input
// row per visible parameter row of the report, filled with its default;
// the entered values become the selection formula, the engine's parameter
// values, the FILTER lines and the named formulas of the run.
class TFPrintReport : public TTranslatable {
    Q_OBJECT
public:
    explicit TFPrintReport(QWidget* parent = nullptr);
    ~TFPrintReport() override;

    // Reads the report's rows, builds the fields and shows the window
    // modally. An unknown report shows its error and shows nothing.
    void ShowReport(int reportId);
    // The same without the modal loop (for the catalogue's tests and the runner).
    bool PrepareReport(int reportId);

    int ReportId = 0;
    QString ReportFile, Title, ScriptFile, StoredFilter;
    std::unique_ptr<TLangQuery> ReportQuery;
    int NextTop = 15;
    QMap<QString, QString> LookupTables, LookupKeyFields, LookupDescFields;
    QString CurrentLookupName;
    QPointer<TACComboBox> CurrentLookupBox;
    QPointer<QWidget> FocusedField;  // the input the look-up aids follow
    QStringList CompanyLines, FilterLines;
    QString ReportDate, ContractId, PersonCode, ChosenPrinter;
    TLangQuery LQ;  // the report's parameter rows, ordered by sortiranje
    TCrpe CR;
    // The job made ready and handed over instead of run (the designer's
    // preview lays it out); the window then closes.
    std::function<void(const TCrpe&)> Prepared;

    // The controls.
    QWidget* PFields = nullptr;
    QToolButton *sbSearch = nullptr, *sbDelete = nullptr;
    QLabel* lVersion = nullptr;
    QWidget* Panel1 = nullptr;
    QPushButton *BPregled = nullptr, *BTiskaj = nullptr, *bEmail = nullptr, *BZapri = nullptr;
    QComboBox* cbExport = nullptr;
    QCheckBox* CBDuplex = nullptr;
    TACComboBox* SfOrg = nullptr;
    QWidget* pPrinter = nullptr;
    QComboBox* cbPrinter = nullptr;
    QStatusBar* SB = nullptr;
    QList<QLabel*> SBPanels;

    // Construction.
    void CreateFields();
    QString FillDefault(const QString& value);
    QString GetDefaultValueFromFile(const QString& token);
    QString GetDefaultText(const QString& table, const QString& keyColumn, const QString& keyType,
                           const QString& filter, const QString& key, const QString& descriptionColumn);
    void FillFromFile(TACComboBox* box, const QString& fileName);
    int GetIdObd();
    // ReportDate, filled on first need: the first date entered, else today.
    QString reportDate();
    QString unit() const;  // the chosen organisational unit, "0" when none

    // The entered values.
    struct Entered {
        QString value, second, description;
    };
    Entered FindData(const QString& id, const QString& type, int comparison, const QString& source);
    static QString ConvertFilterValue(const QString& value, const QString& type);
    static QString ConvertParameterValue(const QString& value, const QString& type);
    void AddSelection(const QString& condition);
    void CheckpogOsbFilter(const QString& polje, const QString& value);
    void FillFields();
    QString ZamenjajSpremenljivkeVSelectionu(const QString& filter) const;
    static QString ReplaceFilter(const QString& text);

    // The report's SQL scripts. Every statement is tried; when any failed,
    // their messages are raised together at the end.
    QString RunSqlScript(const QString& file);
    // Before a script runs: a date or number placeholder on a line that is
    // not optional must have its value ("Vnesite vrednost za ...").
    void CheckRequiredPlaceholders(const QStringList& lines);
    // Before any run: a typed number field holds a number (regional or plain).
    // Numbers and lists typed in the window checked before anything runs.
    void CheckEnteredNumbers();
    // A typed list as the items of the field's "in [ ]"; raises the window's message when it is none.
    static QString typedList(const QString& typed, const QString& type, const QString& caption);
    QString ReplaceSqlParameters(const QString& line);
    QString ReplaceOptionalLine(const QString& line);
    QString ReplaceSqlMacros(const QString& line);
    void RunInternalFunction(const QString& line);
    bool IsSqlReport() const;
    // A data report: the report's script, then the report file's own
    // script, whose last SELECT is shown in the data report window.
    void ExecuteSql();

    // Running the report.
    void BPregledClick();
    void BTiskajClick();
    void bEmailClick();
    void ExecuteReport();
    // The report file's own selection and the window's, both applying.
    void CombineSelection(const QStringList& ownSelection);
    void HandleReportTables(TCrpe& engine);
    void cbPrinterClick();
    QString GetEmail();
    QString GetNazivEmail();

    // The named formulas.
    void RetrieveFormulas();
    bool LoadPdb();
    QString GetOrgField(const QString& column);
    double GetTecaj(const QString& name);
    bool GetFeuroobdBool();
    bool GetFeuroobdBoolEs();
    bool GetFeuroobdBoolEe();
    QDate GetDanObd();
    QDate GetLastVlnDate();
    QDate GetDatumTecaj();
    QDate GetFirstTcnDate(const QDate& date);
    QDate GetLastTcnDate(const QDate& date);
    QString GetDmcSfVp();
    static QString CrystalString(const QString& text);
    // Lines as the formula language's text: 'L1'+Chr(13)+'L2'.
    static QString QuotedLines(const QStringList& lines);

    // Focus and look-up aids.
    void FollowFocus();
    void LeaveField(QWidget* box);
    void Edit1Enter(QWidget* box);
    void Edit1Exit(QWidget* box);
    void PogSelectExit(QWidget* box);
    void OsbSelectExit(QWidget* box);
    void sbSearchClick();
    void sbDeleteClick();
    void VKlopStatusExecute();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<TLangQuery> m_pdb;  // qPdb
    // The parameter row a script placeholder names, with what it holds.
    struct PlaceholderRow {
        QString type, title, value, second;
        QChar letter() const { return type.isEmpty() ? u'S' : type.at(0).toUpper(); }
    };
    std::optional<PlaceholderRow> placeholderRow(const QString& token);
    std::function<std::optional<QString>(const QString&, bool)> placeholderResolver();
    // The value a placeholder stands for; nothing when no row has it.
    std::optional<QString> placeholderValue(const QString& token, bool optional);
    bool eurooDate(const QString& mark);
    QWidget* addInput(QWidget* input, const QString& name, int left, int width);
};
