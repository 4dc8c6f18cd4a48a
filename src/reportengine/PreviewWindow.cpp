/*
 * Shows a report one page at a time, painted into an image inside a scroll area, while the
 * remaining pages may still be laid out in the background. Changes of page, zoom or page store
 * lead to render(), which takes the page from m_store, paints it at scale() and updates the page
 * label through showProgress(). m_more is set exactly while a layout is under way: a timer has
 * layOutSome() call it in short slices, and stopLayout() drops it. The toolbar commands call the
 * public callbacks, which the owner should set before showing the window, because showEvent()
 * hides the buttons of those left empty.
 */
#include "PreviewWindow.h"

#include "PageStore.h"

#include "platform/Errors.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QElapsedTimer>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QWheelEvent>

namespace {

// At zoom 1.0 an inch of paper takes 96 pixels, so a page 210 mm wide is drawn 794 pixels wide.
constexpr double kScreenDpi = 96.0;
constexpr double kZoomStep = 1.25;
constexpr int kSliceMs = 20;  // of laying out between two looks at the window's events

}  // namespace

PreviewWindow::PreviewWindow(PageModel model, const QString& title, QWidget* parent)
    : QMainWindow(parent, Qt::Window),
      m_store(std::make_shared<PageStore>(std::move(model))) {
    setObjectName(QStringLiteral("CrpePreview"));
    setWindowTitle(title);
    // Closing just hides the window, so its pages and state can still be read, and it can be shown
    // again, until its owner or parent deletes it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    QToolBar* bar = addToolBar(QStringLiteral("Pregled"));
    bar->setObjectName(QStringLiteral("PreviewTools"));
    bar->setMovable(false);
    // Adds one toolbar command. All the keys trigger it, but the tooltip names only the first, so
    // the main key belongs at the front of the list.
    const auto action = [this, bar](const char* name, QStyle::StandardPixmap icon, const QString& text,
                                    const QList<QKeySequence>& keys, auto slot) {
        QAction* a = bar->addAction(style()->standardIcon(icon), text);
        a->setObjectName(QString::fromLatin1(name));
        a->setShortcuts(keys);
        a->setToolTip(keys.isEmpty()
                          ? text
                          : text + QStringLiteral(" (") + keys.first().toString(QKeySequence::NativeText) + u')');
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    action("FirstPage", QStyle::SP_MediaSkipBackward, QStringLiteral("Prva stran"),
           {QKeySequence(Qt::CTRL | Qt::Key_Home), QKeySequence(Qt::Key_Home)}, [this] { showPage(0); });
    action("PreviousPage", QStyle::SP_MediaSeekBackward, QStringLiteral("Prejšnja stran"),
           {QKeySequence(Qt::Key_PageUp)}, [this] { showPage(m_page - 1); });
    m_pageLabel = new QLabel(bar);
    m_pageLabel->setObjectName(QStringLiteral("PageNumber"));
    m_pageLabel->setMinimumWidth(90);
    m_pageLabel->setAlignment(Qt::AlignCenter);
    bar->addWidget(m_pageLabel);
    m_goTo = new QLineEdit(bar);
    m_goTo->setObjectName(QStringLiteral("GoToPage"));
    m_goTo->setPlaceholderText(QStringLiteral("Stran"));
    m_goTo->setToolTip(QStringLiteral("Pojdi na stran"));
    // QLineEdit sends returnPressed only for input the validator accepts, so an empty field or 0
    // does nothing. Numbers past the last page do get through, and showPage() brings them down to
    // it.
    m_goTo->setValidator(new QIntValidator(1, 1 << 30, m_goTo));
    m_goTo->setMaximumWidth(50);
    connect(m_goTo, &QLineEdit::returnPressed, this, [this] {
        showPage(m_goTo->text().toInt() - 1);
        m_goTo->clear();
    });
    bar->addWidget(m_goTo);
    action("NextPage", QStyle::SP_MediaSeekForward, QStringLiteral("Naslednja stran"), {QKeySequence(Qt::Key_PageDown)},
           [this] { showPage(m_page + 1); });
    action("LastPage", QStyle::SP_MediaSkipForward, QStringLiteral("Zadnja stran"),
           {QKeySequence(Qt::CTRL | Qt::Key_End), QKeySequence(Qt::Key_End)}, [this] { showPage(pageCount() - 1); });
    bar->addSeparator();
    m_zoomBox = new QComboBox(bar);
    m_zoomBox->setObjectName(QStringLiteral("Zoom"));
    // Tab and the wheel do not move the focus into the box, where the paging keys would change the
    // zoom choice instead of the page.
    m_zoomBox->setFocusPolicy(Qt::ClickFocus);
    m_zoomBox->addItem(QStringLiteral("Cela stran"), kWholePage);
    m_zoomBox->addItem(QStringLiteral("Širina strani"), kFitWidth);
    // The item's data is the scale itself, 0.75 for 75 %, and the two fit items hold their
    // negative levels, so one handler can pass any of them to setZoom().
    for (int percent : {50, 75, 100, 125, 150, 200})
        m_zoomBox->addItem(QStringLiteral("%1 %").arg(percent), percent / 100.0);
    m_zoomBox->setCurrentIndex(m_zoomBox->findData(1.0));
    // `activated` comes only from the user's choice, so the setCurrentIndex() in setZoom() does
    // not lead back here.
    connect(m_zoomBox, &QComboBox::activated, this,
            [this](int index) { setZoom(m_zoomBox->itemData(index).toDouble()); });
    bar->addWidget(m_zoomBox);
    bar->addSeparator();
    // The callback is looked up when the command is triggered, so it can be set or replaced after
    // construction. The same holds for the other three.
    m_print =
        action("Print", QStyle::SP_FileDialogDetailedView, QStringLiteral("Tiskaj"), {QKeySequence::Print}, [this] {
            if (print)
                print();
        });
    m_printerSetup =
        action("PrinterSetup", QStyle::SP_FileDialogListView, QStringLiteral("Nastavitev tiskalnika"), {}, [this] {
            if (printerSetup)
                printerSetup();
        });
    m_export = action("Export", QStyle::SP_DialogSaveButton, QStringLiteral("Izvozi"), {QKeySequence::Save}, [this] {
        if (exportReport)
            exportReport();
    });
    m_refresh =
        action("Refresh", QStyle::SP_BrowserReload, QStringLiteral("Osveži"), {QKeySequence(Qt::Key_F5)}, [this] {
            if (refresh)
                refresh();
        });
    bar->addSeparator();
    m_search = new QLineEdit(bar);
    m_search->setObjectName(QStringLiteral("Search"));
    m_search->setPlaceholderText(QStringLiteral("Išči"));
    m_search->setMaximumWidth(120);
    connect(m_search, &QLineEdit::returnPressed, this, [this] { findText(m_search->text()); });
    bar->addWidget(m_search);
    m_cancel = action("Cancel", QStyle::SP_BrowserStop, QStringLiteral("Prekini"), {}, [this] { cancelLayout(); });
    m_cancel->setVisible(false);
    bar->addSeparator();
    QAction* closing = action("Close", QStyle::SP_DialogCloseButton, QStringLiteral("Zapri"),
                              {QKeySequence(Qt::Key_Escape)}, [this] { close(); });
    // The main commands say what they do beside their pictures.
    for (QAction* a : {m_print, m_export, closing})
        if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(a)))
            button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);

    m_canvas = new QLabel;
    m_canvas->setObjectName(QStringLiteral("Page"));
    m_canvas->setAlignment(Qt::AlignCenter);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("Pages"));
    // The scroll area takes ownership of the canvas but does not resize it, so render() has to
    // give it the size of each new image.
    m_scroll->setWidget(m_canvas);
    m_scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_scroll->setBackgroundRole(QPalette::Dark);
    // Wheel events arrive at the viewport and not at this window, so they are caught there before
    // the area scrolls.
    m_scroll->viewport()->installEventFilter(this);
    setCentralWidget(m_scroll);
    setFocusProxy(m_scroll);
    resize(900, 1000);
    connect(&m_layout, &QTimer::timeout, this, &PreviewWindow::layOutSome);
    // Has to come last: it uses the scroll area, the canvas, the page label and the cancel command
    // made above.
    render();
}

int PreviewWindow::pageCount() const { return m_store->pageCount(); }

// A reference must be returned even when the store has no model in memory, so one shared empty
// model stands in.
const PageModel& PreviewWindow::model() const {
    static const PageModel none;
    const PageModel* given = m_store->memory();
    return given ? *given : none;
}

void PreviewWindow::setPages(std::shared_ptr<PageStore> store, std::function<bool()> more) {
    // The old layout ends before its store is replaced, so no timer tick can run the former `more`
    // against the new pages.
    stopLayout();
    m_store = std::move(store);
    m_more = std::move(more);
    // Keeps the page where it can: index 6 with two pages in the new store becomes 1. With no
    // pages yet, qMax keeps the upper bound at 0 and the preview starts from the first page.
    m_page = qBound(0, m_page, qMax(0, pageCount() - 1));
    if (m_more)
        m_layout.start(0);
    showProgress();
    render();
}

// One timer tick of layout. Repainting the page on every tick would be wasted work, so it is done
// only when the first page appears or when the page shown can now print its total count; otherwise
// just the label changes.
void PreviewWindow::layOutSome() {
    if (!m_more)
        return;
    const int before = pageCount();
    QElapsedTimer slice;
    slice.start();
    bool more = true;
    try {
        // The clock is read between calls, so a slice runs over by as much as its last m_more()
        // takes.
        while (more && slice.elapsed() < kSliceMs)
            more = m_more();
    } catch (const std::exception& e) {
        // Stopped before the signal, so that a slot already finds layingOut() false. The pages
        // made before the failure stay in the store and are still shown.
        stopLayout();
        const QString message = dynamic_cast<const EKymError*>(&e) ? static_cast<const EKymError&>(e).message()
                                                                   : QString::fromLocal8Bit(e.what());
        statusBar()->showMessage(message);
        render();
        Q_EMIT LayoutFailed(message);
        return;
    }
    // Comes before the repaint so the label loses its "…", and before the signals so that slots
    // see the layout as ended.
    if (!more)
        stopLayout();
    if ((before == 0 && pageCount() > 0) || (m_shownUncounted && m_store->isCounted(m_page)))
        render();  // the first page, or the count the page shows
    else
        showProgress();
    if (pageCount() > before)
        Q_EMIT PagesAdded();
    if (!more)
        Q_EMIT LayoutFinished();
}

// Sends no signal; the callers announce how the layout ended. Clearing m_more destroys the
// callable with all it captured, so this must not be called from within m_more() itself.
void PreviewWindow::stopLayout() {
    m_layout.stop();
    m_more = nullptr;  // the layout and its rows go
    showProgress();
}

// Runs the rest of the layout in one go, without returning to the event loop, so the window does
// not react meanwhile and PagesAdded is not sent.
void PreviewWindow::finishLayout() {
    if (!m_more)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        while (m_more())
            ;
    } catch (...) {
        // Override cursors are stacked, so this one must be taken off on the failing path too. The
        // exception goes on to the caller, who asked for the pages; LayoutFailed is for failures
        // in the background.
        QApplication::restoreOverrideCursor();
        stopLayout();
        render();
        throw;
    }
    QApplication::restoreOverrideCursor();
    stopLayout();
    render();
    Q_EMIT LayoutFinished();
}

void PreviewWindow::cancelLayout() {
    if (!m_more)
        return;
    // The pages already made stay in the store and can still be viewed; the message gives their
    // number.
    stopLayout();
    statusBar()->showMessage(QStringLiteral("Priprava poročila je prekinjena pri strani %1.").arg(pageCount()));
    render();
    Q_EMIT LayoutFinished();
}

bool PreviewWindow::findText(const QString& text) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Starts behind the current page, so pressing Enter again moves to the next match. If there is
    // none it starts over from the first page, which also covers the current one: from index 4 it
    // looks from 5 on, then from 0.
    int found = m_store->find(text, m_page + 1);
    if (found < 0)
        found = m_store->find(text, 0);
    QApplication::restoreOverrideCursor();
    if (found < 0) {
        statusBar()->showMessage(QStringLiteral("Besedila \"%1\" ni v poročilu.").arg(text));
        return false;
    }
    statusBar()->clearMessage();
    m_page = found;
    render();
    return true;
}

void PreviewWindow::showProgress() {
    if (m_more && !m_progress) {  // the status bar only for a report laid out while shown
        m_progress = new QProgressBar(statusBar());
        m_progress->setObjectName(QStringLiteral("Progress"));
        m_progress->setRange(0, 0);  // busy: the rows still to come are not known
        m_progress->setMaximumWidth(160);
        statusBar()->addPermanentWidget(m_progress);
    }
    if (m_progress)
        m_progress->setVisible(bool(m_more));
    m_cancel->setVisible(bool(m_more));
    // Reads "3 / 12 …" during a layout, "3 / 12" afterwards, and "0 / 0" as long as there is no
    // page.
    m_pageLabel->setText(QStringLiteral("%1 / %2%3")
                             .arg(pageCount() == 0 ? 0 : m_page + 1)
                             .arg(pageCount())
                             .arg(m_more ? QStringLiteral(" …") : QString()));
}

void PreviewWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Checked at each showing, because the callbacks are set after the constructor has run. A
    // hidden action does not react to its shortcut either.
    m_print->setVisible(bool(print));
    m_printerSetup->setVisible(bool(printerSetup));
    m_export->setVisible(bool(exportReport));
    m_refresh->setVisible(bool(refresh));
    m_scroll->setFocus();
}

void PreviewWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // Fit levels are negative and depend on the room in the window. A fixed scale gives the same
    // image at any window size.
    if (m_zoom < 0)
        render();
}

void PreviewWindow::showPage(int index) {
    // Callers may pass any index: -1 from the first page becomes 0, and one past the end becomes
    // the last page.
    const int page = qBound(0, index, qMax(0, pageCount() - 1));
    if (page == m_page && !m_image.isNull())
        return;
    m_page = page;
    render();
}

void PreviewWindow::setZoom(double zoom) {
    // The fit levels are let through first, since the bounds would turn -1 into 0.1. Other scales
    // are held between 10 % and 800 %.
    m_zoom = zoom == kFitWidth || zoom == kWholePage ? zoom : qBound(0.1, zoom, 8.0);
    const int index = m_zoomBox->findData(m_zoom);
    if (index >= 0)
        m_zoomBox->setCurrentIndex(index);
    else
        m_zoomBox->setEditText(QString());
    render();
}

void PreviewWindow::setModel(PageModel model) {
    // As in setPages(), a running layout is dropped before the store it belongs to; the new model
    // is complete, so no other is started.
    stopLayout();
    m_store = std::make_shared<PageStore>(std::move(model));
    m_page = qBound(0, m_page, qMax(0, pageCount() - 1));
    render();
}

QString PreviewWindow::pageText() const { return m_pageLabel->text(); }

// Turns the chosen zoom into a real scale. With a viewport of 808 by 608 pixels and a page of 210
// by 297 mm, the width allows 800 / 793.7 = 1.01 and the height 600 / 1122.5 = 0.53; fitting the
// width takes the first, the whole page the smaller.
double PreviewWindow::scale() const {
    if (m_zoom > 0)
        return m_zoom;
    const double mmToPx = kScreenDpi / 25.4;
    const QSize room = m_scroll->viewport()->size() - QSize(8, 8);
    const double byWidth = room.width() / (m_store->pageSize().width() * mmToPx);
    const double byHeight = room.height() / (m_store->pageSize().height() * mmToPx);
    return qBound(0.1, m_zoom == kFitWidth ? byWidth : qMin(byWidth, byHeight), 8.0);
}

void PreviewWindow::render() {
    const double zoom = scale();
    const double pxPerMm = kScreenDpi * zoom / 25.4;
    const QSize size(qRound(m_store->pageSize().width() * pxPerMm), qRound(m_store->pageSize().height() * pxPerMm));
    m_shown = m_store->at(m_page);
    // Remembered for layOutSome(), which paints this page again once its count is known.
    m_shownUncounted = m_page < pageCount() && !m_store->isCounted(m_page);
    m_image = QImage(size, QImage::Format_RGB32);
    // Gives the image the resolution of the zoom, 3780 dots per metre at 100 %, so that fonts
    // sized in points grow along with the page.
    const int dotsPerMeter = qRound(kScreenDpi * zoom / 0.0254);
    m_image.setDotsPerMeterX(dotsPerMeter);
    m_image.setDotsPerMeterY(dotsPerMeter);
    m_image.fill(Qt::white);
    {
        // The painter lives in a block of its own because it must have finished with the image
        // before the image is turned into a pixmap.
        QPainter painter(&m_image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        paintPage(m_shown, painter);
    }
    m_canvas->setPixmap(QPixmap::fromImage(m_image));
    m_canvas->resize(size);
    showProgress();
}

void PreviewWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Plus || event->key() == Qt::Key_Minus) {
        // Steps from the scale shown, not from m_zoom, so it works from a fit level too: a whole
        // page shown at 0.64 goes to 0.8 and from then on stays fixed when the window is resized.
        setZoom(scale() * (event->key() == Qt::Key_Plus ? kZoomStep : 1 / kZoomStep));
        return;
    }
    QMainWindow::keyPressEvent(event);
}

bool PreviewWindow::eventFilter(QObject* watched, QEvent* event) {
    // True from wheel() means the event was used up; false lets the scroll area handle it as
    // usual.
    if (watched == m_scroll->viewport() && event->type() == QEvent::Wheel)
        return wheel(static_cast<QWheelEvent*>(event));
    return QMainWindow::eventFilter(watched, event);
}

// Ctrl and the wheel zoom; the wheel past the top or bottom of a page turns it.
bool PreviewWindow::wheel(QWheelEvent* event) {
    const int delta = event->angleDelta().y();
    // A purely horizontal movement has no vertical part and is left to the scroll area.
    if (delta == 0)
        return false;
    if (event->modifiers() & Qt::ControlModifier) {
        setZoom(scale() * (delta > 0 ? kZoomStep : 1 / kZoomStep));
        return true;
    }
    QScrollBar* bar = m_scroll->verticalScrollBar();
    // A page that fits the window has its minimum and maximum at the same value, so each wheel
    // event turns the page. On the last page so far the event falls through to the scroll area.
    if (delta < 0 && bar->value() >= bar->maximum() && m_page + 1 < pageCount()) {
        showPage(m_page + 1);
        bar->setValue(bar->minimum());
        return true;
    }
    if (delta > 0 && bar->value() <= bar->minimum() && m_page > 0) {
        showPage(m_page - 1);
        // Going back lands at the bottom of the previous page, so reading continues upwards. The
        // maximum is read after showPage(), when it belongs to the new page.
        bar->setValue(bar->maximum());
        return true;
    }
    return false;  // the scroll area scrolls the page
}

void PreviewWindow::closeEvent(QCloseEvent* event) {
    QMainWindow::closeEvent(event);
    // Without this the timer would go on laying out pages for a closed window. LayoutFinished is
    // sent before WindowClosed, so listeners learn of the layout's end first.
    if (m_more) {
        stopLayout();
        Q_EMIT LayoutFinished();
    }
    if (QWidget* owner = parentWidget())
        owner->window()->activateWindow();  // the keys go back to the window that ran the report
    Q_EMIT WindowClosed();
}
