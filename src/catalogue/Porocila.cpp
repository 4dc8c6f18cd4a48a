#include "Porocila.h"

#include "core/Data.h"
#include "platform/AppPaths.h"
#include "uikit/SloDial3.h"

#include <QGuiApplication>
#include <QScreen>

TFPorocila::TFPorocila(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("FPorocila"));
    setFixedSize(639, 423);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
    setCentralWidget(new QWidget(this));
    FormCreate();
}

void TFPorocila::FormCreate() {
    if (D && D->StartupMessages)
        InfoDlg(QStringLiteral("Porocila.Create"));
    if (D)
        D->Trace(QStringLiteral("porcre1"));
    ProgramFilter = QStringLiteral("POROCILA");
    CatalogueReportDir = AppPaths::reportFolder();
}

void TFPorocila::FormShow() {
    if (D)
        setWindowTitle(windowTitle() + D->FileVersion);
}

void TFPorocila::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}
