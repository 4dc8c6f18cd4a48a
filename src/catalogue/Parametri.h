#pragma once

#include <functional>

#include <QHash>
#include <QVariant>

#include "core/LangQuery.h"
#include "reportengine/Crpe.h"

#include <QDialog>

class DataSet;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class TACComboBox;
class TFloatEdit;

// The SQL parameter tokens ({?name}) of a script's lines: each once, in the
// letter case and order in which it is first seen.
QStringList SqlParameterTokens(const QStringList& lines);

// The parameter-definition dialog: one input field of a report (a row of
// porocila_par) of kind "S" (a column of the selection formula), "P" (a
// report parameter) or "F" (an SQL parameter). It offers the targets of the
// kind from the report file or the report's SQL script.
class TFParametri : public QDialog {
    Q_OBJECT
public:
    explicit TFParametri(QWidget* parent = nullptr);

    // Both return true when a row was written.
    bool NewField(const QString& reportFile, qint64 reportId, const QString& kind);
    bool ChangeField(const QString& reportFile, qint64 reportId, const DataSet& source, const QString& kind);

    bool IsNew = false;
    qint64 ReportId = 0;
    qint64 FieldId = 0;
    QString Kind;
    bool Accepted = false;
    QString Chosen;   // a target of the list picked for a new field before it shows
    QString SqlFile;  // the full path of the report's SQL script, for kind "F"
    TCrpe CR;
    TLangQuery IQ;

    QListWidget* LB1 = nullptr;
    QListWidget* LB2 = nullptr;
    QLineEdit* Polje = nullptr;
    QComboBox* Preveri = nullptr;
    QLineEdit* Naslov = nullptr;
    TACComboBox* privzeto = nullptr;
    QCheckBox* CB = nullptr;
    QComboBox* CBDt = nullptr;
    TFloatEdit* sortiranje = nullptr;
    QCheckBox* CBKljuc = nullptr;
    QGroupBox* GBKljuc = nullptr;
    QLineEdit* tabela = nullptr;
    QLineEdit* poljekljuc = nullptr;
    QComboBox* tipkljuc = nullptr;
    QLineEdit* poljeopis = nullptr;
    QComboBox* tipopis = nullptr;
    QComboBox* Source = nullptr;
    QLineEdit* Filter = nullptr;

public Q_SLOTS:
    void BVreduClick();
    void LB1Click();
    void LB2Click();

private:
    void takeReportParameter(const QString& name);
    void prepare(const QString& reportFile, qint64 reportId, const QString& kind);
    void FillLB1();
    // The values in the order and quoting of the row's columns.
    void addFields();
    QList<QPair<QString, QVariant>> enteredFields() const;
    void showRow(const std::function<QString(const char*)>& text);
    enum class ChangeSaved { Saved, Stay, Gone };
    ChangeSaved saveChange();
    QHash<QString, QVariant> m_read;  // the changed row as read, by upper-cased column
};
