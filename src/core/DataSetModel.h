#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QPair>
#include <QStringList>

#include <functional>

class DataSet;

// Shows a DataSet in a QTableView: the visible fields as columns, their
// display labels as titles, values through their display formats.
class DataSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DataSetModel(QObject* parent = nullptr);

    // The data set must outlive the model or be replaced before it goes.
    void setDataSet(const DataSet* dataSet);
    const DataSet* dataSet() const { return m_dataSet; }
    // Call after the data set was re-read or its field definitions changed.
    void reload();
    // Shows only these fields (name, title), in this order, whatever the
    // data set holds; kept when the data set is re-read.
    void setColumns(const QList<QPair<QString, QString>>& columns);

    int fieldIndex(int column) const { return m_columns.value(column, -1); }
    QString columnFieldName(int column) const;
    // A column's title: the field's display label unless one was given; a
    // given title stays with its field when the data set is re-read.
    QString columnTitle(int column) const;
    void setColumnTitle(int column, const QString& title);
    int displayWidth(int column) const;  // characters

    // Rows read a page at a time: as the view scrolls to the end it asks for
    // more while `hasMore` says so, and `fetch` adds them to the data set
    // between beginAppend and endAppend.
    void setPaging(std::function<bool()> hasMore, std::function<void()> fetch);
    void beginAppend(int count);
    void endAppend();
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    const DataSet* m_dataSet = nullptr;
    QList<int> m_columns;              // field index of each visible column
    QHash<QString, QString> m_titles;  // given titles by field name
    QStringList m_shownFields;         // empty: every visible field
    std::function<bool()> m_hasMore;
    std::function<void()> m_fetch;
};

class QTableView;

// The columns of a grid as wide as the dictionary says (in characters, at
// most 40), and never narrower than their titles.
void SizeColumnsToDisplayWidths(QTableView& grid, const DataSetModel& model);
