/*
 * Builds the button row with a stretch first, which pushes both buttons to the right; the layout
 * has no parent yet, so the caller must add it to one of the dialog's layouts.
 */
#include "SaveCancelButtons.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>

QHBoxLayout* SaveCancelButtons(QDialog& dialog, const std::function<void()>& save) {
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* saving = new QPushButton(QStringLiteral("Shrani"), &dialog);
    saving->setObjectName(QStringLiteral("BShrani"));
    // The dialog is the connection's context object, so `save` is no longer called once the dialog
    // is gone; closing after a successful save is left to `save`.
    QObject::connect(saving, &QPushButton::clicked, &dialog, save);
    auto* cancel = new QPushButton(QStringLiteral("Prekliči"), &dialog);
    cancel->setObjectName(QStringLiteral("BPreklici"));
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    buttons->addWidget(saving);
    buttons->addWidget(cancel);
    return buttons;
}
