/*
 * Adds to the coloured window a translation component made once, a repeat of the focused control's
 * enter handling on activation, and a signal at each showing.
 */
#include "Translatable.h"

#include "translation/KymPrevod.h"

#include <QApplication>
#include <QFocusEvent>

TTranslatable::TTranslatable(QWidget* parent) : TKymColorForm(parent) {}

void TTranslatable::AfterConstruction() {
    // Tested before the base call, which sets the flag; afterwards the component would never be
    // made.
    if (constructed())
        return;
    TKymColorForm::AfterConstruction();
    m_prevod = new TKymPrevod(this);
}

bool TTranslatable::event(QEvent* event) {
    const bool handled = TKymColorForm::event(event);
    // Coming back to the window runs the focused control's enter handling again.
    if (event->type() == QEvent::WindowActivate && isActiveWindow())
        if (QWidget* control = focusWidget(); control && control != this)
            QCoreApplication::postEvent(control, new QFocusEvent(QEvent::FocusIn, Qt::ActiveWindowFocusReason));
    return handled;
}

void TTranslatable::showEvent(QShowEvent* event) {
    TKymColorForm::showEvent(event);
    Q_EMIT FormShown(this);
}
