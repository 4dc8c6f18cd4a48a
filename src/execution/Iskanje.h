#pragma once

#include "core/LangQuery.h"

#include <QDialog>
#include <QStringList>

class DataSetModel;
class QLabel;
class QLineEdit;
class QListWidget;
class QTableView;

// The look-up search ("Iskanje"): rows of a look-up table whose sort column
// begins with the typed text in any letter case, a page at a time as the grid
// scrolls, their number below; Enter searches, Enter on the same text again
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
    QLabel* LZadetki = nullptr;  // "Zadetkov: …"
    TLangQuery LQ;

    void Refresh();
    QStringList FieldNames;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QString m_keyField, m_sortField, m_lookupFilter, m_lastSearch;
    QString m_searched;  // the text the rows shown were searched for
    qint64 m_found = 0;  // rows the search found, counted to just past the cap
    DataSetModel* m_model;

    void connectPaging();
    void prepare(TLangQuery& query, int offset) const;
    void fetchPage();
    void showFound();
    void dressColumns();
    void fillSortList();
    QString currentValue(const QString& field) const;
};
