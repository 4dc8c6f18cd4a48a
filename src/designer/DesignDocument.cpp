/*
 * Holds the report being designed and carries out its edits, undo, loading and saving. An edit
 * goes through change(), which works on a copy, numbers its objects and pushes a ReportStep with
 * the report before and after; the push runs redo(), and both redo() and undo() hand a whole
 * definition to replace(), which stores it and emits changed(). Loading clears the undo stack and
 * calls replace() directly, so it leaves no step. Section arguments are indexes into the current
 * report and shift when bands come or go, while object ids do not. The free functions give names
 * for the author and look into tables and links.
 */
#include "DesignDocument.h"

#include "reportengine/FormulaPlaces.h"
#include "reportengine/ReportFile.h"

#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QSet>
#include <QUndoCommand>

#include <algorithm>

// One step: the report before and after it. The definition's lists are
// shared until changed, so a step keeps only what it changed.
class ReportStep : public QUndoCommand {
public:
    // Building a step changes nothing yet: QUndoStack::push() calls redo() at once, and that first
    // redo() is what puts the edited report in place.
    ReportStep(DesignDocument& document, const QString& text, ReportDefinition before, ReportDefinition after,
               QString mergeKey)
        : QUndoCommand(text),
          m_document(document),
          m_before(std::move(before)),
          m_after(std::move(after)),
          m_mergeKey(std::move(mergeKey)) {}

    void undo() override { m_document.replace(m_before); }
    void redo() override { m_document.replace(m_after); }
    // QUndoStack never merges a command whose id is -1, so a step without a merge key stays on its
    // own. Keyed steps share the id 1, and mergeWith() then compares their keys.
    int id() const override { return m_mergeKey.isEmpty() ? -1 : 1; }
    // The stack offers only a command with the same id, here 1, which is what the cast to
    // ReportStep rests on.
    bool mergeWith(const QUndoCommand* other) override {
        const auto* next = static_cast<const ReportStep*>(other);
        if (next->m_mergeKey != m_mergeKey)
            return false;
        // Only the end state is taken over and m_before stays, so one undo goes back to before the
        // whole run: moves from x 10 to 10.5 and then to 11 undo straight to 10.
        m_after = next->m_after;
        return true;
    }

private:
    DesignDocument& m_document;
    ReportDefinition m_before, m_after;
    QString m_mergeKey;
};

QString SectionName(const ReportSection& section) {
    using K = ReportSection::Kind;
    switch (section.kind) {
        case K::ReportHeader:
            return QStringLiteral("Glava poročila");
        case K::PageHeader:
            return QStringLiteral("Glava strani");
        case K::GroupHeader:
            return QStringLiteral("Glava skupine %1").arg(section.group);
        case K::Details:
            return QStringLiteral("Podrobnosti");
        case K::GroupFooter:
            return QStringLiteral("Noga skupine %1").arg(section.group);
        case K::PageFooter:
            return QStringLiteral("Noga strani");
        case K::ReportFooter:
            return QStringLiteral("Noga poročila");
    }
    // Reached only by a value outside the enum, since each kind returns above.
    return {};
}

// Pairs of the author's name first and the stored content second. The list is built on the first
// call and lives until the program ends, so callers may keep the reference.
const QList<QPair<QString, QString>>& SpecialFields() {
    static const QList<QPair<QString, QString>> fields{
        {QStringLiteral("Stran N od M"), QStringLiteral("pageNofM")},
        {QStringLiteral("Številka strani"), QStringLiteral("pageNumber")},
        {QStringLiteral("Število strani"), QStringLiteral("pageCount")},
        {QStringLiteral("Datum izpisa"), QStringLiteral("printDate")},
        {QStringLiteral("Čas izpisa"), QStringLiteral("printTime")},
        {QStringLiteral("Naslov poročila"), QStringLiteral("reportTitle")},
        {QStringLiteral("Zaporedna številka"), QStringLiteral("recordNumber")},
        {QStringLiteral("Ime skupine"), QStringLiteral("groupName")}};
    return fields;
}

QString SpecialFieldName(const QString& what) {
    for (const auto& [name, field] : SpecialFields())
        if (field == what)
            return name;
    return what;
}

QString FieldKindName(const QString& kind) {
    static const QHash<QString, QString> names{{QStringLiteral("integer"), QStringLiteral("celo število")},
                                               {QStringLiteral("number"), QStringLiteral("število")},
                                               {QStringLiteral("text"), QStringLiteral("besedilo")},
                                               {QStringLiteral("memo"), QStringLiteral("dolgo besedilo")},
                                               {QStringLiteral("date"), QStringLiteral("datum")},
                                               {QStringLiteral("datetime"), QStringLiteral("datum in čas")},
                                               {QStringLiteral("boolean"), QStringLiteral("da ali ne")},
                                               {QStringLiteral("blob"), QStringLiteral("dvojiški podatki")}};
    // The kind is its own default, so one without an entry shows as it is stored instead of as an
    // empty text.
    return names.value(kind, kind);
}

QStringList ReportColumns(const ReportData& data) {
    QStringList columns;
    for (const ReportTable& t : data.tables)
        for (const TableField& f : t.fields)
            columns << t.aliasOrName() + u'.' + f.name;
    return columns;
}

// Goes through all pairs of columns with equal names, whatever their case. The first pair found
// stands unless a later one is a key, and once a key is found nothing replaces it: with NAME
// shared first and IDCITY later, the link is on IDCITY.
std::optional<TableLink> SharedColumnLink(const ReportData& data, const ReportTable& added) {
    // A report with an SQL query of its own gets no link suggested.
    if (!data.sqlQuery.isEmpty())
        return std::nullopt;
    std::optional<TableLink> found;
    for (const ReportTable& t : data.tables)
        for (const TableField& f : t.fields)
            for (const TableField& a : added.fields)
                if (f.name.compare(a.name, Qt::CaseInsensitive) == 0) {
                    // A key is told by the first two letters of its name alone; the column's type
                    // plays no part.
                    const bool key = a.name.startsWith(QStringLiteral("ID"), Qt::CaseInsensitive) ||
                                     a.name.startsWith(QStringLiteral("SF"), Qt::CaseInsensitive);
                    if (!found || (key && !found->toField.startsWith(QStringLiteral("ID"), Qt::CaseInsensitive) &&
                                   !found->toField.startsWith(QStringLiteral("SF"), Qt::CaseInsensitive)))
                        found = TableLink{t.aliasOrName(), f.name, added.aliasOrName(), a.name};
                }
    return found;
}

// Grows the set of joined tables from the first one along the links. Aliases are compared in upper
// case but returned as the report writes them.
QStringList UnlinkedTables(const ReportData& data) {
    if (!data.sqlQuery.isEmpty() || data.tables.size() < 2)
        return {};
    QSet<QString> joined{data.tables.first().aliasOrName().toUpper()};
    // Repeated until a pass adds nothing, so the order of the links does not matter. With A first
    // and the links C to B and B to A, the first pass joins B and the second C. Each repeat needs
    // a new alias, so the loop ends.
    for (bool grew = true; grew;) {
        grew = false;
        for (const TableLink& l : data.links) {
            const QString from = l.fromAlias.toUpper(), to = l.toAlias.toUpper();
            // True when exactly one end is joined, whichever way the link points. A link with both
            // ends in, or both out, adds nothing in this pass.
            if (joined.contains(from) != joined.contains(to)) {
                joined << from << to;
                grew = true;
            }
        }
    }
    QStringList unlinked;
    for (const ReportTable& t : data.tables)
        if (!joined.contains(t.aliasOrName().toUpper()))
            unlinked << t.aliasOrName();
    return unlinked;
}

DesignDocument::DesignDocument(QObject* parent) : QObject(parent) {
    // The stack's clean state is the only record of unsaved changes, so undoing back to the saved
    // step also reports the document as unmodified.
    connect(&m_undo, &QUndoStack::cleanChanged, this, [this](bool clean) { Q_EMIT modifiedChanged(!clean); });
}

void DesignDocument::open(const QString& path) {
    // Read before anything is touched: when this throws, the open report, its path and its undo
    // steps stay as they were.
    ReportDefinition report = ReadReportFile(path);
    // Steps hold whole reports, so one left from the previous file would bring that file's report
    // back under the new path.
    m_undo.clear();
    m_path = path;
    replace(report);
}

void DesignDocument::newReport(const PageSetup& page) {
    ReportDefinition report;
    report.page = page;
    for (const auto kind :
         {ReportSection::Kind::PageHeader, ReportSection::Kind::Details, ReportSection::Kind::PageFooter}) {
        ReportSection section;
        section.kind = kind;
        section.height = kind == ReportSection::Kind::Details ? 6 : 15;
        report.sections << section;
    }
    m_undo.clear();
    m_path.clear();
    replace(report);
}

void DesignDocument::openDefinition(const ReportDefinition& report) {
    ReportDefinition numbered = report;
    // Numbered on a copy before it becomes the report, because selection, place() and the edits
    // find objects by id alone.
    NumberObjects(numbered);
    m_undo.clear();
    m_path.clear();
    replace(numbered);
}

// The XML is complete and has been read back before the file is opened. QSaveFile then writes to a
// temporary file and puts it in place of the old one only in commit(), so a full disk does not
// cost the author the last saved report.
void DesignDocument::save() {
    const QByteArray xml = ReportXml(m_report);
    // What the engine would read back: the same definition, or no file at all
    try {
        // Thrown inside the try on purpose: the catch below puts the file's path before this
        // message just as it does for the parser's own errors.
        if (!(ParseReportXml(xml, m_path) == m_report))
            throw EKymError(QStringLiteral("bralnik poročila bi prebral drugačno poročilo"));
    } catch (const EKymError& e) {
        throw EKymError(QStringLiteral("Poročila %1 ni mogoče shraniti: %2").arg(m_path, e.message()));
    }
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly) || file.write(xml) != xml.size() || !file.commit())
        throw EKymError(QStringLiteral("Poročila %1 ni mogoče shraniti: %2").arg(m_path, file.errorString()));
    // Marks the current step as the saved one, which emits modifiedChanged(false) if the report
    // was modified. The steps stay, so the author can still undo past the save.
    m_undo.setClean();
}

void DesignDocument::saveAs(const QString& path) {
    const QString previous = m_path;
    // Set before save(), which takes both the file to write and the path in its messages from
    // m_path. On failure the old path comes back, so a later save() does not go to the file that
    // could not be written.
    m_path = path;
    try {
        save();
    } catch (...) {
        m_path = previous;
        throw;
    }
}

// Searches the sections in order on each call, because an index kept from before an edit may point
// at another object or at none.
ObjectPlace DesignDocument::place(ObjectId id) const {
    for (int s = 0; s < m_report.sections.size(); ++s)
        for (int i = 0; i < m_report.sections[s].objects.size(); ++i)
            if (m_report.sections[s].objects[i].id == id)
                return {s, i};
    return {};
}

// The reference points into m_report or to the shared empty object. Copy what is needed before
// calling an edit, since replace() assigns a new report over the old one.
const ReportObject& DesignDocument::object(ObjectId id) const {
    static const ReportObject none;
    const ObjectPlace at = place(id);
    return at.section < 0 ? none : m_report.sections[at.section].objects[at.index];
}

namespace {

// The objects of `ids` the report has, in the report's order.
template <typename Report, typename Visit>
void eachOf(Report& report, const QList<ObjectId>& ids, Visit visit) {
    // Walks the report and not the ids, so an id given twice is visited once and an id the report
    // lacks is passed over.
    for (auto& section : report.sections)
        for (auto& o : section.objects)
            if (ids.contains(o.id))
                visit(o);
}

}  // namespace

void DesignDocument::change(const QString& text, const std::function<void(ReportDefinition&)>& edit,
                            const QString& mergeKey) {
    // The edit works on this copy, so one that throws halfway leaves the report and the undo stack
    // untouched.
    ReportDefinition after = m_report;
    edit(after);
    // Must come before the comparison and the step, so that the ids are part of what redo()
    // restores and an object keeps its id through undo and redo.
    NumberObjects(after);
    // An edit without effect, such as moving an object already at 0 further left, leaves no step
    // and emits no changed().
    if (after == m_report)
        return;
    m_undo.push(new ReportStep(*this, text, m_report, std::move(after), mergeKey));  // the stack owns its steps
}

// Stores without recording a step, so it is for steps and for loading; an edit made this way could
// not be undone.
void DesignDocument::replace(const ReportDefinition& report) {
    m_report = report;
    Q_EMIT changed();
}

// Each object stops at 0 by itself: objects at x 1 and 4 moved by -3 land at 0 and 1. There is no
// limit on the right or at the bottom.
void DesignDocument::moveObjects(const QList<ObjectId>& objects, double dx, double dy, bool merge) {
    QString key;
    if (merge) {
        key = QStringLiteral("move");
        // The ids are part of the key, as in "move 3 7", so moving another selection starts a new
        // step.
        for (const ObjectId id : objects)
            key += QStringLiteral(" %1").arg(id);
    }
    change(
        QStringLiteral("Premik"),
        [&](ReportDefinition& report) {
            eachOf(report, objects, [&](ReportObject& o) {
                o.x = qMax(0.0, o.x + dx);
                o.y = qMax(0.0, o.y + dy);
            });
        },
        key);
}

// `section` must be a valid index. The objects keep their ids, so a selection still finds them
// afterwards; taken into the section they are already in, they go to the end of its list.
void DesignDocument::moveToSection(const QList<ObjectId>& objects, int section, double dx, double dy) {
    change(QStringLiteral("Premik v razdelek"), [&](ReportDefinition& report) {
        QList<ReportObject> taken;
        // Copied before the removal below, which would otherwise leave nothing to add to the new
        // section.
        eachOf(report, objects, [&](const ReportObject& o) {
            taken << o;
            taken.last().x = qMax(0.0, o.x + dx);
            taken.last().y = qMax(0.0, o.y + dy);
        });
        for (ReportSection& s : report.sections)
            s.objects.removeIf([&](const ReportObject& o) { return objects.contains(o.id); });
        report.sections[section].objects << taken;
    });
}

// Takes the rectangle as given, without the stop at 0 that moveObjects() has.
void DesignDocument::setGeometry(ObjectId object, const QRectF& millimetres) {
    change(QStringLiteral("Velikost"), [&](ReportDefinition& report) {
        eachOf(report, {object}, [&](ReportObject& o) {
            o.x = millimetres.x();
            o.y = millimetres.y();
            o.width = millimetres.width();
            o.height = millimetres.height();
        });
    });
}

ObjectId DesignDocument::addObject(int section, const ReportObject& object) {
    ObjectId added = 0;
    change(QStringLiteral("Nov predmet"), [&](ReportDefinition& report) {
        report.sections[section].objects << object;
        // Cleared so that a copy of an existing object gets a new id and does not share the
        // original's.
        report.sections[section].objects.last().id = 0;
        // Numbered already here because the id has to be read while the new object is known to be
        // the last; change() numbers again afterwards.
        NumberObjects(report);
        added = report.sections[section].objects.last().id;
    });
    return added;
}

void DesignDocument::removeObjects(const QList<ObjectId>& objects) {
    change(QStringLiteral("Brisanje"), [&](ReportDefinition& report) {
        for (ReportSection& s : report.sections)
            s.objects.removeIf([&](const ReportObject& o) { return objects.contains(o.id); });
    });
}

// `section` must be a valid index. A negative height becomes 0, and objects lower than the new
// height are left where they are.
void DesignDocument::setSectionHeight(int section, double height) {
    change(QStringLiteral("Višina razdelka"),
           [&](ReportDefinition& report) { report.sections[section].height = qMax(0.0, height); });
}

namespace {

// The first band of the kind, or -1. Groups count from 1, so group 0 means that the group does not
// matter.
int sectionIndex(const ReportDefinition& report, ReportSection::Kind kind, int group = 0) {
    for (int s = 0; s < report.sections.size(); ++s)
        if (report.sections[s].kind == kind && (group == 0 || report.sections[s].group == group))
            return s;
    return -1;
}

}  // namespace

namespace {

// Where a band stands among the others: the report's header, the page's,
// the groups' headers outermost first, the details, the groups' footers
// innermost first, the report's footer, the page's.
int bandRank(const ReportSection& s, int groups) {
    using K = ReportSection::Kind;
    // With two groups the headers rank 11 and 12 and the footers 2001 and 2000, so group 2 lies
    // inside group 1 on both sides of the details.
    switch (s.kind) {
        case K::ReportHeader:
            return 0;
        case K::PageHeader:
            return 1;
        case K::GroupHeader:
            return 10 + s.group;
        case K::Details:
            return 1000;
        case K::GroupFooter:
            return 2000 + groups - s.group;
        case K::ReportFooter:
            return 3000;
        case K::PageFooter:
            return 3001;
    }
    return 0;
}

}  // namespace

// Returns bands ready for addSection(), with kind, group and height set; the report itself does
// not change.
QList<ReportSection> DesignDocument::missingBands() const {
    using K = ReportSection::Kind;
    QList<ReportSection> missing;
    const auto band = [](K kind, int group) {
        ReportSection s;
        s.kind = kind;
        s.group = group;
        s.height = kind == K::Details ? 6 : 10;
        return s;
    };
    for (const K kind : {K::ReportHeader, K::PageHeader, K::ReportFooter, K::PageFooter})
        if (sectionIndex(m_report, kind) < 0)
            missing << band(kind, 0);
    for (int g = 1; g <= m_report.groups.size(); ++g)
        for (const K kind : {K::GroupHeader, K::GroupFooter})
            if (sectionIndex(m_report, kind, g) < 0)
                missing << band(kind, g);
    missing << band(K::Details, 0);  // the details may have several bands
    return missing;
}

int DesignDocument::addSection(const ReportSection& section) {
    int at = -1;
    change(QStringLiteral("Nov razdelek: %1").arg(SectionName(section)), [&](ReportDefinition& report) {
        const int groups = int(report.groups.size());
        const int rank = bandRank(section, groups);
        at = int(report.sections.size());
        // Stops at the first band of a higher rank, so a band of equal rank goes after those
        // already there. With page header 1, details 1000 and page footer 3001, a report footer of
        // rank 3000 gets index 2. When no band ranks higher, it goes to the end.
        for (int s = 0; s < report.sections.size() && at == report.sections.size(); ++s)
            if (bandRank(report.sections[s], groups) > rank)
                at = s;
        report.sections.insert(at, section);
    });
    return at;
}

// An index out of range is ignored. Removing a group's header or footer leaves the group in the
// report, so missingBands() offers that band again.
void DesignDocument::removeSection(int section) {
    if (section < 0 || section >= m_report.sections.size())
        return;
    change(QStringLiteral("Odstrani razdelek: %1").arg(SectionName(m_report.sections[section])),
           [section](ReportDefinition& report) { report.sections.removeAt(section); });
}

void DesignDocument::addGroup(const QString& expression) {
    change(QStringLiteral("Skupina"), [&](ReportDefinition& report) {
        report.groups << ReportGroup{expression};
        // Read after the append, so the new group's number is the list's new size: the first group
        // is 1, and the highest number is the innermost.
        const int group = int(report.groups.size());
        ReportSection header, footer;
        header.kind = ReportSection::Kind::GroupHeader;
        footer.kind = ReportSection::Kind::GroupFooter;
        header.group = footer.group = group;
        header.height = footer.height = 7;
        ReportObject value;
        value.kind = ReportObject::Kind::Field;
        value.content = expression;
        value.y = 1;
        value.width = 80;
        value.height = 5;
        value.font.bold = true;
        header.objects << value;
        int details = sectionIndex(report, ReportSection::Kind::Details);
        if (details < 0) {
            ReportSection section;
            section.kind = ReportSection::Kind::Details;
            report.sections << section;
            details = int(report.sections.size()) - 1;
        }
        // The footer goes in first because it stands behind `details` and leaves that index valid;
        // the header put in first would move the details one down.
        report.sections.insert(details + 1, footer);  // the innermost footer first after the details
        report.sections.insert(details, header);      // the innermost header last before them
    });
}

// Returns the new object's id, or 0 when nothing was added: for a group the report does not have,
// or for a running total or percent without a details band.
ObjectId DesignDocument::addSummary(const QString& function, const QString& field, int group) {
    ObjectId added = 0;
    if (group < 0 || group > m_report.groups.size())
        return added;
    // A running total is the report's sum so far, beside the field in the
    // details; a percent the row's share of the group's (or report's) total, right of the field
    const bool running = function == QStringLiteral("Running");
    const bool percent = function == QStringLiteral("Percent");
    const bool inDetails = running || percent;
    change(QStringLiteral("Povzetek"), [&](ReportDefinition& report) {
        // Despite its name, this is the band that gets the summary: the details for a running
        // total or a percent, else the footer of the group or the report.
        int footer = inDetails   ? sectionIndex(report, ReportSection::Kind::Details)
                     : group > 0 ? sectionIndex(report, ReportSection::Kind::GroupFooter, group)
                                 : sectionIndex(report, ReportSection::Kind::ReportFooter);
        if (footer < 0 && inDetails)
            return;
        if (footer < 0) {
            ReportSection section;
            section.kind = group > 0 ? ReportSection::Kind::GroupFooter : ReportSection::Kind::ReportFooter;
            section.group = group;
            section.height = 7;
            const int pageFooter = sectionIndex(report, ReportSection::Kind::PageFooter);
            footer = pageFooter < 0 ? int(report.sections.size()) : pageFooter;
            report.sections.insert(footer, section);
        }
        ReportObject summary;
        summary.kind = ReportObject::Kind::Field;
        summary.content = (running ? QStringLiteral("Sum") : function) + u'(' + field + u')';
        // A percent of a group names the group's expression as second argument, as in
        // PercentOfSum({T.AMOUNT}, {T.CITY}). Groups count from 1 and the list from 0, hence the
        // minus one.
        if (percent)
            summary.content = QStringLiteral("PercentOfSum(") + field +
                              (group > 0 ? QStringLiteral(", ") + report.groups[group - 1].expression : QString()) +
                              u')';
        summary.y = inDetails ? 0 : 1;
        summary.width = 30;
        summary.height = 5;
        summary.font.bold = !percent;  // a summary stands out, a row's share does not
        summary.align = ReportObject::Align::Right;
        // Looked up only now, because a footer inserted above could have shifted the index.
        const int details = sectionIndex(report, ReportSection::Kind::Details);
        bool beside = false;  // the percent right of its field
        if (details >= 0)
            for (const ReportObject& o : report.sections[details].objects) {
                // A field object holds the field just as it is passed in, but a formula object
                // holds the bare name, so content Total is compared as {@Total}, there without
                // regard to case.
                const bool shown =
                    o.kind == ReportObject::Kind::Field ? o.content == field
                    : o.kind == ReportObject::Kind::Formula
                        ? field.compare(QStringLiteral("{@") + o.content + u'}', Qt::CaseInsensitive) == 0
                        : false;
                // The summary takes the width and format of the object showing the field, the last
                // one if there are several. A running total starts from x 0, as its place is found
                // after the band's last object below.
                if (shown) {
                    summary.x = running ? 0 : o.x;
                    summary.y = inDetails ? o.y : summary.y;
                    summary.width = o.width;
                    summary.format = o.format;
                    if (percent) {
                        summary.x = o.x + o.width + 2;
                        beside = true;
                    }
                }
            }
        // After the loop, so that these replace the width and format taken from the field.
        if (percent) {
            summary.width = 20;
            summary.format = QStringLiteral("0.00 %");
        }
        // A field at x 40, 30 wide, puts the percent at 72 to 92. An object from 80 to 100 in the
        // same row overlaps it, so the percent goes to 102 instead; one that only touches its edge
        // does not count.
        if (beside) {  // unless another object stands there
            const QRectF place(summary.x, summary.y, summary.width, summary.height);
            for (const ReportObject& o : report.sections[details].objects)
                beside = beside && !place.intersects(QRectF(o.x, o.y, o.width, o.height));
        }
        if (inDetails && !beside && details >= 0)  // after the band's last object
            for (const ReportObject& o : report.sections[details].objects)
                summary.x = qMax(summary.x, o.x + o.width + 2);
        report.sections[footer].objects << summary;
        NumberObjects(report);
        added = report.sections[footer].objects.last().id;
    });
    return added;
}

// Adds to a copy, so the enclosing report's formulas and parameters never get into m_report or the
// file that save() writes.
ReportDefinition DesignDocument::alone() const {
    ReportDefinition report = m_report;
    if (m_enclosing) {
        report.formulas += m_enclosing->formulas;
        report.parameters += m_enclosing->parameters;
    }
    return report;
}

DefinitionScope DesignDocument::scope() const { return PartScope(alone()); }

namespace {

// A place a formula stands, as the author reads it.
QString placeName(const ReportDefinition& report, const FormulaPlace& place) {
    // Section and formula indexes of a place count within its own part, so they must be looked up
    // in the subreport's lists when it lies in one.
    const QList<ReportSection>& sections =
        place.subreport < 0 ? report.sections : report.subreports[place.subreport].sections;
    const QString band = place.section >= 0 ? SectionName(sections[place.section]) : QString();
    using K = FormulaPlace::Kind;
    QString name;
    switch (place.kind) {
        case K::Formula:
            name = QStringLiteral("formula %1")
                       .arg((place.subreport < 0 ? report.formulas : report.subreports[place.subreport].formulas)
                                .at(place.index)
                                .name);
            break;
        case K::Selection:
            name = QStringLiteral("izbirna formula");
            break;
        case K::Group:
            name = QStringLiteral("skupina %1").arg(report.groups[place.index].expression);
            break;
        case K::SectionHiding:
            name = QStringLiteral("pogoj skrivanja razdelka %1").arg(band);
            break;
        case K::Field:
        case K::FormulaField:
            name = QStringLiteral("polje v razdelku %1").arg(band);
            break;
        case K::ObjectHiding:
            name = QStringLiteral("pogoj skrivanja polja v razdelku %1").arg(band);
            break;
        case K::ObjectLook:
            // The place's index picks the word and must be 0, 1 or 2.
            name = QStringList{QStringLiteral("barva"), QStringLiteral("ozadje"),
                               QStringLiteral("krepkost")}[place.index] +
                   QStringLiteral(" polja v razdelku %1").arg(band);
            break;
        case K::Link:
            // Returns at once because this text already names the subreport, which the ending
            // below would put in front again.
            return QStringLiteral("povezava podporočila %1").arg(report.subreports[place.subreport].name);
    }
    return place.subreport < 0
               ? name
               : QStringLiteral("podporočilo %1: %2").arg(report.subreports[place.subreport].name, name);
}

}  // namespace

// One entry for each place, however often the formula is named there. Two fields in one band give
// the same text twice.
QStringList DesignDocument::formulaUses(const QString& name) const {
    QStringList uses;
    EachFormulaPlace(m_report, [&](const FormulaPlace& place) {
        if (UsesFormula(m_report, place, name))
            uses << placeName(m_report, place);
    });
    return uses;
}

// Both checks come before change(), so a refused name leaves the report as it was and adds no
// step.
void DesignDocument::renameFormula(const QString& name, const QString& newName) {
    // The new name must not be another formula's where a use of this one would then stand
    const auto named = [&](const QList<NamedFormula>& formulas) {
        return std::any_of(formulas.begin(), formulas.end(), [&](const NamedFormula& f) {
            // The formula itself is left out, so a change of case alone, such as total to Total,
            // is allowed.
            return f.name.compare(newName, Qt::CaseInsensitive) == 0 && f.name.compare(name, Qt::CaseInsensitive) != 0;
        });
    };
    if (named(m_report.formulas) || (m_enclosing && named(m_enclosing->formulas)))
        throw EKymError(QStringLiteral("Formula %1 že obstaja.").arg(newName));
    EachFormulaPlace(m_report, [&](const FormulaPlace& place) {
        const int sub = place.scopePart();
        // A subreport's own formula of the new name matters only where the subreport uses the
        // renamed one: that use would then mean the subreport's formula. Without such a use the
        // rename goes ahead.
        if (sub >= 0 && named(m_report.subreports[sub].formulas) && UsesFormula(m_report, place, name))
            throw EKymError(QStringLiteral("Podporočilo %1 ima svojo formulo %2, ki bi jo nadomestila formula %3.")
                                .arg(m_report.subreports[sub].name, newName, name));
    });
    change(QStringLiteral("Preimenovanje formule"),
           [&](ReportDefinition& report) { RenameFormula(report, name, newName); });
}

// Removes the formula from the report's own list only. Places that name it keep their text, and
// formulaUses() tells beforehand which they are.
void DesignDocument::removeFormula(const QString& name) {
    change(QStringLiteral("Brisanje formule"), [&](ReportDefinition& report) {
        report.formulas.removeIf([&](const NamedFormula& f) { return f.name.compare(name, Qt::CaseInsensitive) == 0; });
    });
}
