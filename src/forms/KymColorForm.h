#pragma once

#include <QDialog>

struct LookSettings;

// A window that restyles its controls with one colour scheme and the Tahoma
// font when the new look is on ("NewLook.ini"). A control's "Tag" property
// is the styling hint: -1 and 100 leave a control alone; on the window 100 or
// more keeps its colours and 2 inverts them; a panel with -2 or -20 and a
// label with a negative Tag keep their own colours.
//
// Windows built on it create their controls in their own constructor and
// call AfterConstruction() at its end.
class TKymColorForm : public QDialog {
    Q_OBJECT
public:
    explicit TKymColorForm(QWidget* parent = nullptr);

    static const QColor& windowColor();  // 219, 219, 219
    static const QColor& focusColor();   // 255, 255, 193
    static QFont lookFont(int points);   // Tahoma

    // Restyles a window or frame and what it owns; marks it with Tag 1.
    static void ApplyLook(QWidget* window, const LookSettings& look);

protected:
    // The restyling, once the window's controls exist.
    virtual void AfterConstruction();
    void showEvent(QShowEvent* event) override;
    bool constructed() const { return m_constructed; }

private:
    bool m_constructed = false;
};
