#pragma once

#include "core/LangQuery.h"

#include <QDialog>
#include <QStringList>

class DataSetModel;
class QLineEdit;
class QListWidget;
class QTableView;

// The look-up search ("Iskanje"): rows of a look-up table whose sort column
// begins with the typed text; Enter searches, Enter on the same text again
// takes the current row.
class TFIskanje : public QDialog {
    Q_OBJECT
public:
    explicit TFIskanje(QWidget* parent = nullptr);
    ~TFIskanje() override;

    struct Result {
        bool accepted = false;
        QString key, description;
    };
    Result Search(const QString& table, const QString& keyField, const QString& filter, const QString& initialText,
                  const QString& descriptionField);

    QTableView* DBGrid1 = nullptr;
    QListWidget* LBSort = nullptr;
    QLineEdit* eiskanje = nullptr;
    TLangQuery LQ;

    void Refresh();
    QStringList FieldNames;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QString m_keyField, m_sortField, m_lookupFilter, m_lastSearch;
    DataSetModel* m_model;

    void dressColumns();
    void fillSortList();
    QString currentValue(const QString& field) const;
};
