#include "PreviewWindow.h"

#include <QAction>
#include <QComboBox>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QStyle>
#include <QToolBar>

namespace {

constexpr double kScreenDpi = 96.0;

}  // namespace

PreviewWindow::PreviewWindow(PageModel model, const QString& title, QWidget* parent)
    : QMainWindow(parent), m_model(std::move(model)) {
    setObjectName(QStringLiteral("CrpePreview"));
    setWindowTitle(title);
    setAttribute(Qt::WA_DeleteOnClose, false);
    QToolBar* bar = addToolBar(QStringLiteral("Pregled"));
    bar->setMovable(false);
    const auto action = [this, bar](QStyle::StandardPixmap icon, const QString& text, const QKeySequence& key, auto slot) {
        QAction* a = bar->addAction(style()->standardIcon(icon), text);
        a->setShortcut(key);
        a->setToolTip(text);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    action(QStyle::SP_MediaSkipBackward, QStringLiteral("Prva stran"), QKeySequence(Qt::CTRL | Qt::Key_Home), [this] { showPage(0); });
    action(QStyle::SP_MediaSeekBackward, QStringLiteral("Prejšnja stran"), QKeySequence(Qt::Key_PageUp), [this] { showPage(m_page - 1); });
    m_pageLabel = new QLabel(bar);
    m_pageLabel->setMinimumWidth(90);
    m_pageLabel->setAlignment(Qt::AlignCenter);
    bar->addWidget(m_pageLabel);
    action(QStyle::SP_MediaSeekForward, QStringLiteral("Naslednja stran"), QKeySequence(Qt::Key_PageDown), [this] { showPage(m_page + 1); });
    action(QStyle::SP_MediaSkipForward, QStringLiteral("Zadnja stran"), QKeySequence(Qt::CTRL | Qt::Key_End), [this] { showPage(pageCount() - 1); });
    bar->addSeparator();
    m_zoomBox = new QComboBox(bar);
    m_zoomBox->setObjectName(QStringLiteral("Zoom"));
    for (int percent : {50, 75, 100, 125, 150, 200})
        m_zoomBox->addItem(QStringLiteral("%1 %").arg(percent), percent / 100.0);
    m_zoomBox->setCurrentIndex(2);
    connect(m_zoomBox, &QComboBox::activated, this, [this](int index) { setZoom(m_zoomBox->itemData(index).toDouble()); });
    bar->addWidget(m_zoomBox);
    bar->addSeparator();
    m_print = action(QStyle::SP_FileDialogDetailedView, QStringLiteral("Tiskaj"), QKeySequence::Print, [this] {
        if (print)
            print();
    });
    m_export = action(QStyle::SP_DialogSaveButton, QStringLiteral("Izvozi"), QKeySequence::Save, [this] {
        if (exportReport)
            exportReport();
    });
    action(QStyle::SP_DialogCloseButton, QStringLiteral("Zapri"), QKeySequence(Qt::Key_Escape), [this] { close(); });

    m_canvas = new QLabel;
    m_canvas->setObjectName(QStringLiteral("Page"));
    m_canvas->setAlignment(Qt::AlignCenter);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidget(m_canvas);
    m_scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_scroll->setBackgroundRole(QPalette::Dark);
    setCentralWidget(m_scroll);
    resize(900, 1000);
    render();
}

void PreviewWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    m_print->setVisible(bool(print));
    m_export->setVisible(bool(exportReport));
}

void PreviewWindow::showPage(int index) {
    const int page = qBound(0, index, qMax(0, pageCount() - 1));
    if (page == m_page && !m_image.isNull())
        return;
    m_page = page;
    render();
}

void PreviewWindow::setZoom(double zoom) {
    m_zoom = qBound(0.1, zoom, 8.0);
    render();
}

void PreviewWindow::render() {
    const double pxPerMm = kScreenDpi * m_zoom / 25.4;
    const QSize size(qRound(m_model.pageSize.width() * pxPerMm), qRound(m_model.pageSize.height() * pxPerMm));
    m_image = QImage(size, QImage::Format_RGB32);
    const int dotsPerMeter = qRound(kScreenDpi * m_zoom / 0.0254);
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
        setZoom(m_zoom * (event->key() == Qt::Key_Plus ? 1.25 : 0.8));
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void PreviewWindow::closeEvent(QCloseEvent* event) {
    QMainWindow::closeEvent(event);
    Q_EMIT WindowClosed();
}
