#include "PdfExport.h"

#include "platform/Errors.h"

#include <QFile>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

void WritePdf(const PageModel& model, const QString& path, const QString& title) {
    {
        QPdfWriter writer(path);
        writer.setResolution(300);
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("crprint"));
        writer.setPageSize(QPageSize(model.pageSize, QPageSize::Millimeter));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter;
        if (!painter.begin(&writer))
            throw EKymError(QStringLiteral("The PDF file %1 cannot be written.").arg(path));
        for (int i = 0; i < model.pages.size(); ++i) {
            if (i > 0)
                writer.newPage();
            paintPage(model, i, painter);
        }
        painter.end();
    }
    if (!QFile::exists(path))
        throw EKymError(QStringLiteral("The PDF file %1 cannot be written.").arg(path));
}
