#pragma once

#include "PageModel.h"

#include <QMainWindow>

#include <functional>

class QComboBox;
class QLabel;
class QScrollArea;

// The preview of a laid-out report: one page at a time, zoom, page
// navigation, print, export and close. Closing raises WindowClosed.
class PreviewWindow : public QMainWindow {
    Q_OBJECT
public:
    PreviewWindow(PageModel model, const QString& title, QWidget* parent = nullptr);

    // What the print and export buttons do; a button without one is hidden.
    std::function<void()> print;
    std::function<void()> exportReport;

    int currentPage() const { return m_page; }  // from 0
    int pageCount() const { return int(m_model.pages.size()); }
    double zoom() const { return m_zoom; }
    void showPage(int index);
    void setZoom(double zoom);  // 1.0 = 100 %
    const QImage& pageImage() const { return m_image; }

Q_SIGNALS:
    void WindowClosed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void render();

    PageModel m_model;
    int m_page = 0;
    double m_zoom = 1.0;
    QImage m_image;
    QLabel* m_canvas;
    QLabel* m_pageLabel;
    QScrollArea* m_scroll;
    QComboBox* m_zoomBox;
    QAction* m_print;
    QAction* m_export;
};
