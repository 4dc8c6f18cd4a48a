/*
 * Plays out drags from the explorer without a real mouse: the tree's model packs the current item
 * into mime data, and hand-made enter, move and drop events carry it to the canvas or back to the
 * tree. ExplorerItem finds the items that both drop functions take.
 */
#include "ExplorerDriving.h"

#include "designer/DesignCanvas.h"
#include "designer/FieldExplorer.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>

void DropOnCanvas(TFDesigner& window, QTreeWidgetItem* item, int section, QPointF millimetres) {
    QTreeWidget& tree = window.explorer().tree();
    tree.setCurrentItem(item);
    // The events only borrow this data, so it must live until the drop is handled; sendEvent
    // returns after that.
    std::unique_ptr<QMimeData> data(tree.model()->mimeData({tree.currentIndex()}));
    ASSERT_NE(data, nullptr);
    QWidget* surface = window.canvas().viewport();
    const QPoint at = window.canvas().viewPoint(section, millimetres);
    QDragEnterEvent enter(at, Qt::CopyAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(surface, &enter);
    // A failed ASSERT leaves this helper alone; the calling test runs on.
    ASSERT_TRUE(enter.isAccepted());
    QDragMoveEvent move(at, Qt::CopyAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(surface, &move);
    ASSERT_TRUE(move.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(surface, &drop);
    EXPECT_TRUE(drop.isAccepted());
}

bool DropOnExplorer(TFDesigner& window, QTreeWidgetItem* dragged, QTreeWidgetItem* onto) {
    QTreeWidget& tree = window.explorer().tree();
    tree.setCurrentItem(dragged);
    std::unique_ptr<QMimeData> data(tree.model()->mimeData({tree.currentIndex()}));
    if (!data)
        return false;
    // The item's rectangle is in viewport coordinates, so scroll first and measure afterwards.
    tree.scrollToItem(onto);
    const QPoint at = tree.visualItemRect(onto).center();
    QDragEnterEvent enter(at, Qt::CopyAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(tree.viewport(), &enter);
    QDragMoveEvent move(at, Qt::CopyAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(tree.viewport(), &move);
    // The answer to the move decides, as it is given for the item under the point.
    if (!move.isAccepted())
        return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(tree.viewport(), &drop);
    return drop.isAccepted();
}

QTreeWidgetItem* ExplorerItem(TFDesigner& window, const QStringList& path) {
    QTreeWidget& tree = window.explorer().tree();
    QTreeWidgetItem* item = nullptr;
    for (const QString& step : path) {
        QTreeWidgetItem* found = nullptr;
        const int count = item ? item->childCount() : tree.topLevelItemCount();
        for (int i = 0; i < count && !found; ++i) {
            QTreeWidgetItem* child = item ? item->child(i) : tree.topLevelItem(i);
            // "LOT" matches "LOT" and "LOT  (...", but not "LOTA"; the first match wins.
            if (child->text(0) == step || child->text(0).startsWith(step + QStringLiteral("  (")))
                found = child;
        }
        if (!found)
            return nullptr;
        item = found;
    }
    // An empty path gives null too.
    return item;
}
