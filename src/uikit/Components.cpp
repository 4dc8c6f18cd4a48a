/*
 * Lists the descendants of a window or frame that count as its own components, leaving out the
 * insides of composite controls and nested frames.
 */
#include "Components.h"

#include "Panel.h"
#include "RadioGroup.h"
#include "XPanel.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QTabBar>

namespace {

bool isInnerPart(const QObject* o, const QObject* root) {
    if (o->objectName().startsWith(QStringLiteral("qt_")))
        return true;
    // The walk begins at the parent and stops before root: a nested frame is itself listed, its
    // contents are not, and root's own kind plays no part.
    for (const QObject* p = o->parent(); p && p != root; p = p->parent())
        if (qobject_cast<const QTabBar*>(p) || qobject_cast<const QAbstractSpinBox*>(p) ||
            qobject_cast<const QComboBox*>(p) || qobject_cast<const QAbstractItemView*>(p) ||
            qobject_cast<const TXPanel*>(p) || qobject_cast<const TRadioGroup*>(p) || qobject_cast<const TPanel*>(p) ||
            isFrame(p))
            return true;
    return false;
}

}  // namespace

QList<QObject*> ownedComponents(QObject* root) {
    QList<QObject*> owned;
    for (QObject* o : root->findChildren<QObject*>())
        if (!isInnerPart(o, root))
            owned << o;
    return owned;
}
