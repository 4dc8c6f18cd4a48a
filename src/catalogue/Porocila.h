#pragma once

#include <QMainWindow>

// The catalogue window, the program's main window in interactive mode.
class TFPorocila : public QMainWindow {
    Q_OBJECT
public:
    explicit TFPorocila(QWidget* parent = nullptr);

    QString ProgramFilter;
    QString CatalogueReportDir;

public Q_SLOTS:
    void FormCreate();
    void FormShow();

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool m_shown = false;
};
