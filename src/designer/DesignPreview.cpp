#include "DesignPreview.h"

#include "core/SqliteFunctions.h"
#include "platform/Errors.h"
#include "reportengine/Crpe.h"
#include "reportengine/FormulaError.h"
#include "reportengine/PreviewWindow.h"
#include "reportengine/ReportRetrieval.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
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
    connect(m_error, &QLabel::linkActivated, this, [this](const QString& link) { Q_EMIT objectChosen(link.toInt()); });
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
// connection of its own made like it.
DesignPreview::Outcome layOut(const ReportDefinition& report, const QString& path, const QString& source,
                              quint64 generation, bool ownConnection,
                              const std::shared_ptr<std::atomic_bool>& cancelled) {
    const QString own = ownConnection ? QStringLiteral("designer-preview-%1").arg(generation) : source;
    DesignPreview::Outcome result;
    {
        QSqlDatabase db;
        if (ownConnection && !source.isEmpty()) {
            db = QSqlDatabase::cloneDatabase(source, own);
            if (!db.open()) {
                result.problem = QStringLiteral("Predogled se ne more povezati z bazo: ") + db.lastError().text();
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
            if (cancelled)
                engine.Cancelled = [cancelled] { return cancelled->load(); };
            result.pages = engine.LayOut();
        } catch (const ELayoutCancelled&) {
            result.problem.clear();  // a newer layout comes, or none is wanted
        } catch (const EKymError& e) {
            result.problem =
                QStringLiteral("Poročila ni mogoče prikazati: ") + e.message();  // the engine's own words after ours
            if (const auto* formula = dynamic_cast<const EFormulaError*>(&e))
                result.object = formula->objectId();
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
    if (m_cancel)
        m_cancel->store(true);  // the running layout ends at its next row
    m_pool.clear();
    m_pool.waitForDone();
}

void DesignPreview::setRunValues(const RunValues& values) {
    m_run = values;
    m_delay.start();
}

void DesignPreview::refresh() {
    m_delay.stop();
    const ReportDefinition report = m_run ? m_run->appliedTo(m_document.alone()) : m_document.alone();
    const quint64 generation = ++m_generation;
    if (m_connection.isEmpty() && !report.savedData.present)
        return show({{}, QStringLiteral("Predogled bere vrstice iz baze: oblikovalnik je odprt brez povezave z njo.")});
    if (report.data.tables.isEmpty() && report.data.sqlQuery.isEmpty() && !report.savedData.present)
        return show({{}, QStringLiteral("Poročilo še ne bere nobene tabele: dodajte tabelo iz baze.")});
    // A connection of its own where one can be made like the program's (a
    // file, or a server whose connection keeps its password, as the
    // program's does); else the layout runs here, on the program's connection
    const QSqlDatabase source = QSqlDatabase::database(m_connection, false);
    if (source.isValid() && source.driverName() != QStringLiteral("QSQLITE") && source.password().isEmpty()) {
        return show(layOut(report, m_document.path(), m_connection, generation, false, nullptr));
    }
    m_pool.clear();  // a layout not yet started is out of date
    if (m_cancel)
        m_cancel->store(true);  // and the running one is given up
    m_cancel = std::make_shared<std::atomic_bool>(false);
    const QPointer<DesignPreview> pane(this);
    m_pool.start([pane, report, path = m_document.path(), source = m_connection, generation, cancel = m_cancel] {
        Outcome outcome = layOut(report, path, source, generation, true, cancel);
        if (cancel->load())
            return;  // never shown
        // Back on the window's thread, shown when it is still the newest
        QMetaObject::invokeMethod(
            qApp,
            [pane, outcome = std::move(outcome), generation] {
                if (pane && pane->m_generation == generation)
                    pane->show(outcome);
            },
            Qt::QueuedConnection);
    });
}

void DesignPreview::show(const Outcome& outcome) {
    if (outcome.problem.isEmpty())
        m_pages->setModel(outcome.pages);
    m_problem = outcome.problem;
    // An error of an object's formula leads to the object
    m_error->setText(outcome.object > 0 && m_document.contains(outcome.object)
                         ? QStringLiteral("<a href=\"%1\">%2</a>").arg(outcome.object).arg(m_problem.toHtmlEscaped())
                         : m_problem.toHtmlEscaped());
    // Tables without a link multiply each other's rows: said above the pages
    const QStringList unlinked = UnlinkedTables(m_document.report().data);
    m_warning = unlinked.isEmpty()     ? QString()
                : unlinked.size() == 1 ? QStringLiteral(
                                             "Tabela %1 ni povezana z drugimi: vsaka njena vrstica gre z "
                                             "vsako vrstico drugih. Povežite jo s »Povezava«.")
                                             .arg(unlinked.first())
                                       : QStringLiteral(
                                             "Tabele %1 niso povezane z drugimi: vsaka njihova vrstica gre "
                                             "z vsako vrstico drugih. Povežite jih s »Povezava«.")
                                             .arg(unlinked.join(QStringLiteral(", ")));
    if (m_problem.isEmpty())
        m_error->setText(m_warning.toHtmlEscaped());
    m_error->setVisible(!m_problem.isEmpty() || !m_warning.isEmpty());
    Q_EMIT refreshed();
}
