#include "DesignPreview.h"

#include "core/SqliteFunctions.h"
#include "platform/Errors.h"
#include "reportengine/Crpe.h"
#include "reportengine/PreviewWindow.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QVBoxLayout>

DesignPreview::DesignPreview(DesignDocument& document, QWidget* parent) : QWidget(parent), m_document(document) {
    setObjectName(QStringLiteral("DesignPreview"));
    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("PreviewError"));
    m_error->setWordWrap(true);
    m_error->setTextFormat(Qt::RichText);
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
    connect(m_error, &QLabel::linkActivated, this, [this](const QString& link) {
        Q_EMIT objectChosen(ObjectRef{link.section(u':', 0, 0).toInt(), link.section(u':', 1, 1).toInt()});
    });
    m_error->setStyleSheet(QStringLiteral("QLabel { background: #fff3f0; color: #a01000; padding: 6px; }"));
    m_error->hide();
    m_pages = new PreviewWindow(PageModel(), QString(), this);
    m_pages->setWindowFlags(Qt::Widget);  // a pane of the designer, not a window
    m_pages->setZoom(PreviewWindow::kFitWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_error);
    layout->addWidget(m_pages, 1);
    m_delay.setSingleShot(true);
    m_delay.setInterval(kDelayMs);
    connect(&m_delay, &QTimer::timeout, this, &DesignPreview::refresh);
    connect(&m_document, &DesignDocument::changed, &m_delay, qOverload<>(&QTimer::start));
    m_pool.setMaxThreadCount(1);
    m_pages->refresh = [this] { refresh(); };
    connect(m_pages, &PreviewWindow::WindowClosed, this, &DesignPreview::closeAsked);
}

void DesignPreview::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_pages->show();  // closed by its own "Zapri" when the pane went
}

void DesignPreview::setConnection(const QString& connectionName) {
    m_connection = connectionName;
    m_delay.start();
}

namespace {

// The report laid out on the calling thread, over `source` or over a
// connection of its own made like it; the pages, or what kept them from being made.
std::pair<PageModel, QString> layOut(const ReportDefinition& report, const QString& path, const QString& source,
                                     quint64 generation, bool ownConnection) {
    const QString own = ownConnection ? QStringLiteral("designer-preview-%1").arg(generation) : source;
    std::pair<PageModel, QString> result;
    {
        QSqlDatabase db;
        if (ownConnection && !source.isEmpty()) {
            db = QSqlDatabase::cloneDatabase(source, own);
            if (!db.open()) {
                result.second = QStringLiteral("Predogled se ne more povezati z bazo: ") + db.lastError().text();
                db = QSqlDatabase();
                QSqlDatabase::removeDatabase(own);
                return result;
            }
            if (db.driverName() == QStringLiteral("QSQLITE"))
                SqliteFunctions::registerOn(db);  // what the program's own connection has
        }
        try {
            TCrpe engine;
            engine.Connect.ConnectionName = source.isEmpty() ? QString() : own;
            engine.setDefinition(report, path);
            result.first = engine.LayOut();
        } catch (const EKymError& e) {
            result.second =
                QStringLiteral("Poročila ni mogoče prikazati: ") + e.message();  // the engine's own words after ours
        }
        if (db.isValid())
            db.close();
    }
    if (ownConnection && !source.isEmpty())
        QSqlDatabase::removeDatabase(own);
    return result;
}

}  // namespace

DesignPreview::~DesignPreview() {
    m_pool.clear();
    m_pool.waitForDone();
}

void DesignPreview::setRunValues(const RunValues& values) {
    m_run = values;
    m_delay.start();
}

void DesignPreview::refresh() {
    m_delay.stop();
    const ReportDefinition report = m_run ? m_run->appliedTo(m_document.report()) : m_document.report();
    const quint64 generation = ++m_generation;
    if (m_connection.isEmpty() && !report.savedData.present)
        return show({}, QStringLiteral("Predogled bere vrstice iz baze: oblikovalnik je odprt brez povezave z njo."),
                    report);
    if (report.data.tables.isEmpty() && report.data.sqlQuery.isEmpty() && !report.savedData.present)
        return show({}, QStringLiteral("Poročilo še ne bere nobene tabele: dodajte tabelo iz baze."), report);
    // A connection of its own where one can be made like the program's (a
    // file, or a server whose connection keeps its password, as the
    // program's does); else the layout runs here, on the program's connection
    const QSqlDatabase source = QSqlDatabase::database(m_connection, false);
    if (source.isValid() && source.driverName() != QStringLiteral("QSQLITE") && source.password().isEmpty()) {
        auto [pages, problem] = layOut(report, m_document.path(), m_connection, generation, false);
        return show(pages, problem, report);
    }
    m_pool.clear();  // a layout not yet started is out of date
    const QPointer<DesignPreview> pane(this);
    m_pool.start([pane, report, path = m_document.path(), source = m_connection, generation] {
        auto [pages, problem] = layOut(report, path, source, generation, true);
        // Back on the window's thread, shown when it is still the newest
        QMetaObject::invokeMethod(
            qApp,
            [pane, pages = std::move(pages), problem = std::move(problem), report, generation] {
                if (pane && pane->m_generation == generation)
                    pane->show(pages, problem, report);
            },
            Qt::QueuedConnection);
    });
}

void DesignPreview::show(const PageModel& pages, const QString& problem, const ReportDefinition& report) {
    if (problem.isEmpty())
        m_pages->setModel(pages);
    m_problem = problem;
    // An error of an object's formula leads to the object
    static const QRegularExpression formula(QStringLiteral("Error in (.*) at line \\d+, column \\d+:"));
    const QString name = formula.match(problem).captured(1);
    const bool named = name.startsWith(QStringLiteral("formula @"));  // a report's formula, shown by a formula field
    ObjectRef at;
    for (int s = 0; s < report.sections.size() && at.section < 0 && !name.isEmpty(); ++s)
        for (int i = 0; i < report.sections[s].objects.size() && at.section < 0; ++i) {
            const ReportObject& o = report.sections[s].objects[i];
            if (named
                    ? o.kind == ReportObject::Kind::Formula && o.content.compare(name.mid(9), Qt::CaseInsensitive) == 0
                    : o.kind == ReportObject::Kind::Field && o.content == name)
                at = {s, i};
        }
    m_error->setText(
        at.section < 0
            ? problem.toHtmlEscaped()
            : QStringLiteral("<a href=\"%1:%2\">%3</a>").arg(at.section).arg(at.index).arg(problem.toHtmlEscaped()));
    m_error->setVisible(!problem.isEmpty());
    Q_EMIT refreshed();
}
