#pragma once

#include "KymColorForm.h"

class TKymPrevod;

// A coloured window that translates itself: its own translation component
// is made once its controls exist (AfterConstruction).
class TTranslatable : public TKymColorForm {
    Q_OBJECT
public:
    explicit TTranslatable(QWidget* parent = nullptr);

    TKymPrevod* prevod() const { return m_prevod; }

Q_SIGNALS:
    // The window was shown (nobody in the program answers it).
    void FormShown(QWidget* form);

protected:
    void AfterConstruction() override;
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    TKymPrevod* m_prevod = nullptr;
};
