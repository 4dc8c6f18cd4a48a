#include "AutoPrinting.h"

#include "platform/Errors.h"

namespace {

const QString kNotYet = QStringLiteral("Avtomatska priprava izpisov še ni na voljo.");

}  // namespace

TFAutoPrinting::TFAutoPrinting(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("FAutoPrinting"));
}

void TFAutoPrinting::RunAutomatic(const QString& reportId, const QString& lines, const QDate& date) {
    Q_UNUSED(reportId);
    Q_UNUSED(lines);
    Q_UNUSED(date);
    throw EKymError(kNotYet);
}

QString TFAutoPrinting::ExtractStoredReport(const QString& historyId, const QString& targetFile) {
    Q_UNUSED(historyId);
    Q_UNUSED(targetFile);
    throw EKymError(kNotYet);
}
