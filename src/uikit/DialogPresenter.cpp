/*
 * Decides who answers a dialog: a presenter put in place through install() comes first, otherwise
 * the platform name picks between a modal run and a logged automatic answer. The pointer behind
 * installed() is the shared state, and it is not owned, so a presenter must stay alive for as long
 * as it is installed.
 */
#include "DialogPresenter.h"

#include "SloDial3.h"

#include "platform/ErrorLog.h"

#include <QGuiApplication>

#include <cstdio>

namespace {

DialogPresenter*& installed() {
    static DialogPresenter* presenter = nullptr;
    return presenter;
}

bool withoutScreen() {
    const QString platform = QGuiApplication::platformName();
    return platform == QStringLiteral("offscreen") || platform == QStringLiteral("minimal");
}

void logUnattended(const QString& caption, const QString& text) {
    QString oneLine = text;
    oneLine.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(u'\r', u' ').replace(u'\n', u' ');
    ErrorLog::appendToProgramLog(caption + QStringLiteral(": ") +
                                 oneLine);  // without a writable log the answer is still given
    // The caller of an unattended run reads it on standard error.
    std::fprintf(stderr, "%s\n", (caption + QStringLiteral(": ") + oneLine).toLocal8Bit().constData());
    std::fflush(stderr);
}

}  // namespace

DialogPresenter& DialogPresenter::current() {
    // Looked up on each call, so an installed presenter wins even on the offscreen platform.
    if (installed())
        return *installed();
    static GuiDialogPresenter gui;
    static HeadlessDialogPresenter headless;
    if (withoutScreen())
        return headless;
    return gui;
}

DialogPresenter* DialogPresenter::install(DialogPresenter* presenter) {
    DialogPresenter* previous = installed();
    installed() = presenter;
    return previous;
}

int GuiDialogPresenter::runMessage(TMessageForm& dialog) { return dialog.exec(); }

int GuiDialogPresenter::runInput(TInputQueryForm& dialog) { return dialog.exec(); }

int HeadlessDialogPresenter::runMessage(TMessageForm& dialog) {
    logUnattended(dialog.windowTitle(), dialog.text());
    return dialog.defaultResult();
}

// The edit is left untouched, so with mrOk InputQueryDlg returns the value the form was prefilled
// with.
int HeadlessDialogPresenter::runInput(TInputQueryForm& dialog) {
    logUnattended(dialog.windowTitle(), dialog.prompt());
    return mrOk;
}
