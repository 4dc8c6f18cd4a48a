#pragma once

#include <QDialog>
#include <QFlags>
#include <QString>

#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;

// The system's own message and input dialogs: Slovenian captions and
// buttons, sized from the dialog font's average character size, shown
// modally through the current DialogPresenter.

enum class MessageKind { Warning, Error, Information, Confirmation, Custom };

enum class MessageButton {
    Yes = 0x1,
    No = 0x2,
    OK = 0x4,
    Cancel = 0x8,
    Abort = 0x10,
    Retry = 0x20,
    Ignore = 0x40,
    All = 0x80,
    Help = 0x100
};
Q_DECLARE_FLAGS(MessageButtons, MessageButton)
Q_DECLARE_OPERATORS_FOR_FLAGS(MessageButtons)

// Modal results.
enum ModalResult {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrAll = 8
};

// Dialog measures in units of the average character: MulDiv(n, base, 4)
// across, MulDiv(n, base, 8) down.
struct DialogUnits {
    int charWidth = 0;
    int charHeight = 0;
    static DialogUnits of(const QFont& font);
    int x(int n) const;
    int y(int n) const;
};

// The message dialog, class TMessageForm: an icon "Image", a word-wrapping
// label "Message" and one button per requested button.
class TMessageForm : public QDialog {
    Q_OBJECT
public:
    TMessageForm(const QString& text, MessageKind kind, MessageButtons buttons);

    MessageKind kind() const { return m_kind; }
    MessageButtons buttons() const { return m_buttons; }
    QString text() const { return m_text; }
    // Result of the button Enter presses; 0 when there is none.
    int defaultResult() const;
    QPushButton* defaultButton() const { return m_default; }
    QPushButton* cancelButton() const { return m_cancel; }
    int helpContext() const { return m_helpContext; }
    // Gives a button a caption of the question's own ("&Osveži" for Yes); its result stays.
    void renameButton(MessageButton button, const QString& caption);
    void setHelpContext(int context) { m_helpContext = context; }

    void reject() override;  // the close box: result 2

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString m_text;
    MessageKind m_kind;
    MessageButtons m_buttons;
    QPushButton* m_default = nullptr;
    QPushButton* m_cancel = nullptr;
    int m_helpContext = 0;
};

// The one-line input dialog.
class TInputQueryForm : public QDialog {
    Q_OBJECT
public:
    TInputQueryForm(const QString& caption, const QString& prompt, const QString& value);

    QString prompt() const;
    QString value() const;
    QLineEdit* edit() const { return m_edit; }
    void reject() override;  // Esc and the close box: result 2

private:
    QLabel* m_prompt;
    QLineEdit* m_edit;
};

QString MessageCaption(MessageKind kind);

std::unique_ptr<TMessageForm> BuildMessageDialog(const QString& text, MessageKind kind, MessageButtons buttons);
int MessageDlgAt(const QString& text, MessageKind kind, MessageButtons buttons, int helpContext, int x, int y);
void ErrorDlg(const QString& text);
// A warning asking whether to try again; Yes is true. Without a person to
// answer it is false at once, so unattended work never retries for ever.
bool RetryDlg(const QString& text);
void InfoDlg(const QString& text);
int ConfirmDlg(const QString& text);
bool InputQueryDlg(const QString& caption, const QString& prompt, QString& value);
QString InputBoxDlg(const QString& caption, const QString& prompt, const QString& defaultValue);
// The plain message box: the application's title as caption, one "OK" button.
void ShowMessage(const QString& text);
