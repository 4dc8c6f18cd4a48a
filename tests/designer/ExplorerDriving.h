#pragma once

#include "designer/Designer.h"

#include <QPointF>
#include <QStringList>

class QTreeWidgetItem;

// The explorer's item at a path of captions ("Tabele", "NRC", "LOT"); null when there is none.
QTreeWidgetItem* ExplorerItem(TFDesigner& window, const QStringList& path);
// Drops what the explorer's item carries on the canvas at a point of a
// section, as a drag from the explorer ends (enter, move, drop).
void DropOnCanvas(TFDesigner& window, QTreeWidgetItem* item, int section, QPointF millimetres);
// Drags one explorer item onto another, as a drag in the explorer ends; true
// when the explorer took the drop.
bool DropOnExplorer(TFDesigner& window, QTreeWidgetItem* dragged, QTreeWidgetItem* onto);
