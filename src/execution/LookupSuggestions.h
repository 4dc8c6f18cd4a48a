#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

class QCompleter;
class QStandardItemModel;
class TACComboBox;

// What a clerk types in a look-up field is looked up in the database after a
// short pause: the first rows of the look-up table whose description begins
// with the text in any letter case (as the "?" search finds them) are offered
// under the field; the one taken becomes the field's item, its key the value.
class LookupSuggestions : public QObject {
    Q_OBJECT
public:
    struct Source {
        QString table, keyField, descriptionField;
        QString filter;  // the definition's own condition, as the search applies it
    };
    static constexpr int kPauseMs = 300;
    static constexpr int kRows = 20;

    LookupSuggestions(TACComboBox* box, Source source);  // owned by the box

    QCompleter* completer() const { return m_completer; }
    // Looks up the text in the field now (the pause ends it).
    void Suggest();

private:
    void take(int row);

    TACComboBox* m_box;
    Source m_source;
    QTimer m_pause;
    QStandardItemModel* m_rows;
    QCompleter* m_completer;
};
