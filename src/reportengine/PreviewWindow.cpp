/*
 * Shows one page of a laid-out report as a bitmap in a scroll area under a toolbar. Page changes,
 * zoom changes and a new model end in render(), which paints the page at scale() and updates
 * canvas and page label together. The chosen zoom stays in m_zoom, where a negative value is a fit
 * level that scale() works out from the viewport. The print, set-up, export and refresh commands
 * call functions the owner assigns, and showEvent hides those left empty, so they should be set
 * before the window is shown.
 */
#include "PreviewWindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QWheelEvent>

namespace {

// Zoom 1.0 means 96 pixels to the inch, so 25.4 mm of paper take 96 pixels at 100 %.
constexpr double kScreenDpi = 96.0;
// A step in multiplies by 1.25 and a step out by 0.8, so one each way returns to the same scale
// unless a bound cut it.
constexpr double kZoomStep = 1.25;

}  // namespace

PreviewWindow::PreviewWindow(PageModel model, const QString& title, QWidget* parent)
    : QMainWindow(parent, Qt::Window),
      m_model(std::move(model)) {
    setObjectName(QStringLiteral("CrpePreview"));
    setWindowTitle(title);
    // Closing only hides the window: the object lives on and can be shown again.
    setAttribute(Qt::WA_DeleteOnClose, false);
    QToolBar* bar = addToolBar(QStringLiteral("Pregled"));
    bar->setObjectName(QStringLiteral("PreviewTools"));
    bar->setMovable(false);
    // Makes one toolbar command and hands back its action, which showEvent needs for the optional
    // ones. The first key also goes into the tool tip, as in "Osveži (F5)".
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
    action("NextPage", QStyle::SP_MediaSeekForward, QStringLiteral("Naslednja stran"), {QKeySequence(Qt::Key_PageDown)},
           [this] { showPage(m_page + 1); });
    action("LastPage", QStyle::SP_MediaSkipForward, QStringLiteral("Zadnja stran"),
           {QKeySequence(Qt::CTRL | Qt::Key_End), QKeySequence(Qt::Key_End)}, [this] { showPage(pageCount() - 1); });
    bar->addSeparator();
    m_zoomBox = new QComboBox(bar);
    m_zoomBox->setObjectName(QStringLiteral("Zoom"));
    m_zoomBox->setFocusPolicy(Qt::ClickFocus);
    m_zoomBox->addItem(QStringLiteral("Cela stran"), kWholePage);
    m_zoomBox->addItem(QStringLiteral("Širina strani"), kFitWidth);
    for (int percent : {50, 75, 100, 125, 150, 200})
        m_zoomBox->addItem(QStringLiteral("%1 %").arg(percent), percent / 100.0);
    m_zoomBox->setCurrentIndex(m_zoomBox->findData(1.0));
    // The activated signal comes only from the user's choice, so setCurrentIndex inside setZoom
    // does not lead back into setZoom.
    connect(m_zoomBox, &QComboBox::activated, this,
            [this](int index) { setZoom(m_zoomBox->itemData(index).toDouble()); });
    bar->addWidget(m_zoomBox);
    bar->addSeparator();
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
    // The scroll area takes ownership of the canvas, which was made without a parent.
    m_scroll->setWidget(m_canvas);
    m_scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_scroll->setBackgroundRole(QPalette::Dark);
    // Wheel events arrive at the viewport, so the filter has to sit there to see them before the
    // area scrolls.
    m_scroll->viewport()->installEventFilter(this);
    setCentralWidget(m_scroll);
    setFocusProxy(m_scroll);
    resize(900, 1000);
    render();
}

void PreviewWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // The functions are looked at on each show; one assigned while the window is open gets its
    // button only at the next show.
    m_print->setVisible(bool(print));
    m_printerSetup->setVisible(bool(printerSetup));
    m_export->setVisible(bool(exportReport));
    m_refresh->setVisible(bool(refresh));
    m_scroll->setFocus();
}

void PreviewWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // Only the fit levels depend on the window's size; a fixed scale keeps its image.
    if (m_zoom < 0)
        render();
}

void PreviewWindow::showPage(int index) {
    // An index outside the report goes to the nearest page: with 5 pages, 7 becomes 4 and -1
    // becomes 0. The inner qMax keeps the upper bound at 0 for an empty model.
    const int page = qBound(0, index, qMax(0, pageCount() - 1));
    if (page == m_page && !m_image.isNull())
        return;
    m_page = page;
    render();
}

void PreviewWindow::setZoom(double zoom) {
    // The fit levels are tested before the bounds apply, since qBound would turn -1 or -2 into
    // 0.1.
    m_zoom = zoom == kFitWidth || zoom == kWholePage ? zoom : qBound(0.1, zoom, 8.0);
    const int index = m_zoomBox->findData(m_zoom);
    if (index >= 0)
        m_zoomBox->setCurrentIndex(index);
    else
        m_zoomBox->setEditText(QString());
    render();
}

void PreviewWindow::setModel(PageModel model) {
    m_model = std::move(model);
    // A shorter report pulls the page back: index 4 becomes 2 when 3 pages are left. It renders
    // even for an unchanged index, whose content may be new.
    m_page = qBound(0, m_page, qMax(0, pageCount() - 1));
    render();
}

QString PreviewWindow::pageText() const { return m_pageLabel->text(); }

double PreviewWindow::scale() const {
    if (m_zoom > 0)
        return m_zoom;
    const double mmToPx = kScreenDpi / 25.4;
    const QSize room = m_scroll->viewport()->size() - QSize(8, 8);
    const double byWidth = room.width() / (m_model.pageSize.width() * mmToPx);
    const double byHeight = room.height() / (m_model.pageSize.height() * mmToPx);
    // With 892 by 992 pixels of room, a 210 by 297 mm page gives 1.12 by width and 0.88 by height.
    // Fit-width takes the first, whole-page the smaller.
    return qBound(0.1, m_zoom == kFitWidth ? byWidth : qMin(byWidth, byHeight), 8.0);
}

void PreviewWindow::render() {
    const double zoom = scale();
    const double pxPerMm = kScreenDpi * zoom / 25.4;
    const QSize size(qRound(m_model.pageSize.width() * pxPerMm), qRound(m_model.pageSize.height() * pxPerMm));
    m_image = QImage(size, QImage::Format_RGB32);
    // The image carries the resolution it is drawn at, 3780 dots per metre at zoom 1.0, so a
    // painter on it reports a matching DPI. This has to be set before the painter opens.
    const int dotsPerMeter = qRound(kScreenDpi * zoom / 0.0254);
    m_image.setDotsPerMeterX(dotsPerMeter);
    m_image.setDotsPerMeterY(dotsPerMeter);
    m_image.fill(Qt::white);
    {
        QPainter painter(&m_image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        paintPage(m_model, m_page, painter);
    }
    m_canvas->setPixmap(QPixmap::fromImage(m_image));
    m_canvas->resize(size);
    m_pageLabel->setText(QStringLiteral("%1 / %2").arg(pageCount() == 0 ? 0 : m_page + 1).arg(pageCount()));
}

void PreviewWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Plus || event->key() == Qt::Key_Minus) {
        // The step starts from scale(), because m_zoom may hold -1 or -2. From a whole page shown
        // at 0.8, plus gives a fixed 1.0.
        setZoom(scale() * (event->key() == Qt::Key_Plus ? kZoomStep : 1 / kZoomStep));
        return;
    }
    QMainWindow::keyPressEvent(event);
}

bool PreviewWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_scroll->viewport() && event->type() == QEvent::Wheel)
        return wheel(static_cast<QWheelEvent*>(event));
    return QMainWindow::eventFilter(watched, event);
}

// Ctrl and the wheel zoom; the wheel past the top or bottom of a page turns it.
bool PreviewWindow::wheel(QWheelEvent* event) {
    const int delta = event->angleDelta().y();
    if (delta == 0)
        return false;
    if (event->modifiers() & Qt::ControlModifier) {
        setZoom(scale() * (delta > 0 ? kZoomStep : 1 / kZoomStep));
        return true;
    }
    QScrollBar* bar = m_scroll->verticalScrollBar();
    // A page that fits the viewport has equal minimum and maximum, so each notch turns it.
    // Otherwise the bar must already stand at the end.
    if (delta < 0 && bar->value() >= bar->maximum() && m_page + 1 < pageCount()) {
        showPage(m_page + 1);
        // Paging down goes on at the top of the new page, and paging up below at its bottom, so
        // reading continues without a jump.
        bar->setValue(bar->minimum());
        return true;
    }
    if (delta > 0 && bar->value() <= bar->minimum() && m_page > 0) {
        showPage(m_page - 1);
        bar->setValue(bar->maximum());
        return true;
    }
    return false;  // the scroll area scrolls the page
}

void PreviewWindow::closeEvent(QCloseEvent* event) {
    QMainWindow::closeEvent(event);
    if (QWidget* owner = parentWidget())
        owner->window()->activateWindow();  // the keys go back to the window that ran the report
    Q_EMIT WindowClosed();
}
