#pragma once

#include "DesignDocument.h"

#include <QGraphicsView>
#include <QList>

#include <optional>

class QGraphicsRectItem;
class QGraphicsScene;

// The report's sections as bands one under the other, each with its name and
// a ruler at the left, a ruler in millimetres across the top and a grid, and
// their objects where they stand, drawn from the document:
// a view that never holds the truth. Objects are selected by click, Shift
// and a rubber band; the mouse and the arrow keys move them, the mouse
// resizes one by its lower right corner and a band by its lower edge,
// Delete removes them. Positions snap to the grid.
class DesignCanvas : public QGraphicsView {
    Q_OBJECT
public:
    static constexpr double kPixelsPerMm = 4;
    static constexpr double kLabelWidth = 30;  // millimetres left of the page for the band's name
    static constexpr double kGrid = 1;         // millimetres
    static constexpr double kKeyStep = 0.5;    // millimetres an arrow key moves
    static constexpr double kRulerStep = 5;    // millimetres between the grid's lines
    static constexpr double kRulerHeight = 6;  // millimetres of the ruler above the bands

    explicit DesignCanvas(DesignDocument& document, QWidget* parent = nullptr);

    QList<ObjectId> selection() const { return m_selection; }
    void select(const QList<ObjectId>& objects);
    // The band whose properties show: the first selected object's, else the
    // band last clicked (on its name or an empty place); -1 for none.
    int currentSection() const {
        return m_selection.isEmpty() ? m_clickedSection : m_document.place(m_selection.first()).section;
    }
    // Where a section's band starts, in millimetres from the canvas's top.
    double bandTop(int section) const;
    // A point of a section, in the view's pixels (for tests and drops).
    QPoint viewPoint(int section, QPointF millimetres) const;
    // The section and the point of it under a point of the view; section -1 outside.
    QPair<int, QPointF> sectionAt(QPoint viewPoint) const;

    // A band's name as the author reads it.
    static QString sectionName(const ReportSection& section);

    // The canvas enlarged by a factor (1: kPixelsPerMm pixels a millimetre);
    // Ctrl with the wheel zooms too.
    void setZoom(double factor);
    double zoom() const { return m_zoom; }
    // The zoom at which the bands with their names fill the view's width.
    void fitWidth();

    // The next click in a band places this object there (the tool bar's objects).
    void placeOnClick(const ReportObject& object);
    // Copy, cut and paste of the selection: pasted where the author last
    // clicked an empty place of a band, else a little to the right in the
    // band of the first selected object, or where the copies came from.
    void copySelection();
    void cutSelection();
    void paste();
    // The selection lined up with, or sized as, its first object.
    enum class Alike { Left, Top, Right, Bottom, Width, Height };
    void makeAlike(Alike what);

Q_SIGNALS:
    void selectionChanged();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;  // the page's width once it can be worked in
    // An object dragged from the explorer lands where it is dropped
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    enum class Drag { None, Move, Resize, Band, Rubber };
    void rebuild();
    double pageWidth() const;
    static double snap(double millimetres) { return qRound(millimetres / kGrid) * kGrid; }
    ObjectId objectAt(QPointF scenePoint) const;  // 0 for none
    int bandAt(double sceneY) const;              // the band at a height of the scene; -1 for none
    QRectF objectRect(ObjectId id) const;         // in the scene, millimetres

    DesignDocument& m_document;
    QGraphicsScene* m_scene;
    double m_zoom = 1;
    bool m_fitted = false;
    QList<ObjectId> m_selection;
    Drag m_drag = Drag::None;
    QPointF m_pressed;  // scene millimetres
    QPointF m_now;
    int m_band = -1;  // the band whose edge is dragged
    int m_clickedSection = -1;
    std::optional<ReportObject> m_placing;
    QGraphicsRectItem* m_ghost = nullptr;  // where a drag would put things; the scene owns it
    void showGhost(const QRectF& millimetres);
    QList<QPair<int, ReportObject>> m_copied;      // with the band each came from
    std::optional<QPair<int, QPointF>> m_pasteAt;  // the empty place last clicked: band and millimetres
};
