#pragma once

#include <QFileDialog>
#include <QFileIconProvider>
#include <QIdentityProxyModel>

// The program's file dialog: Qt's own (the same on every desktop, translated
// with the program), telling a file's type and icon by its name only. It
// never opens the files of the folder it shows: closing any descriptor of a
// file drops a process's locks on it, so reading the embedded database's
// files would hand the database to another process.
class TFileDialog : public QFileDialog {
public:
    TFileDialog(QWidget* parent, const QString& caption, const QString& directory = {}, const QString& filter = {});

protected:
    void showEvent(QShowEvent* event) override;

private:
    class NameOnlyIcons : public QFileIconProvider {
    public:
        QIcon icon(IconType type) const override { return QFileIconProvider::icon(type); }
        QIcon icon(const QFileInfo& info) const override;
        QString type(const QFileInfo& info) const override;
    };
    // Sizes and modification times in the program's regional format (Qt's
    // file model follows the desktop's locale, English on most servers).
    class RegionalColumns : public QIdentityProxyModel {
    public:
        using QIdentityProxyModel::QIdentityProxyModel;
        QVariant data(const QModelIndex& index, int role) const override;
    };
    NameOnlyIcons m_icons;
    RegionalColumns* m_columns;
};
