/*
 * Adapts Qt's file dialog with its own icons, type names, regional sizes and times, and column
 * widths. The constructor installs an icon provider and a proxy model, which the dialog asks while
 * it lists a folder; showEvent() then makes room for the longer texts.
 */
#include "FileDialog.h"

#include "Regional.h"

#include <QFileSystemModel>
#include <QHeaderView>
#include <QLocale>
#include <QMimeDatabase>
#include <QTreeView>

QIcon TFileDialog::NameOnlyIcons::icon(const QFileInfo& info) const {
    return QFileIconProvider::icon(info.isDir() ? Folder : File);  // a stat, never a read
}

QString TFileDialog::NameOnlyIcons::type(const QFileInfo& info) const {
    if (info.isDir())
        return QStringLiteral("Mapa");
    // MatchExtension judges by the name alone; the default matching could open the file.
    const QMimeType kind = QMimeDatabase().mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
    return kind.isDefault() ? QStringLiteral("Datoteka") : kind.comment();
}

// Replaces only the displayed text of the size and time columns; other roles and columns pass
// through. Folders show no size.
QVariant TFileDialog::RegionalColumns::data(const QModelIndex& index, int role) const {
    enum { SizeColumn = 1, TimeColumn = 3 };
    const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
    if (role != Qt::DisplayRole || !files || (index.column() != SizeColumn && index.column() != TimeColumn))
        return QIdentityProxyModel::data(index, role);
    const QFileInfo info = files->fileInfo(mapToSource(index));
    const Regional& regional = Regional::system();
    if (index.column() == TimeColumn)
        return regional.formatDateTime(regional.shortDateFormat + u' ' + regional.shortTimeFormat, info.lastModified());
    if (info.isDir())
        return QString();
    return QLocale(regional.localeName).formattedDataSize(info.size(), 1, QLocale::DataSizeTraditionalFormat);
}

TFileDialog::TFileDialog(QWidget* parent, const QString& caption, const QString& directory, const QString& filter)
    : QFileDialog(parent, caption, directory, filter) {
    // Icon provider and proxy model take effect only in Qt's own dialog.
    setOption(QFileDialog::DontUseNativeDialog);
    setIconProvider(&m_icons);
    // The dialog owns this as its Qt parent. QFileDialog does not own the icon provider, so that
    // one is a member.
    m_columns = new RegionalColumns(this);
    setProxyModel(m_columns);
}

void TFileDialog::showEvent(QShowEvent* event) {
    setLabelText(QFileDialog::Reject, QStringLiteral("Prekliči"));  // Qt's Slovenian leaves this one English
    // Room for a whole regional date and time, and a type's name
    if (auto* details = findChild<QTreeView*>(QStringLiteral("treeView"))) {
        const QFontMetrics metrics(details->font());
        const int margin = 4 * metrics.averageCharWidth();
        QHeaderView* header = details->header();
        // Widths are measured from sample texts in the view's font; qMax below only widens, so a
        // larger width is kept. Section 2 is the type, section 3 the time.
        const int type = metrics.horizontalAdvance(QStringLiteral("Datoteka kode SQL")) + margin;
        const int time = metrics.horizontalAdvance(QStringLiteral("88.88.8888 88:88")) + margin;
        header->resizeSection(2, qMax(header->sectionSize(2), type));
        header->resizeSection(3, qMax(header->sectionSize(3), time));
        resize(qMax(width(), 125 * metrics.averageCharWidth()), height());
    }
    QFileDialog::showEvent(event);
}
