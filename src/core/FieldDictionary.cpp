/*
 * Builds the list of known columns in layers: bare names first, then the dressed entries, then a
 * site's ini file laid over both. All of them go through entry(), which finds a name in any letter
 * case or appends it, so a repeated name still has one definition. The list and its index only
 * grow, and together, which keeps the stored positions valid. dress() copies from the list at the
 * time of the call, so loadSiteLabels() has to run before the columns it should affect are
 * dressed.
 */
#include "FieldDictionary.h"

#include "platform/IniFile.h"

#include <QDir>

namespace {

const char* const kNames[] = {
#include "FieldDictionaryNames.inc"
};

// Unknown as the kind and 0 as the width mean "not given": the constructor then leaves the kind
// alone, and dress() leaves the column its own width, as for Cen.
struct Entry {
    const char* name;
    FieldKind kind;
    int size;
    // Decoded as UTF-8 because of letters such as Č, so this source has to be stored as UTF-8;
    // names and formats are decoded as Latin-1.
    const char* label;
    int width;
    const char* displayFormat;
    const char* editFormat;
    Qt::Alignment alignment;
};

// The entries whose dress is known; the others show their own name. A site
// completes them with "FieldLabels.ini" of the program folder.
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
    // the columns of persons, contracts, units and currencies that look-ups and work lists show
    {"SfOsb", FieldKind::Unknown, 0, "Šifra osebe", 10, "", "", Qt::AlignLeft},
    {"Ime", FieldKind::Unknown, 0, "Ime", 15, "", "", Qt::AlignLeft},
    {"Nzv", FieldKind::Unknown, 0, "Naziv", 30, "", "", Qt::AlignLeft},
    {"Nsl", FieldKind::Unknown, 0, "Naslov", 30, "", "", Qt::AlignLeft},
    {"Pst", FieldKind::Unknown, 0, "Pošta", 6, "", "", Qt::AlignLeft},
    {"Mst", FieldKind::Unknown, 0, "Kraj", 15, "", "", Qt::AlignLeft},
    {"Dvs", FieldKind::Unknown, 0, "Davčna številka", 12, "", "", Qt::AlignLeft},
    {"Dz", FieldKind::Unknown, 0, "Zavezanec za DDV", 5, "", "", Qt::AlignLeft},
    {"SfDrz", FieldKind::Unknown, 0, "Država", 6, "", "", Qt::AlignLeft},
    {"Email", FieldKind::Unknown, 0, "E-pošta", 28, "", "", Qt::AlignLeft},
    {"Eml", FieldKind::Unknown, 0, "E-naslov", 28, "", "", Qt::AlignLeft},
    {"Tel", FieldKind::Unknown, 0, "Telefon", 14, "", "", Qt::AlignLeft},
    {"SfOrg", FieldKind::Unknown, 0, "Org. enota", 8, "", "", Qt::AlignLeft},
    {"Krt", FieldKind::Unknown, 0, "Kratica", 8, "", "", Qt::AlignLeft},
    {"SfDjv", FieldKind::Unknown, 0, "Dejavnost", 8, "", "", Qt::AlignLeft},
    {"Dan", FieldKind::Unknown, 0, "Datum", 10, "", "", Qt::AlignLeft},
    {"KrtKDD", FieldKind::Unknown, 0, "Oznaka KDD", 12, "", "", Qt::AlignLeft},
    {"TxtNsl", FieldKind::Unknown, 0, "Naslov za pošto", 30, "", "", Qt::AlignLeft},
    {"SfVp", FieldKind::Unknown, 0, "Vrednostni papir", 8, "", "", Qt::AlignLeft},
    {"SfVlt", FieldKind::Unknown, 0, "Valuta", 6, "", "", Qt::AlignLeft},
    {"Tcj", FieldKind::Unknown, 0, "Tečaj", 12, "", "", Qt::AlignRight},
    {"Stv", FieldKind::Unknown, 0, "Enota tečaja", 8, "", "", Qt::AlignRight},
    {"IdNrc", FieldKind::Unknown, 0, "Naročilo", 10, "", "", Qt::AlignLeft},
    {"StNrc", FieldKind::Unknown, 0, "Številka naročila", 14, "", "", Qt::AlignLeft},
    {"KrtBnk", FieldKind::Unknown, 0, "Kratica banke", 10, "", "", Qt::AlignLeft},
    // the columns of the order confirmations' work list
    {"DogNrc", FieldKind::Unknown, 0, "Dogodek naročila", 6, "", "", Qt::AlignLeft},
    {"Spr", FieldKind::Unknown, 0, "Sprejeto", 18, "", "", Qt::AlignLeft},
    {"Stn", FieldKind::Unknown, 0, "Sklenjeno", 18, "", "", Qt::AlignLeft},
    {"SfTrg", FieldKind::Unknown, 0, "Trg", 6, "", "", Qt::AlignLeft},
    {"SfNrc", FieldKind::Unknown, 0, "Vrsta naročila", 6, "", "", Qt::AlignLeft},
    {"SfNrcTcj", FieldKind::Unknown, 0, "Vrsta cene", 6, "", "", Qt::AlignLeft},
    {"SfGlvEnt", FieldKind::Unknown, 0, "Enota cene", 6, "", "", Qt::AlignLeft},
    {"SfNrcPgj", FieldKind::Unknown, 0, "Pogoj naročila", 6, "", "", Qt::AlignLeft},
    {"LotMin", FieldKind::Unknown, 0, "Najmanjša količina", 10, "", "", Qt::AlignRight},
    {"SfNrcTrm", FieldKind::Unknown, 0, "Trajanje naročila", 6, "", "", Qt::AlignLeft},
    {"Rok", FieldKind::Unknown, 0, "Rok veljavnosti", 10, "", "", Qt::AlignLeft},
    {"SfBrk", FieldKind::Unknown, 0, "Borzni posrednik", 8, "", "", Qt::AlignLeft},
    {"SfPro", FieldKind::Unknown, 0, "Prodajni kanal", 6, "", "", Qt::AlignLeft},
    {"SfPri", FieldKind::Unknown, 0, "Prioriteta", 6, "", "", Qt::AlignLeft},
    {"BestExec", FieldKind::Unknown, 0, "Najboljša izvedba", 6, "", "", Qt::AlignLeft},
    {"LotZpr", FieldKind::Unknown, 0, "Sklenjeni loti", 10, "", "", Qt::AlignRight},
    {"SfSnr", FieldKind::Unknown, 0, "Stanje naročila", 6, "", "", Qt::AlignLeft},
    {"Nvd", FieldKind::Unknown, 0, "Navodilo", 20, "", "", Qt::AlignLeft},
};

// "FieldLabels.ini" of the program folder: in section [Polja] one line a
// column, NAME=label|display width|display format (width and format may
// be left out); a name the dictionary lacks is added to it.
const QString kSiteFile = QStringLiteral("FieldLabels.ini");

}  // namespace

FieldDictionary::FieldDictionary() {
    for (const char* name : kNames)
        entry(QString::fromLatin1(name));
    for (const Entry& e : kEntries) {
        // The reference points into m_fields and is good only until the next entry() call, which
        // may append and move the list.
        FieldDef& def = entry(QString::fromLatin1(e.name));
        if (e.kind != FieldKind::Unknown)
            def.kind = e.kind;
        // Unlike the kind, these are written unconditionally, so a 0 or an empty format replaces
        // what was there.
        def.size = e.size;
        def.displayLabel = QString::fromUtf8(e.label);
        def.displayWidth = e.width;
        def.displayFormat = QString::fromLatin1(e.displayFormat);
        def.editFormat = QString::fromLatin1(e.editFormat);
        def.alignment = e.alignment;
    }
}

// Returns the definition at the position indexed under the upper-cased name. A new name is
// appended with itself as label, so an undressed column still shows something. The first spelling
// is kept: "IdAct" and then "IDACT" give one entry named IdAct.
FieldDef& FieldDictionary::entry(const QString& name) {
    const auto it = m_byName.constFind(name.toUpper());
    if (it != m_byName.constEnd())
        return m_fields[*it];
    FieldDef def;
    def.name = name;
    def.kind = FieldKind::Unknown;
    def.displayLabel = name;
    // The size before the append is the position the new definition gets, so the order of these
    // two lines matters.
    m_byName.insert(name.toUpper(), int(m_fields.size()));
    m_fields << def;
    return m_fields.last();
}

// An empty or missing part keeps the former value: for Tcj, "Kurz||#,##0.00" changes label and
// format but leaves the width at 12. A site can therefore replace a label or format but not blank
// it.
void FieldDictionary::loadSiteLabels(const QString& programFolder) {
    const IniFile labels(QDir(programFolder).filePath(kSiteFile));
    for (const auto& [name, value] : labels.readSectionValues(QStringLiteral("Polja"))) {
        if (name.trimmed().isEmpty() || name.trimmed().startsWith(u';'))
            continue;  // a comment line
        // value(i) gives an empty string past the end, so short lines need no length check. Parts
        // after the third are ignored.
        const QStringList parts = value.split(u'|');
        FieldDef& def = entry(name.trimmed());
        if (!parts.value(0).trimmed().isEmpty())
            def.displayLabel = parts.value(0).trimmed();
        bool isWidth = false;
        // toInt reports failure on an empty or non-numeric part, so "", "abc", "0" and "-5" all
        // keep the former width.
        const int width = parts.value(1).trimmed().toInt(&isWidth);
        if (isWidth && width > 0)
            def.displayWidth = width;
        if (!parts.value(2).trimmed().isEmpty())
            def.displayFormat = parts.value(2).trimmed();
    }
}

// The pointer goes into m_fields; do not keep it across loadSiteLabels(), which may append and
// move the list.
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
    // The column's own kind decides, not the dictionary's, because many entries are of kind
    // Unknown: Tcj takes a site's format when the result column is numeric and ignores it when the
    // column is text.
    const bool formatted =
        isNumericKind(column.kind) || column.kind == FieldKind::Time || column.kind == FieldKind::DateTime;
    if (formatted && !entry->displayFormat.isEmpty())
        column.displayFormat = entry->displayFormat;
}
