#pragma once

#include "PageModel.h"

#include <QMainWindow>

#include <functional>

class QComboBox;
class QLabel;
class QScrollArea;

// The preview of a laid-out report: one page at a time, zoom, paging by
// buttons, keys and the mouse wheel, print, printer set-up, export, refresh
// and close. It is a window of its own beside the window that ran the report
// (its parent), so both take input while a modal window waits behind it.
// Closing raises WindowClosed.
class PreviewWindow : public QMainWindow {
    Q_OBJECT
public:
    PreviewWindow(PageModel model, const QString& title, QWidget* parent = nullptr);

    // What the buttons do; a button without one is hidden.
    std::function<void()> print;
    std::function<void()> printerSetup;
    std::function<void()> exportReport;
    std::function<void()> refresh;

    // Zoom levels besides the percentages.
    static constexpr double kFitWidth = -1;
    static constexpr double kWholePage = -2;

    int currentPage() const { return m_page; }  // from 0
    int pageCount() const { return int(m_model.pages.size()); }
    double zoom() const { return scale(); }  // the scale shown, 1.0 = 100 %
    void showPage(int index);
    void setZoom(double zoom);  // 1.0 = 100 %, or a fit level
    // New pages of the same report (a refresh); the page shown stays where it can.
    void setModel(PageModel model);
    const PageModel& model() const { return m_model; }
    const QImage& pageImage() const { return m_image; }
    QString pageText() const;  // "2 / 5"

Q_SIGNALS:
    void WindowClosed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void render();
    double scale() const;  // the zoom, with the fit levels worked out
    bool wheel(QWheelEvent* event);

    PageModel m_model;
    int m_page = 0;
    double m_zoom = 1.0;  // as chosen: a scale or a fit level
    QImage m_image;
    QLabel* m_canvas;
    QLabel* m_pageLabel;
    QScrollArea* m_scroll;
    QComboBox* m_zoomBox;
    QAction* m_print;
    QAction* m_printerSetup;
    QAction* m_export;
    QAction* m_refresh;
};
