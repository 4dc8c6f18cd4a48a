/*
 * Checks the message and input dialogs: their layout, the roles of their buttons and the answers
 * they return. Layout tests build a dialog without running it and compare it with sizes worked out
 * from its own font. Tests of answers install a GuiDialogPresenter and queue the user's action
 * before the call that blocks, while a ScriptedDialogPresenter records what would be shown. The
 * last test installs no presenter and checks what happens on the offscreen platform, where the
 * text goes to a log.
 */
#include "uikit/DialogPresenter.h"
#include "uikit/SloDial3.h"

#include "QtPrinters.h"
#include "ScriptedDialogPresenter.h"
#include "TempProgramFolder.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <functional>

#include <gtest/gtest.h>

namespace {

// Measures computed here from the font, independently of the dialog code.
struct Measures {
    int w, h;
    explicit Measures(const QFont& font) {
        const QFontMetrics fm(font);
        // The average width of the 52 letters, with the fraction dropped: an advance of 390 gives
        // 7. Rounding here would shift every expected position.
        w = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 52;
        h = fm.height();
    }
    // Adding half the divisor rounds to the nearest whole number for the non-negative values used
    // here: mulDiv(50, 7, 4) is 352 / 4 = 88, where plain division would give 87.
    static int mulDiv(int n, int b, int d) { return (n * b + d / 2) / d; }
    // Horizontal measures count in quarters of the average letter width and vertical ones in
    // eighths of the font height, so the expected layout follows the font. With a height of 16,
    // y(14) is 28.
    int x(int n) const { return mulDiv(n, w, 4); }
    int y(int n) const { return mulDiv(n, h, 8); }
};

QSize screen() { return QGuiApplication::primaryScreen()->geometry().size(); }

TEST(MessageDialog, AShortErrorHasItsIconAndOneCentredButton) {
    const auto dialog = BuildMessageDialog(QStringLiteral("Napaka pri branju."), MessageKind::Error, MessageButton::OK);
    const Measures m(dialog->font());
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Napaka"));
    // The QByteArray makes this a comparison of contents; two plain char pointers would be
    // compared by address.
    EXPECT_EQ(dialog->metaObject()->className(), QByteArray("TMessageForm"));

    const auto* image = dialog->findChild<QLabel*>(QStringLiteral("Image"));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->geometry(), QRect(m.x(8), m.y(8), 32, 32));

    // The text may take half the screen's width before it wraps. The height of 0 is no limit, as
    // the returned rectangle grows with the lines.
    const QRect text =
        QFontMetrics(dialog->font())
            .boundingRect(QRect(0, 0, screen().width() / 2, 0), Qt::TextWordWrap, QStringLiteral("Napaka pri branju."));
    // QRect::right() and bottom() name the last pixel inside, so one is added to get the extent
    // from the origin.
    const int textWidth = text.right() + 1, textHeight = text.bottom() + 1;
    // The icon takes 32 pixels and a gap of x(10) beside the text, and a single line of text still
    // needs the icon's height.
    const int iconTextWidth = textWidth + 32 + m.x(10), iconTextHeight = qMax(textHeight, 32);
    // A short text must not make the dialog narrower than its one button of x(50); the margin of
    // x(8) comes on both sides.
    const int clientWidth = qMax(iconTextWidth, m.x(50)) + 2 * m.x(8);
    EXPECT_EQ(dialog->size(), QSize(clientWidth, iconTextHeight + m.y(14) + m.y(10) + 2 * m.y(8)));

    const auto* label = dialog->findChild<QLabel*>(QStringLiteral("Message"));
    ASSERT_NE(label, nullptr);
    // The label starts after the margin, the icon and the gap: subtracting the text width from the
    // combined width leaves just 32 + x(10).
    EXPECT_EQ(label->geometry(), QRect(iconTextWidth - textWidth + m.x(8), m.y(8), textWidth, textHeight));

    const auto buttons = dialog->findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(buttons[0]->objectName(), QStringLiteral("OK"));
    EXPECT_EQ(buttons[0]->text(), QStringLiteral("&V redu"));
    EXPECT_EQ(buttons[0]->geometry(),
              QRect((clientWidth - m.x(50)) / 2, iconTextHeight + m.y(8) + m.y(10), m.x(50), m.y(14)));
    // Both halves are cut to whole pixels separately, and the order matters: a screen of 800 and a
    // dialog of 301 give 400 - 150 = 250, while (800 - 301) / 2 would give 249.
    EXPECT_EQ(dialog->pos(),
              QPoint(screen().width() / 2 - dialog->width() / 2, screen().height() / 2 - dialog->height() / 2));
}

TEST(MessageDialog, LongTextWrapsAtHalfTheScreenAndGrowsInHeight) {
    const QString longText = QStringLiteral("beseda ").repeated(300).trimmed();
    const auto dialog = BuildMessageDialog(longText, MessageKind::Information, MessageButton::OK);
    const auto* label = dialog->findChild<QLabel*>(QStringLiteral("Message"));
    EXPECT_LE(label->width(), screen().width() / 2);
    EXPECT_GT(label->height(), 3 * QFontMetrics(dialog->font()).height());
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Informacija"));

    // Without an icon there is no Image label, but the Message label exists even for an empty text
    // and has no size.
    const auto custom = BuildMessageDialog(QString(), MessageKind::Custom, {});
    EXPECT_EQ(custom->findChild<QLabel*>(QStringLiteral("Image")), nullptr);
    EXPECT_EQ(custom->findChild<QLabel*>(QStringLiteral("Message"))->size(), QSize(0, 0));
}

TEST(MessageDialog, DefaultAndCancelButtonsFollowTheRequestedSet) {
    // Yes, OK or Retry becomes the default here. Cancel is preferred to No for Esc, as the last
    // case shows, and a lone OK takes both roles. Abort with Ignore gets neither, so the pointers
    // can be null and are checked before use.
    const struct {
        MessageButtons buttons;
        const char* defaultName;
        const char* cancelName;
    } cases[] = {
        {MessageButton::Yes | MessageButton::No, "Yes", "No"},
        {MessageButton::OK | MessageButton::Cancel, "OK", "Cancel"},
        {MessageButton::OK, "OK", "OK"},
        {MessageButton::Retry | MessageButton::Cancel, "Retry", "Cancel"},
        {MessageButton::Abort | MessageButton::Ignore, "", ""},
        {MessageButton::Yes | MessageButton::No | MessageButton::Cancel | MessageButton::All, "Yes", "Cancel"},
    };
    for (const auto& c : cases) {
        const auto dialog = BuildMessageDialog(QStringLiteral("x"), MessageKind::Warning, c.buttons);
        EXPECT_EQ(dialog->defaultButton() ? dialog->defaultButton()->objectName() : QString(),
                  QString::fromLatin1(c.defaultName));
        EXPECT_EQ(dialog->cancelButton() ? dialog->cancelButton()->objectName() : QString(),
                  QString::fromLatin1(c.cancelName));
    }
    // 0x1FF sets nine bits, one for each of the nine names below. findChildren lists the buttons
    // in the order they became children, so this fixes the order of creation.
    const auto all = BuildMessageDialog(QStringLiteral("x"), MessageKind::Warning, MessageButtons(0x1FF));
    QStringList order;
    for (const QPushButton* b : all->findChildren<QPushButton*>())
        order << b->objectName();
    EXPECT_EQ(order.join(u','), QStringLiteral("Yes,No,OK,Cancel,Abort,Retry,Ignore,All,Help"));
}

// Runs `action` on the active modal window once it is shown.
void whenModalShown(std::function<void(QWidget*)> action) {
    // The dialog call blocks, so the action must be queued before it; the timer then fires inside
    // the dialog's own event loop. The action is captured by copy because this function has
    // returned by then.
    QTimer::singleShot(0, [action] {
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        action(modal);
    });
}

TEST(MessageDialog, ConfirmAnswersYesOnEnterNoOnEscAndCancelOnClose) {
    GuiDialogPresenter gui;
    ScopedDialogPresenter scope(gui);
    whenModalShown([](QWidget* w) { QTest::keyClick(w, Qt::Key_Return); });
    EXPECT_EQ(ConfirmDlg(QStringLiteral("Ali želite brisati poročilo?")), mrYes);
    whenModalShown([](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
    EXPECT_EQ(ConfirmDlg(QStringLiteral("Ali želite brisati poročilo?")), mrNo);
    // Closing the window is not the same as Esc: Esc presses the cancel button, here No, while
    // closing answers mrCancel.
    whenModalShown([](QWidget* w) { w->close(); });
    EXPECT_EQ(ConfirmDlg(QStringLiteral("Ali želite brisati poročilo?")), mrCancel);
    bool openAfterEsc = false;
    // The reference to the local flag is good for as long as needed, since MessageDlgAt returns
    // only after this action has ended the dialog. The click on Abort is what ends it, as Esc
    // leaves it open.
    whenModalShown([&openAfterEsc](QWidget* w) {
        QTest::keyClick(w, Qt::Key_Escape);
        openAfterEsc = w->isVisible();
        w->findChild<QPushButton*>(QStringLiteral("Abort"))->click();
    });
    EXPECT_EQ(MessageDlgAt(QStringLiteral("x"), MessageKind::Warning, MessageButton::Abort, 0, -1, -1), mrAbort);
    EXPECT_TRUE(openAfterEsc) << "Esc without a cancel button does nothing";
}

TEST(MessageDialog, MessageDlgAtMovesOnlyTheEdgesItIsGiven) {
    ScriptedDialogPresenter presenter;
    // -1 leaves that coordinate centred, so each call moves one edge and keeps the other.
    MessageDlgAt(QStringLiteral("x"), MessageKind::Warning, MessageButton::OK, 0, 10, -1);
    MessageDlgAt(QStringLiteral("x"), MessageKind::Warning, MessageButton::OK, 0, -1, 20);
    ASSERT_EQ(presenter.shown.size(), 2);
    // Both dialogs have the same text, kind and button, so the size of the first serves for the
    // second too.
    const QSize size = presenter.shown[0].size;
    EXPECT_EQ(presenter.shown[0].position, QPoint(10, screen().height() / 2 - size.height() / 2));
    EXPECT_EQ(presenter.shown[1].position, QPoint(screen().width() / 2 - size.width() / 2, 20));
    EXPECT_EQ(presenter.shown[0].caption, QStringLiteral("Opozorilo"));
}

TEST(InputDialog, ReturnsTheDefaultOnCancelAndTakesAtMost255Characters) {
    GuiDialogPresenter gui;
    ScopedDialogPresenter scope(gui);
    whenModalShown([](QWidget* w) {
        auto* edit = w->findChild<QLineEdit*>(QStringLiteral("Edit"));
        // The typed text must be dropped: after Esc the call returns "PROD", not what stood in the
        // edit.
        QTest::keyClicks(edit, QStringLiteral("drugo"));
        QTest::keyClick(w, Qt::Key_Escape);
    });
    EXPECT_EQ(InputBoxDlg(QStringLiteral("Database"), QStringLiteral("Server:"), QStringLiteral("PROD")),
              QStringLiteral("PROD"));

    whenModalShown([](QWidget* w) {
        auto* edit = w->findChild<QLineEdit*>(QStringLiteral("Edit"));
        EXPECT_TRUE(edit->hasSelectedText()) << "the value starts selected";
        // The first character replaces the selected "staro", and of the 300 typed only 255 are
        // kept, which is why the result holds nothing but x.
        QTest::keyClicks(edit, QString(300, u'x'));
        QTest::keyClick(w, Qt::Key_Return);
    });
    QString value = QStringLiteral("staro");
    EXPECT_TRUE(InputQueryDlg(QStringLiteral("Dni"), QStringLiteral("Število dni"), value));
    EXPECT_EQ(value, QString(255, u'x'));

    TInputQueryForm form(QStringLiteral("c"), QStringLiteral("p"), QString());
    const Measures m(form.font());
    EXPECT_EQ(form.size(), QSize(m.x(180), m.y(63)));
    EXPECT_EQ(form.findChild<QPushButton*>(QStringLiteral("Cancel"))->geometry(),
              QRect(m.x(92), m.y(41), m.x(50), m.y(14)));
}

TEST(HeadlessPresenter, LogsTheTextAndAnswersWithTheDefaultButton) {
    // Created before the first dialog call, so that the log is written to and read from this
    // folder.
    TempProgramFolder folder;
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("offscreen"));
    EXPECT_EQ(ConfirmDlg(QStringLiteral("Nadaljujem?")), mrYes);
    // The carriage return is logged as a space, which keeps the message on one line and the count
    // of lines below equal to the three calls.
    ErrorDlg(QStringLiteral("Prva vrstica\rdruga"));
    EXPECT_EQ(InputBoxDlg(QStringLiteral("c"), QStringLiteral("Ime"), QStringLiteral("dflt")), QStringLiteral("dflt"));
    const QStringList lines =
        QString::fromUtf8(folder.readFile(QStringLiteral("Crerror.log"))).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    // Only the end is compared, because other text comes before the caption and message on the
    // line.
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(" : Potrditev: Nadaljujem?"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(" : Napaka: Prva vrstica druga")));
}

}  // namespace
