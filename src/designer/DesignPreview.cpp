#include "DesignPreview.h"

#include "platform/Errors.h"
#include "reportengine/PreviewWindow.h"

#include <QLabel>
#include <QRegularExpression>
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
    m_pages->refresh = [this] { refresh(); };
}

void DesignPreview::setConnection(const QString& connectionName) {
    m_connection = connectionName;
    m_delay.start();
}

void DesignPreview::refresh() {
    m_delay.stop();
    const ReportDefinition& report = m_document.report();
    QString problem;
    if (m_connection.isEmpty() && !report.savedData.present) {
        problem = QStringLiteral("Predogled bere vrstice iz baze: oblikovalnik je odprt brez povezave z njo.");
    } else if (report.data.tables.isEmpty() && report.data.sqlQuery.isEmpty() && !report.savedData.present) {
        problem = QStringLiteral("Poročilo še ne bere nobene tabele: dodajte tabelo iz baze.");
    } else {
        try {
            m_engine.Connect.ConnectionName = m_connection;
            m_engine.setDefinition(report, m_document.path());
            m_pages->setModel(m_engine.LayOut());
        } catch (const EKymError& e) {
            problem = QStringLiteral("Poročila ni mogoče prikazati: ") + e.message();  // the engine's own words after ours
        }
    }
    m_problem = problem;
    // An error of an object's formula leads to the object
    static const QRegularExpression formula(QStringLiteral("Error in (.*) at line \\d+, column \\d+:"));
    const QString name = formula.match(problem).captured(1);
    const bool named = name.startsWith(QStringLiteral("formula @"));  // a report's formula, shown by a formula field
    ObjectRef at;
    for (int s = 0; s < report.sections.size() && at.section < 0 && !name.isEmpty(); ++s)
        for (int i = 0; i < report.sections[s].objects.size() && at.section < 0; ++i) {
            const ReportObject& o = report.sections[s].objects[i];
            if (named ? o.kind == ReportObject::Kind::Formula && o.content.compare(name.mid(9), Qt::CaseInsensitive) == 0
                      : o.kind == ReportObject::Kind::Field && o.content == name)
                at = {s, i};
        }
    m_error->setText(at.section < 0 ? problem.toHtmlEscaped()
                                    : QStringLiteral("<a href=\"%1:%2\">%3</a>").arg(at.section).arg(at.index).arg(problem.toHtmlEscaped()));
    m_error->setVisible(!problem.isEmpty());
    Q_EMIT refreshed();
}
