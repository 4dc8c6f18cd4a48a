#pragma once

class QDialog;
class QDialogButtonBox;
class QPushButton;

// The row of "V redu" (BVredu) and "Prekliči" (BPreklici) of the designer's
// dialogs: Prekliči closes the dialog; what V redu does is the caller's.
QDialogButtonBox* OkCancelButtons(QDialog& dialog, QPushButton** ok = nullptr);
