/*
 * Plays the user at message and input dialogs. Each call first records what the dialog showed,
 * then takes the next scripted reply from the front of its list, so replies are used up in call
 * order.
 */
#include "ScriptedDialogPresenter.h"

#include <QLineEdit>

QStringList ScriptedDialogPresenter::texts() const {
    QStringList all;
    for (const Shown& s : shown)
        all << s.text;
    return all;
}

int ScriptedDialogPresenter::runMessage(TMessageForm& dialog) {
    shown.append({dialog.windowTitle(), dialog.text(), dialog.pos(), dialog.size()});
    return answers.isEmpty() ? dialog.defaultResult() : answers.takeFirst();
}

int ScriptedDialogPresenter::runInput(TInputQueryForm& dialog) {
    shown.append({dialog.windowTitle(), dialog.prompt(), dialog.pos(), dialog.size()});
    if (inputs.isEmpty())
        return mrOk;
    const std::optional<QString> answer = inputs.takeFirst();
    // A cancelled input leaves the dialog's edit field as it was.
    if (!answer)
        return mrCancel;
    dialog.edit()->setText(*answer);
    return mrOk;
}
