#pragma once

#include "PageModel.h"

#include <QMainWindow>
#include <QTimer>

#include <functional>
#include <memory>

class PageStore;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QScrollArea;

// The preview of a laid-out report: one page at a time, zoom, paging by
// buttons, keys and the mouse wheel, print, printer set-up, export, refresh
// and close. It is a window of its own beside the window that ran the report
// (its parent), so both take input while a modal window waits behind it.
// Closing raises WindowClosed. A long report is shown from its page store
// while the rest is laid out from the event loop: the page count grows,
// Prekini stops it, and pages showing their count are painted again once it
// is known.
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
    int pageCount() const;
    double zoom() const { return scale(); }  // the scale shown, 1.0 = 100 %
    void showPage(int index);
    void setZoom(double zoom);  // 1.0 = 100 %, or a fit level
    // New pages of the same report (a refresh); the page shown stays where it can.
    void setModel(PageModel model);
    // The pages setModel gave; empty while they come from a page store.
    const PageModel& model() const;
    // Pages still being laid out into `store`: `more` lays out some more and
    // returns false once the report is finished; an exception stops it.
    void setPages(std::shared_ptr<PageStore> store, std::function<bool()> more);
    bool layingOut() const { return bool(m_more); }
    void finishLayout();  // the rest now: printing and exporting need every page
    void cancelLayout();
    const PageStore& pages() const { return *m_store; }
    const Page& shownPage() const { return m_shown; }
    // Shows the next page from the current one whose texts contain `text`; false when none.
    bool findText(const QString& text);
    const QImage& pageImage() const { return m_image; }
    QString pageText() const;  // "2 / 5"

Q_SIGNALS:
    void WindowClosed();
    void PagesAdded();
    void LayoutFinished();  // the layout ended: every page made, or cancelled, or the window closed
    void LayoutFailed(const QString& message);

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void render();
    void layOutSome();
    void stopLayout();
    void showProgress();
    double scale() const;  // the zoom, with the fit levels worked out
    bool wheel(QWheelEvent* event);

    std::shared_ptr<PageStore> m_store;
    std::function<bool()> m_more;
    QTimer m_layout;
    Page m_shown;
    bool m_shownUncounted = false;  // shows a count not yet known
    int m_page = 0;
    double m_zoom = 1.0;  // as chosen: a scale or a fit level
    QImage m_image;
    QLabel* m_canvas;
    QLabel* m_pageLabel;
    QLineEdit* m_goTo;
    QLineEdit* m_search;
    QProgressBar* m_progress = nullptr;
    QAction* m_cancel;
    QScrollArea* m_scroll;
    QComboBox* m_zoomBox;
    QAction* m_print;
    QAction* m_printerSetup;
    QAction* m_export;
    QAction* m_refresh;
};
