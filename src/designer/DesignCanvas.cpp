/*
 * Shows a report definition as stacked bands in a scene measured in millimetres, and turns mouse,
 * keyboard and drop input into edits of the document. The drawing is thrown away and built anew
 * from the document when its changed signal arrives or the selection changes, so scene items hold
 * no state worth keeping. Objects are remembered by id, and their positions are relative to their
 * own band. A drag runs from press through move to release: press chooses its kind, move only
 * shifts a ghost rectangle, and release makes the one edit.
 */
#include "DesignCanvas.h"

#include "FieldExplorer.h"

#include "reportengine/ReportLayout.h"

#include <QDragEnterEvent>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QWheelEvent>

#include <cmath>

namespace {

constexpr double kHandle = 1.5;  // millimetres of an object's corner that resize it
constexpr double kEdge = 0.6;    // millimetres either side of a band's lower edge that change its height
// A point is 1/72 inch, so a 12-point font becomes about 4.23 in the scene's millimetre units.
constexpr double kPointInMm = 25.4 / 72;

// Lines and boxes have no caption, while texts and fields show their content as it stands. The
// switch has no default, so a compiler that checks enum switches can point out a kind added later.
QString objectCaption(const ReportObject& o) {
    using K = ReportObject::Kind;
    switch (o.kind) {
        case K::Formula:
            return QStringLiteral("{@") + o.content + u'}';
        case K::Parameter:
            return QStringLiteral("{?") + o.content + u'}';
        case K::Special:
            return u'[' + SpecialFieldName(o.content) + u']';
        case K::Picture:
            return QStringLiteral("Slika: ") + o.content;
        case K::Subreport:
            return QStringLiteral("Podporočilo: ") + o.content;
        case K::Line:
        case K::Box:
            return {};
        case K::Text:
        case K::Field:
            break;
    }
    return o.content;
}

}  // namespace

DesignCanvas::DesignCanvas(DesignDocument& document, QWidget* parent)
    : QGraphicsView(parent),
      m_document(document),
      m_scene(new QGraphicsScene(this)) {
    setObjectName(QStringLiteral("DesignCanvas"));
    setScene(m_scene);
    // Sets the first millimetre-to-pixel transform; resizeEvent replaces it once the view is wide
    // enough.
    setZoom(1);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setFocusPolicy(Qt::StrongFocus);
    setBackgroundBrush(QColor(0xE8, 0xE8, 0xE8));
    setAcceptDrops(true);
    // The signal covers later changes only, so the first drawing needs its own call to rebuild.
    connect(&m_document, &DesignDocument::changed, this, &DesignCanvas::rebuild);
    rebuild();
}

void DesignCanvas::dragEnterEvent(QDragEnterEvent* event) {
    // Qt sends the move and drop events only after the enter event was accepted, so data that
    // holds no report object is turned away here.
    if (FieldExplorer::droppedObject(*event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void DesignCanvas::dragMoveEvent(QDragMoveEvent* event) {
    // The label column and the space outside the bands give section -1, so the pointer shows that
    // nothing can be dropped there.
    if (FieldExplorer::droppedObject(*event->mimeData()) && sectionAt(event->position().toPoint()).first >= 0)
        event->acceptProposedAction();
    else
        event->ignore();
}

void DesignCanvas::dropEvent(QDropEvent* event) {
    std::optional<ReportObject> object = FieldExplorer::droppedObject(*event->mimeData());
    const auto [section, at] = sectionAt(event->position().toPoint());
    if (!object || section < 0)
        return event->ignore();
    // Inside its band where the band is tall enough
    const double bandHeight = m_document.report().sections[section].height;
    object->x = snap(at.x());
    // The lower limit wins: in a 20 mm band, a 5 mm object dropped at 18 mm goes up to snap(15).
    // If the object is taller than the band, the limit is negative and the outer qMax puts it at
    // the top.
    object->y = qMax(0.0, qMin(snap(at.y()), snap(bandHeight - object->height)));
    const ObjectId added = m_document.addObject(section, *object);
    event->acceptProposedAction();
    // With the focus here, the arrow keys and Delete work on the new object at once.
    setFocus();
    select({added});
}

QString DesignCanvas::sectionName(const ReportSection& section) { return SectionName(section); }

void DesignCanvas::setZoom(double factor) {
    m_zoom = qBound(0.25, factor, 4.0);
    // The transform is replaced, not multiplied, so repeated calls do not add up and m_zoom alone
    // tells the scale.
    setTransform(QTransform::fromScale(kPixelsPerMm * m_zoom, kPixelsPerMm * m_zoom));
}

void DesignCanvas::fitWidth() {
    // The extra 2 mm leave a little room at the right of the page. setZoom still bounds the
    // result, so a very narrow view may not show the full width.
    const double wanted = kLabelWidth + pageWidth() + 2;
    setZoom(viewport()->width() / (wanted * kPixelsPerMm));
}

void DesignCanvas::resizeEvent(QResizeEvent* event) {
    QGraphicsView::resizeEvent(event);
    // Once the view is wide enough to be worked in, the whole width shows
    if (!m_fitted && viewport()->width() >= 300) {
        // Set before fitWidth, because a new scale can show or hide a scroll bar and so resize the
        // viewport again. Later resizes leave the user's own zoom alone.
        m_fitted = true;
        fitWidth();
    }
}

void DesignCanvas::wheelEvent(QWheelEvent* event) {
    if (!(event->modifiers() & Qt::ControlModifier))
        return QGraphicsView::wheelEvent(event);
    // A usual wheel notch reports 120. Finer wheels give fractions, and the power below makes two
    // half steps equal one whole step.
    const double steps = event->angleDelta().y() / 120.0;
    if (steps != 0) {
        const ViewportAnchor anchor = transformationAnchor();
        setTransformationAnchor(AnchorUnderMouse);  // what is under the mouse stays there
        setZoom(m_zoom * std::pow(1.15, steps));
        // The anchor is put back so that zooming from other places does not follow the mouse.
        setTransformationAnchor(anchor);
    }
    event->accept();
}

double DesignCanvas::pageWidth() const {
    const PageSetup& page = m_document.report().page;
    // An A4 page of 210 mm with two margins of 20 mm gives 170. Margins wider than the page would
    // give zero or less, which the minimum of 10 prevents.
    return qMax(10.0, PageSizeOf(page).width() - page.marginLeft - page.marginRight);
}

// Sums the heights of the bands above, which must match the way rebuild stacks them. The index may
// not exceed the number of sections.
double DesignCanvas::bandTop(int section) const {
    double top = 0;
    for (int s = 0; s < section; ++s)
        top += m_document.report().sections[s].height;
    return top;
}

// Turns a band-relative position into scene coordinates. The minimum of 0.5 mm gives a level line
// of height 0 an area that can be hit and marked. The id must exist in the document.
QRectF DesignCanvas::objectRect(ObjectId id) const {
    const ReportObject& o = m_document.object(id);
    return QRectF(kLabelWidth + o.x, bandTop(m_document.place(id).section) + o.y, qMax(o.width, 0.5),
                  qMax(o.height, 0.5));
}

// The reverse of sectionAt: from a place within a band to a pixel of the viewport.
QPoint DesignCanvas::viewPoint(int section, QPointF millimetres) const {
    return mapFromScene(QPointF(kLabelWidth + millimetres.x(), bandTop(section) + millimetres.y()));
}

int DesignCanvas::bandAt(double sceneY) const {
    double top = 0;
    const QList<ReportSection>& sections = m_document.report().sections;
    for (int s = 0; s < sections.size(); ++s) {
        // The upper edge belongs to the band and the lower one to the next. With heights 10 and
        // 20, y = 10 is band 1 and y = 30 is none; a band of height 0 is never found.
        if (sceneY >= top && sceneY < top + sections[s].height)
            return s;
        top += sections[s].height;
    }
    return -1;
}

// The returned point is measured from the band's upper left corner, right of the label column.
// Callers must check for -1 before they use the section as an index.
QPair<int, QPointF> DesignCanvas::sectionAt(QPoint point) const {
    const QPointF scene = mapToScene(point);
    const int s = scene.x() >= kLabelWidth ? bandAt(scene.y()) : -1;
    if (s < 0)
        return {-1, {}};
    return {s, QPointF(scene.x() - kLabelWidth, scene.y() - bandTop(s))};
}

void DesignCanvas::select(const QList<ObjectId>& objects) {
    m_selection = objects;
    // Runs before the signal, so listeners find a selection already cleared of ids that do not
    // exist.
    rebuild();
    Q_EMIT selectionChanged();
}

// Deletes and recreates every item, so no pointer to a scene item may be kept across a call. The
// checks of selection and clicked band come first, since the drawing below relies on them.
void DesignCanvas::rebuild() {
    const ReportDefinition& report = m_document.report();
    // A selection that no longer exists (undone, removed) is forgotten
    m_selection.removeIf([&](ObjectId id) { return !m_document.contains(id); });
    if (m_clickedSection >= report.sections.size())
        m_clickedSection = -1;
    m_scene->clear();
    // clear() has deleted the ghost along with the rest; the null makes showGhost create a new one
    // instead of using a dead pointer.
    m_ghost = nullptr;
    const double width = pageWidth();
    // A pen of width 0 is cosmetic: it stays one pixel wide at any zoom.
    const QPen thin(QColor(0x90, 0x90, 0x90), 0);
    double top = 0;
    for (int s = 0; s < report.sections.size(); ++s) {
        const ReportSection& section = report.sections[s];
        m_scene->addRect(0, top, kLabelWidth, section.height, thin,
                         s == currentSection() ? QColor(0xA8, 0xBC, 0xE0) : QColor(0xD0, 0xD8, 0xE8));
        auto* name = m_scene->addSimpleText(sectionName(section));
        QFont font = name->font();
        font.setPointSizeF(2.5);
        name->setFont(font);
        name->setPos(1, top + 0.3);
        // A band that is always suppressed is grey, one suppressed by a condition is slightly
        // tinted, and the others are white.
        const QColor paper = section.suppress                          ? QColor(0xF0, 0xF0, 0xF0)
                             : !section.suppressIf.trimmed().isEmpty() ? QColor(0xF8, 0xF8, 0xF2)
                                                                       : QColor(Qt::white);
        m_scene->addRect(kLabelWidth, top, width, section.height, thin, paper);
        // The grid every 5 mm, and the band's own ruler at the right of its name
        const QPen grid(QColor(0xE4, 0xE8, 0xF0), 0);
        for (double x = kRulerStep; x < width; x += kRulerStep)
            m_scene->addLine(kLabelWidth + x, top, kLabelWidth + x, top + section.height, grid)->setZValue(-1);
        for (double y = kRulerStep; y < section.height; y += kRulerStep)
            m_scene->addLine(kLabelWidth, top + y, kLabelWidth + width, top + y, grid)->setZValue(-1);
        // The ticks start again in each band because objects are placed relative to it. They are 3
        // mm long at full tens, 2 at fives and 1 elsewhere.
        for (int mm = 1; mm < section.height; ++mm)
            m_scene->addLine(kLabelWidth - (mm % 10 == 0  ? 3
                                            : mm % 5 == 0 ? 2
                                                          : 1),
                             top + mm, kLabelWidth, top + mm, thin);
        for (int i = 0; i < section.objects.size(); ++i) {
            const ReportObject& o = section.objects[i];
            const QRectF r = objectRect(o.id);
            const bool selected = m_selection.contains(o.id);
            // Drawn in its colours; one that is hidden (always or by a formula) pale
            const bool hidden = o.suppress || !o.suppressIf.trimmed().isEmpty();
            QColor ink = ReportColour(o.color);
            if (hidden)
                ink.setAlpha(90);
            if (o.kind == ReportObject::Kind::Line) {
                // Uses the object's own width and height, not those of r: the 0.5 mm minimum in r
                // would make a level line slope.
                m_scene->addLine(QLineF(r.topLeft(), QPointF(r.left() + o.width, r.top() + o.height)),
                                 QPen(ink, qMax(o.lineWidth, 0.1)));
            } else {
                // An object without a border still gets a thin grey outline, so its extent can be
                // seen while designing.
                const QPen outline = o.kind == ReportObject::Kind::Box ? QPen(ink, qMax(o.lineWidth, 0.1))
                                     : o.border > 0                    ? QPen(ink, o.border)
                                                                       : QPen(QColor(0xB0, 0xB0, 0xB0), 0);
                // A box without a background stays unfilled, so objects drawn before it remain
                // visible inside it.
                const QBrush area = !o.background.isEmpty()             ? QBrush(ReportColour(o.background))
                                    : o.kind == ReportObject::Kind::Box ? QBrush()
                                                                        : QBrush(QColor(0xF7, 0xF9, 0xFF));
                m_scene->addRect(r, outline, area);
                auto* text = m_scene->addSimpleText(objectCaption(o));
                text->setBrush(ink);
                QFont f(o.font.family);
                // Qt does not take a point size of zero or less, so very small or unset sizes are
                // raised to 1.
                f.setPointSizeF(qMax(1.0, o.font.size * kPointInMm));
                f.setBold(o.font.bold);
                f.setItalic(o.font.italic);
                f.setUnderline(o.font.underline);
                text->setFont(f);
                // Where the printout puts it: left, centred or at the right of its box
                const double spare = r.width() - text->boundingRect().width();
                const double shift = o.align == ReportObject::Align::Right    ? spare
                                     : o.align == ReportObject::Align::Center ? spare / 2
                                                                              : 0;
                // In a 30 mm box, a 20 mm caption has 10 to spare: it shifts by 10 at the right
                // and by 5 when centred. A caption wider than the box has a negative spare, so it
                // starts at the left and is cut at the right.
                text->setPos(r.left() + qMax(0.0, shift), r.top());
                auto* clip = m_scene->addRect(r, Qt::NoPen);  // the caption stays inside its object
                clip->setFlag(QGraphicsItem::ItemClipsChildrenToShape);
                // The clip item itself sits at 0,0 with only its rectangle placed, so the caption
                // keeps its scene position when it becomes a child.
                text->setParentItem(clip);
            }
            if (selected) {  // over everything else
                m_scene->addRect(r, QPen(QColor(0x20, 0x60, 0xD0), 0, Qt::DashLine))->setZValue(10);
                // The drawn square is 1.5 mm wide, half the width of the area that mousePressEvent
                // accepts around the same corner.
                m_scene
                    ->addRect(r.right() - kHandle / 2, r.bottom() - kHandle / 2, kHandle, kHandle, QPen(Qt::NoPen),
                              QColor(0x20, 0x60, 0xD0))
                    ->setZValue(10);
            }
        }
        top += section.height;
    }
    // The ruler across the top, in millimetres of the page's printable width
    m_scene->addRect(kLabelWidth, -kRulerHeight, width, kRulerHeight, thin, QColor(0xF4, 0xF4, 0xF4));
    for (int mm = 1; mm < width; ++mm) {
        const double length = mm % 10 == 0 ? 3 : mm % 5 == 0 ? 2 : 1;
        m_scene->addLine(kLabelWidth + mm, -length, kLabelWidth + mm, 0, thin);
        if (mm % 10 == 0) {
            auto* number = m_scene->addSimpleText(QString::number(mm));
            QFont small = number->font();
            small.setPointSizeF(2);
            number->setFont(small);
            number->setPos(kLabelWidth + mm + 0.3, -kRulerHeight + 0.2);
        }
    }
    // Set by hand because a scene rectangle that Qt works out itself only grows, and would stay
    // too large after bands shrink.
    m_scene->setSceneRect(0, -kRulerHeight, kLabelWidth + width + 10, top + kRulerHeight + 20);
}

// Walks sections and objects in the reverse of rebuild's drawing order. Returns 0 when nothing is
// hit, which callers treat as no object.
ObjectId DesignCanvas::objectAt(QPointF scene) const {
    const QList<ReportSection>& sections = m_document.report().sections;
    for (int s = int(sections.size()) - 1; s >= 0; --s)
        for (int i = int(sections[s].objects.size()) - 1; i >= 0; --i) {  // the one drawn last is on top
            const ObjectId id = sections[s].objects[i].id;
            // The half millimetre on each side makes thin objects easier to hit: a level line
            // reacts over 1.5 mm of height.
            if (objectRect(id).adjusted(-0.5, -0.5, 0.5, 0.5).contains(scene))
                return id;
        }
    return 0;
}

// Stays armed until the next left press or Escape. The cursor is set on the viewport, so the one
// mouseMoveEvent sets on the view does not replace it.
void DesignCanvas::placeOnClick(const ReportObject& object) {
    m_placing = object;
    viewport()->setCursor(Qt::CrossCursor);
}

// Keeps full copies with their band numbers, so later edits or removal of the originals do not
// affect a paste. The order is that of the selection, and paste measures from the first. An empty
// selection empties the store.
void DesignCanvas::copySelection() {
    m_copied.clear();
    for (const ObjectId id : m_selection)
        m_copied.append({m_document.place(id).section, m_document.object(id)});
}

void DesignCanvas::cutSelection() {
    copySelection();
    // The ids are moved out first, so the list handed to removeObjects is not the one rebuild
    // prunes when the document reports the change.
    const QList<ObjectId> gone = std::exchange(m_selection, {});
    m_document.removeObjects(gone);
    Q_EMIT selectionChanged();
}

void DesignCanvas::paste() {
    if (m_copied.isEmpty())
        return;
    // The clicked place serves one paste only. Without it the copies go into the band of the first
    // selected object, or each into its own band when nothing is selected. For a first copy at
    // (10,5) and a click at (30,8) the shift is (20,3), so a second copy from (15,5) goes to
    // (35,8) before snapping.
    const std::optional<QPair<int, QPointF>> at = std::exchange(m_pasteAt, std::nullopt);
    const int into = at ? at->first : m_selection.isEmpty() ? -1 : m_document.place(m_selection.first()).section;
    // Where the author clicked, the first copy's corner there and the others as they stood to it
    const QPointF shift =
        at ? at->second - QPointF(m_copied.first().second.x, m_copied.first().second.y) : QPointF(2 * kGrid, 0);
    QList<ObjectId> pasted;
    m_document.change(QStringLiteral("Prilepi"), [&](ReportDefinition& report) {
        // Taken by value, so the changes below leave the stored copies as they were for the next
        // paste.
        for (auto [section, object] : m_copied) {
            // A band number that no longer exists falls back to the last band; a report without
            // sections gives -1 and the copy is skipped.
            const int s = into >= 0 ? into : qMin(section, int(report.sections.size()) - 1);
            if (s < 0)
                continue;
            object.x = qMax(0.0, snap(object.x + shift.x()));
            object.y = qMax(0.0, snap(object.y + shift.y()));
            object.id = 0;  // a copy is an object of its own
            report.sections[s].objects << object;
            // Must run before the id is read in the next statement, as the copy was just given id
            // 0.
            NumberObjects(report);
            pasted << report.sections[s].objects.last().id;
        }
    });
    select(pasted);
}

// Fits the other selected objects to the one selected first, in a single change. Vertical
// positions are relative to each object's own band, so Top and Bottom across bands match the
// distance from the band, not the height on the page.
void DesignCanvas::makeAlike(Alike what) {
    if (m_selection.size() < 2)
        return;
    // A copy, so the measures stay fixed while the report is being edited.
    const ReportObject first = m_document.object(m_selection.first());
    const QList<ObjectId> others = m_selection.mid(1);
    m_document.change(QStringLiteral("Poravnava"), [&](ReportDefinition& report) {
        for (ReportSection& section : report.sections)
            for (ReportObject& o : section.objects) {
                if (!others.contains(o.id))
                    continue;
                switch (what) {
                    case Alike::Left:
                        o.x = first.x;
                        break;
                    case Alike::Top:
                        o.y = first.y;
                        break;
                    case Alike::Right:
                        // Keeps the right edges equal unless that would pass the left margin: a
                        // first object at 10 with width 40 and another 60 wide give -10, which
                        // becomes 0.
                        o.x = qMax(0.0, first.x + first.width - o.width);
                        break;
                    case Alike::Bottom:
                        o.y = qMax(0.0, first.y + first.height - o.height);
                        break;
                    case Alike::Width:
                        o.width = first.width;
                        break;
                    case Alike::Height:
                        o.height = first.height;
                        break;
                }
            }
    });
}

// The order of the tests decides what a press means: placing an armed object, then a resize
// corner, an object, a band edge, and last the empty area.
void DesignCanvas::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return QGraphicsView::mousePressEvent(event);
    setFocus();
    m_pressed = m_now = mapToScene(event->position().toPoint());
    if (m_placing) {  // a tool bar's object lands where the author clicks
        const auto [section, at] = sectionAt(event->position().toPoint());
        if (section >= 0) {
            ReportObject object = *m_placing;
            object.x = snap(at.x());
            object.y =
                qMax(0.0, qMin(snap(at.y()), snap(m_document.report().sections[section].height - object.height)));
            select({m_document.addObject(section, object)});
        }
        // Disarmed even when the click missed the bands, so one click ends placing either way.
        m_placing.reset();
        viewport()->unsetCursor();
        return;
    }
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    // Uses bandAt rather than sectionAt, so a click on a band's name in the label column counts as
    // well.
    m_clickedSection = bandAt(m_pressed.y());
    // The lower right corner of a selected object resizes it
    for (const ObjectId id : m_selection) {
        const QRectF r = objectRect(id);
        // The area reaches 1.5 mm beyond the corner and may lie over a neighbour, so it is tested
        // before objectAt.
        if (QRectF(r.right() - kHandle, r.bottom() - kHandle, 2 * kHandle, 2 * kHandle).contains(m_pressed)) {
            // Only this object is resized. The loop runs over the list replaced here, so the
            // function must return without another step.
            m_selection = {id};
            m_drag = Drag::Resize;
            return;
        }
    }
    if (const ObjectId hit = objectAt(m_pressed)) {
        m_pasteAt.reset();  // a paste goes beside the selection
        if (shift) {
            // Shift adds an object or takes it out. A plain press on an object already selected
            // changes nothing, so a whole group can be dragged.
            if (!m_selection.removeOne(hit))
                m_selection << hit;
        } else if (!m_selection.contains(hit)) {
            m_selection = {hit};
        }
        // An object just taken out by Shift must not start a move, and this also ensures that a
        // move begins with a selection that is not empty.
        m_drag = m_selection.contains(hit) ? Drag::Move : Drag::None;
        rebuild();
        Q_EMIT selectionChanged();
        return;
    }
    // A band's lower edge changes its height
    const QList<ReportSection>& sections = m_document.report().sections;
    // Reached only when no object was hit, so an object lying on a band's edge takes the press.
    for (int s = 0; s < sections.size(); ++s)
        if (qAbs(m_pressed.y() - (bandTop(s) + sections[s].height)) <= kEdge) {
            m_band = s;
            m_drag = Drag::Band;
            return;
        }
    // With Shift the selection stays, and the rubber band adds to it on release.
    if (!shift)
        m_selection.clear();
    if (const auto [section, at] = sectionAt(event->position().toPoint()); section >= 0)
        m_pasteAt = {{section, QPointF(snap(at.x()), snap(at.y()))}};  // a paste lands here
    m_drag = Drag::Rubber;
    rebuild();
    Q_EMIT selectionChanged();
}

void DesignCanvas::mouseMoveEvent(QMouseEvent* event) {
    const QPointF point = mapToScene(event->position().toPoint());
    if (m_drag == Drag::None) {  // the cursor tells what a press would do
        bool edge = false;
        // Makes the same choice as mousePressEvent, including that an object on the edge wins; the
        // two must be changed together.
        for (int s = 0; s < m_document.report().sections.size() && !edge; ++s)
            edge = qAbs(point.y() - (bandTop(s) + m_document.report().sections[s].height)) <= kEdge && !objectAt(point);
        setCursor(edge ? Qt::SizeVerCursor : Qt::ArrowCursor);
        return QGraphicsView::mouseMoveEvent(event);
    }
    m_now = point;
    // What the drag would do, shown as it goes
    const QPointF delta = m_now - m_pressed;
    switch (m_drag) {
        case Drag::Move: {
            QRectF around;
            for (const ObjectId id : m_selection)
                around |= objectRect(id);
            const QRectF first = objectRect(m_selection.first());
            // The column's width is taken off before snapping, because the grid counts from the
            // page's left edge. The height follows the mouse unsnapped, as the target band is
            // known only on release.
            const QPointF landed(kLabelWidth + snap(first.x() - kLabelWidth + delta.x()), first.y() + delta.y());
            showGhost(around.translated(landed - first.topLeft()));
            break;
        }
        case Drag::Resize: {
            const QRectF r = objectRect(m_selection.first());
            // At least one grid step each way, so dragging past the upper left corner cannot turn
            // the object inside out. The release applies the same limit.
            showGhost(QRectF(r.topLeft(), QSizeF(qMax(kGrid, snap(r.width() + delta.x())),
                                                 qMax(kGrid, snap(r.height() + delta.y())))));
            break;
        }
        case Drag::Band:
            showGhost(QRectF(kLabelWidth, bandTop(m_band), pageWidth(),
                             qMax(0.0, snap(m_document.report().sections[m_band].height + delta.y()))));
            break;
        case Drag::Rubber:
            showGhost(QRectF(m_pressed, m_now).normalized());
            break;
        case Drag::None:
            break;
    }
}

// Created on first use and then only moved, so a mouse move needs no rebuild. Its z value of 20
// keeps it above the selection marks at 10.
void DesignCanvas::showGhost(const QRectF& millimetres) {
    if (!m_ghost) {
        m_ghost =
            m_scene->addRect(QRectF(), QPen(QColor(0x20, 0x60, 0xD0), 0, Qt::DotLine), QColor(0x20, 0x60, 0xD0, 0x20));
        m_ghost->setZValue(20);
    }
    m_ghost->setRect(millimetres);
}

void DesignCanvas::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || m_drag == Drag::None)
        return QGraphicsView::mouseReleaseEvent(event);
    m_now = mapToScene(event->position().toPoint());
    // The drag ends before the document is touched, so the redraw that follows a change finds no
    // drag under way.
    const Drag drag = std::exchange(m_drag, Drag::None);
    if (m_ghost) {
        // removeItem passes ownership to the caller, so the unique_ptr deletes the ghost. It
        // cannot be left to rebuild, since a move that is too short changes nothing and causes no
        // redraw.
        const std::unique_ptr<QGraphicsRectItem> gone(std::exchange(m_ghost, nullptr));
        m_scene->removeItem(gone.get());  // taken back from the scene
    }
    const QPointF delta = m_now - m_pressed;
    switch (drag) {
        case Drag::Move:
            // Less than half a grid step both ways counts as a click, so a slight shake of the
            // hand does not move objects.
            if (!m_selection.isEmpty() && (qAbs(delta.x()) >= kGrid / 2 || qAbs(delta.y()) >= kGrid / 2)) {
                // The first object lands on the grid; the others keep their distance to it
                const ReportObject& first = m_document.object(m_selection.first());
                const int from = m_document.place(m_selection.first()).section;
                const int to = sectionAt(mapFromScene(m_now)).first;
                // Objects from several bands are not gathered into the target band; they stay in
                // their own and only shift.
                const bool oneBand = std::all_of(m_selection.begin(), m_selection.end(),
                                                 [&](ObjectId id) { return m_document.place(id).section == from; });
                const double dx = snap(first.x + delta.x()) - first.x;
                if (to >= 0 && to != from && oneBand) {  // dropped on another band: taken into it
                    // Goes through scene coordinates: y 5 in a band at 0, dragged down 30 into a
                    // band at 20, gives 5 + 0 + 30 - 20 = 15.
                    const double y = first.y + bandTop(from) + delta.y() - bandTop(to);
                    m_document.moveToSection(m_selection, to, dx, snap(y) - first.y);
                } else {
                    // Also taken when the drop is outside the bands: the objects keep their band
                    // and move by the dragged distance.
                    m_document.moveObjects(m_selection, dx, snap(first.y + delta.y()) - first.y);
                }
            }
            break;
        case Drag::Resize: {
            const ReportObject& o = m_document.object(m_selection.first());
            const double width = qMax(kGrid, snap(o.width + delta.x())),
                         height = qMax(kGrid, snap(o.height + delta.y()));
            m_document.setGeometry(m_selection.first(), QRectF(o.x, o.y, width, height));
            break;
        }
        case Drag::Band:
            m_document.setSectionHeight(m_band,
                                        qMax(0.0, snap(m_document.report().sections[m_band].height + delta.y())));
            break;
        case Drag::Rubber: {
            // Normalized because dragging up or left gives negative sizes. A click without
            // movement leaves an empty rectangle, which intersects nothing, so it adds no object.
            const QRectF band = QRectF(m_pressed, m_now).normalized();
            const QList<ReportSection>& sections = m_document.report().sections;
            for (const ReportSection& section : sections)
                for (const ReportObject& o : section.objects)
                    if (band.intersects(objectRect(o.id)) && !m_selection.contains(o.id))
                        m_selection << o.id;
            rebuild();
            Q_EMIT selectionChanged();
            break;
        }
        case Drag::None:
            break;
    }
}

void DesignCanvas::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && m_placing) {
        m_placing.reset();
        viewport()->unsetCursor();
        return;
    }
    // Without a selection the keys go to the view, where the arrows scroll.
    if (m_selection.isEmpty())
        return QGraphicsView::keyPressEvent(event);
    double dx = 0, dy = 0;
    switch (event->key()) {
        case Qt::Key_Left:
            dx = -kKeyStep;
            break;
        case Qt::Key_Right:
            dx = kKeyStep;
            break;
        case Qt::Key_Up:
            dy = -kKeyStep;
            break;
        case Qt::Key_Down:
            dy = kKeyStep;
            break;
        case Qt::Key_Delete: {
            // Emptied before the removal for the same reason as in cutSelection.
            const QList<ObjectId> gone = std::exchange(m_selection, {});
            m_document.removeObjects(gone);
            Q_EMIT selectionChanged();
            return;
        }

        default:
            return QGraphicsView::keyPressEvent(event);
    }
    // Moves by the bare key step without snapping, so objects can be set off the grid.
    m_document.moveObjects(m_selection, dx, dy, true);
}
