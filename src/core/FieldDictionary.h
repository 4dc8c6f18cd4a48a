#pragma once

#include "Field.h"

#include <QHash>
#include <QList>

// The data module's field dictionary: 686 field definitions that are never
// opened, with labels for the columns look-ups and work lists show, completed
// by a site's own file; grids take a column's label, width and display format
// from here.
class FieldDictionary {
public:
    FieldDictionary();

    int count() const { return int(m_fields.size()); }
    const QList<FieldDef>& fields() const { return m_fields; }
    const FieldDef* find(const QString& name) const;  // any letter case

    // Dresses a result column: a column whose name is in the dictionary takes
    // its label and width, and its display format when the column is
    // numeric, a time or a date-time.
    void dress(FieldDef& column) const;

    // Completes the dictionary from the site's "FieldLabels.ini" in the
    // program folder: section [Polja], NAME=label|display width|display format.
    void loadSiteLabels(const QString& programFolder);

private:
    FieldDef& entry(const QString& name);  // made when the name is new

    QList<FieldDef> m_fields;
    QHash<QString, int> m_byName;
};
