#pragma once

#include <QDialog>

class QComboBox;
class QSpinBox;

// The engine's print dialog: the printer (the system's and the file
// printers) and the number of copies.
class PrintDialog : public QDialog {
    Q_OBJECT
public:
    PrintDialog(const QString& printer, int copies, QWidget* parent = nullptr);

    QString printer() const;
    int copies() const;
    QComboBox* printerBox() const { return m_printer; }
    QSpinBox* copiesBox() const { return m_copies; }

private:
    QComboBox* m_printer;
    QSpinBox* m_copies;
};
