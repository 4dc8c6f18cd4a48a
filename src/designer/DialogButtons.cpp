/*
 * Builds the row of accept and cancel buttons for the designer's dialogs, wiring up only the
 * cancel side, so that each caller decides when its own dialog may accept.
 */
#include "DialogButtons.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>

QDialogButtonBox* OkCancelButtons(QDialog& dialog, QPushButton** ok) {
    auto* buttons = new QDialogButtonBox(&dialog);  // owned by the dialog
    QPushButton* accept = buttons->addButton(QStringLiteral("V redu"), QDialogButtonBox::AcceptRole);
    accept->setObjectName(QStringLiteral("BVredu"));
    buttons->addButton(QStringLiteral("Prekliči"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("BPreklici"));
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // Optional: callers that need no button pass nothing.
    if (ok)
        *ok = accept;
    return buttons;
}
