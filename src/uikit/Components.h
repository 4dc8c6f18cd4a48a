#pragma once

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QVariant>

// What the windows' walkers read from a component: its "Tag" property (0
// when it has none) and whether it is a frame (its class or an ancestor is
// named TFrame).
inline int tagOf(const QObject* component) { return component->property("Tag").toInt(); }

inline bool isFrame(const QObject* component) {
    for (const QMetaObject* m = component->metaObject(); m; m = m->superClass())
        if (QString::fromLatin1(m->className()).compare(QStringLiteral("TFrame"), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The components a window (or frame) owns, in the order they were made: not
// those of a frame inside it, nor the parts of composite controls (a combo
// box's list, a tab bar's buttons, the buttons of a key-hint panel).
QList<QObject*> ownedComponents(QObject* root);
