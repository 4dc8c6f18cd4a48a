#pragma once

#include <functional>

class QDialog;
class QHBoxLayout;

// The row "Shrani" / "Prekliči" at the foot of the automatic printing's
// dialogs: "Shrani" (BShrani) runs `save`, "Prekliči" (BPreklici) rejects.
QHBoxLayout* SaveCancelButtons(QDialog& dialog, const std::function<void()>& save);
