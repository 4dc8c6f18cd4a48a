#include "FieldDictionary.h"

namespace {

const char* const kNames[] = {
#include "FieldDictionaryNames.inc"
};

struct Entry {
    const char* name;
    FieldKind kind;
    int size;
    const char* label;
    int width;
    const char* displayFormat;
    const char* editFormat;
    Qt::Alignment alignment;
};

// The entries whose dress is known; the others show their own name.
const Entry kEntries[] = {
    {"IdAct", FieldKind::Integer, 0, "Transakcija ID", 10, "", "", Qt::AlignLeft},
    {"SfAct", FieldKind::Text, 1, "Vrsta transakcije", 10, "", "", Qt::AlignLeft},
    {"Usr", FieldKind::Text, 0, "Uporabnik", 20, "", "", Qt::AlignLeft},
    {"Cas", FieldKind::DateTime, 0, "Čas posla", 10, "hh:nn:ss", "!90:00:00;1;_", Qt::AlignLeft},
    {"Cen", FieldKind::Float, 0, "Cena storitve", 0, "#,##0.00", "#.##########", Qt::AlignRight},
    {"Lot", FieldKind::Float, 0, "St.Lotov", 15, "#,##0.########", "#.##########", Qt::AlignRight},
    {"GlvTcj", FieldKind::Float, 0, "Tecaj glavnice", 10, "#,##0.00####", "#.##########", Qt::AlignRight},
    {"IdPog", FieldKind::Integer, 0, "Pogodba", 20, "", "", Qt::AlignLeft},
    {"PvzPlcVrd", FieldKind::Float, 0, "Vred. plač. prov. SIT", 15, "#,##0.00", "", Qt::AlignRight},
};

}  // namespace

FieldDictionary::FieldDictionary() {
    for (const char* name : kNames) {
        FieldDef def;
        def.name = QString::fromLatin1(name);
        def.kind = FieldKind::Unknown;
        def.displayLabel = def.name;
        m_byName.insert(def.name.toUpper(), int(m_fields.size()));
        m_fields << def;
    }
    for (const Entry& e : kEntries) {
        FieldDef& def = m_fields[m_byName.value(QString::fromLatin1(e.name).toUpper())];
        def.kind = e.kind;
        def.size = e.size;
        def.displayLabel = QString::fromUtf8(e.label);
        def.displayWidth = e.width;
        def.displayFormat = QString::fromLatin1(e.displayFormat);
        def.editFormat = QString::fromLatin1(e.editFormat);
        def.alignment = e.alignment;
    }
}

const FieldDef* FieldDictionary::find(const QString& name) const {
    const auto it = m_byName.constFind(name.toUpper());
    return it == m_byName.constEnd() ? nullptr : &m_fields[*it];
}

void FieldDictionary::dress(FieldDef& column) const {
    const FieldDef* entry = find(column.name);
    if (!entry)
        return;
    column.displayLabel = entry->displayLabel;
    if (entry->displayWidth > 0)
        column.displayWidth = entry->displayWidth;
    const bool formatted = isNumericKind(column.kind) || column.kind == FieldKind::Time ||
                           column.kind == FieldKind::DateTime;
    if (formatted && !entry->displayFormat.isEmpty())
        column.displayFormat = entry->displayFormat;
}
