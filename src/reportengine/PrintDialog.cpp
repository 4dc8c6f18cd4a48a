/*
 * Asks for a printer and a number of copies before printing. The constructor fills both fields
 * from the caller's wishes, and the caller reads printer() and copies() once the dialog is
 * accepted.
 */
#include "PrintDialog.h"

#include "platform/Printers.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>
#include <QSpinBox>

PrintDialog::PrintDialog(const QString& printer, int copies, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("PrintDialog"));
    setWindowTitle(QStringLiteral("Tiskanje"));
    m_printer = new QComboBox(this);
    m_printer->setObjectName(QStringLiteral("Printer"));
    m_printer->addItems(Printers::names());
    const QString chosen = printer.isEmpty() ? Printers::defaultPrinter() : printer;
    // The match takes the whole name but ignores case. A printer that is not in the list leaves
    // the box on its first entry.
    const int index = m_printer->findText(chosen, Qt::MatchFixedString);
    if (index >= 0)
        m_printer->setCurrentIndex(index);
    m_copies = new QSpinBox(this);
    m_copies->setObjectName(QStringLiteral("Copies"));
    m_copies->setRange(1, 999);
    // A count of 0 or less becomes 1, and the range above cuts 1500 to 999.
    m_copies->setValue(qMax(1, copies));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("&V redu"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("&Prekliči"));
    // Without a printer to choose, only cancelling is possible, so an accepted dialog has one
    // selected.
    buttons->button(QDialogButtonBox::Ok)->setEnabled(m_printer->count() > 0);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("Tiskalnik:"), m_printer);
    form->addRow(QStringLiteral("Število kopij:"), m_copies);
    form->addRow(buttons);
}

QString PrintDialog::printer() const { return m_printer->currentText(); }
int PrintDialog::copies() const { return m_copies->value(); }
