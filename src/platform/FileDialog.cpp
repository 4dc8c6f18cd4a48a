#include "FileDialog.h"

#include <QMimeDatabase>

QIcon TFileDialog::NameOnlyIcons::icon(const QFileInfo& info) const {
    return QFileIconProvider::icon(info.isDir() ? Folder : File);  // a stat, never a read
}

QString TFileDialog::NameOnlyIcons::type(const QFileInfo& info) const {
    if (info.isDir())
        return QStringLiteral("Mapa");
    const QMimeType kind = QMimeDatabase().mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
    return kind.isDefault() ? QStringLiteral("Datoteka") : kind.comment();
}

TFileDialog::TFileDialog(QWidget* parent, const QString& caption, const QString& directory, const QString& filter)
    : QFileDialog(parent, caption, directory, filter) {
    setOption(QFileDialog::DontUseNativeDialog);
    setIconProvider(&m_icons);
}

void TFileDialog::showEvent(QShowEvent* event) {
    setLabelText(QFileDialog::Reject, QStringLiteral("Prekliči"));  // Qt's Slovenian leaves this one English
    QFileDialog::showEvent(event);
}
