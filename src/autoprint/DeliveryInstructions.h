#pragma once

#include "core/OptimisticUpdate.h"

#include <QDialog>
#include <QHash>
#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;
class TACComboBox;

// "Navodilo za pošiljanje reportinga": creates and edits one delivery
// instruction (RPT_POG) of a contract for a processing run.
class TfPogRptNavDlg : public QDialog {
    Q_OBJECT
public:
    explicit TfPogRptNavDlg(QWidget* parent = nullptr);

    // Instruction key 0 is a new instruction; true when the user saved.
    bool Open(qint64 instructionId, qint64 contractId, qint64 runId);
    // Open without the modal loop (for tests): loads the instruction.
    void Prepare(qint64 instructionId, qint64 contractId, qint64 runId);
    void BShraniClick();
    void showRefreshed(const QList<FieldEdit>& fields);
    void showStored(const QHash<QString, QString>& stored);

    QLabel* LPogodba = nullptr;
    TACComboBox* CBVrsta = nullptr;
    TACComboBox* CBNavodilo = nullptr;
    QLineEdit *Email = nullptr, *Email1 = nullptr, *Email2 = nullptr;
    QCheckBox* CBAktiven = nullptr;

private:
    qint64 m_instructionId = 0;
    qint64 m_contractId = 0;
    QHash<QString, QString> m_read;  // the instruction's fields as they were read
};
