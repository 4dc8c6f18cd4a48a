#pragma once

#include "uikit/DialogPresenter.h"
#include "uikit/SloDial3.h"

#include <QList>
#include <QPoint>
#include <QSize>
#include <QStringList>

#include <optional>

// Answers the system's dialogs for a test and records what they showed.
// Installed for its lifetime.
class ScriptedDialogPresenter : public DialogPresenter {
public:
    struct Shown {
        QString caption;
        QString text;  // the message, or the prompt of an input dialog
        QPoint position;
        QSize size;
    };

    ScriptedDialogPresenter() : m_scope(*this) {}

    // Results for the next message dialogs, in order; then the default button.
    QList<int> answers;
    // Values for the next input dialogs (nullopt: cancelled); then OK unchanged.
    QList<std::optional<QString>> inputs;

    QList<Shown> shown;
    QStringList texts() const;

    int runMessage(TMessageForm& dialog) override;
    int runInput(TInputQueryForm& dialog) override;

private:
    ScopedDialogPresenter m_scope;
};
