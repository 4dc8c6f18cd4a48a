#pragma once

class TMessageForm;
class TInputQueryForm;

// Shows the system's dialogs. The GUI presenter runs them modally; the
// headless one (no screen, or an unattended run) writes their text to the
// error log and answers with the default button, so that nothing ever waits
// for a person; tests install a scripted one.
class DialogPresenter {
public:
    virtual ~DialogPresenter() = default;
    virtual int runMessage(TMessageForm& dialog) = 0;
    virtual int runInput(TInputQueryForm& dialog) = 0;
    // Whether a person gives the answers (not so headless or unattended).
    virtual bool personAnswers() const { return true; }

    // The installed presenter; without one, the headless presenter on the
    // offscreen and minimal platforms and the GUI presenter elsewhere.
    static DialogPresenter& current();
    // Installs a presenter (nullptr for the default); returns the previous one.
    static DialogPresenter* install(DialogPresenter* presenter);
};

class GuiDialogPresenter : public DialogPresenter {
public:
    int runMessage(TMessageForm& dialog) override;
    int runInput(TInputQueryForm& dialog) override;
};

class HeadlessDialogPresenter : public DialogPresenter {
public:
    int runMessage(TMessageForm& dialog) override;
    int runInput(TInputQueryForm& dialog) override;
    bool personAnswers() const override { return false; }
};

// Installs a presenter for the lifetime of the object.
class ScopedDialogPresenter {
public:
    explicit ScopedDialogPresenter(DialogPresenter& presenter) : m_previous(DialogPresenter::install(&presenter)) {}
    ~ScopedDialogPresenter() { DialogPresenter::install(m_previous); }
    ScopedDialogPresenter(const ScopedDialogPresenter&) = delete;
    ScopedDialogPresenter& operator=(const ScopedDialogPresenter&) = delete;

private:
    DialogPresenter* m_previous;
};
