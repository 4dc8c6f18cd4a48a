/*
 * Recolours a window and the controls it owns, choosing colours and fonts by control type and Tag.
 * AfterConstruction does this once per window: it picks the settings and calls ApplyLook, which
 * colours the window first because styleControl copies panel colours from the window's palette.
 * Frames inside the window are handled by recursion as small windows of their own. Edit-like
 * controls share one focus filter, a child of the window or frame that owns them, which changes
 * their colours as focus comes and goes.
 */
#include "KymColorForm.h"

#include "core/Data.h"
#include "platform/AppPaths.h"
#include "uikit/Components.h"
#include "uikit/Panel.h"
#include "uikit/RadioGroup.h"
#include "uikit/XPanel.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>
#include <QToolButton>

namespace {

// Both text edits are listed because QPlainTextEdit does not derive from QTextEdit.
bool isEditLike(const QWidget* w) {
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
           qobject_cast<const QListView*>(w);
}

bool isMaskedEdit(const QWidget* w) {
    const auto* edit = qobject_cast<const QLineEdit*>(w);
    return edit && !edit->inputMask().isEmpty();
}

// Sets three background and three text roles, since different widget types paint from different
// ones. With fill the widget paints its own background; without it the parent can show through.
void setColours(QWidget* w, const QColor& background, const QColor& text, bool fill) {
    QPalette p = w->palette();
    for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button})
        p.setColor(role, background);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(role, text);
    w->setPalette(p);
    w->setAutoFillBackground(fill);
}

// Entering an edit-like control turns it light yellow, leaving it white again
// (a masked edit stays yellow). Controls with their own enter or exit
// handling ("OnEnter"/"OnExit" properties) keep it.
class FocusColours : public QObject {
public:
    using QObject::QObject;
    // Returns false on every path, so the control still handles its focus event itself. An unset
    // OnEnter or OnExit property reads as false and lets the colour change happen.
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* w = qobject_cast<QWidget*>(watched);
        if (!w)
            return false;
        if (event->type() == QEvent::FocusIn && !w->property("OnEnter").toBool())
            setColours(w, TKymColorForm::focusColor(), Qt::black, w->autoFillBackground());
        else if (event->type() == QEvent::FocusOut && !w->property("OnExit").toBool() && !isMaskedEdit(w))
            setColours(w, Qt::white, Qt::black, w->autoFillBackground());
        return false;
    }
};

void styleControl(QWidget* c, QWidget* window, FocusColours* focus) {
    const int tag = tagOf(c);
    // These controls get no colours, no font and no focus filter.
    if (tag == -1 || tag == 100)
        return;
    const QColor windowBack = window->palette().color(QPalette::Window);
    const QColor windowText = window->palette().color(QPalette::WindowText);
    const QFont small = TKymColorForm::lookFont(8);

    // The order of these tests matters: check boxes and radio buttons are also QAbstractButton, so
    // they must be met before the general button case, which sets only a font.
    if (qobject_cast<TPanel*>(c) || qobject_cast<TXPanel*>(c)) {
        // Colours and font follow different rules: a panel with Tag 5 takes the window's colours
        // but keeps its own font, and one with Tag -2 keeps both.
        if (tag != -2 && tag != -20)
            setColours(c, windowBack, windowText, true);
        if (tag == 0)
            c->setFont(window->font());
    } else if (qobject_cast<QTabWidget*>(c)) {
        c->setFont(window->font());
    } else if (auto* grid = qobject_cast<QTableView*>(c)) {
        setColours(grid, Qt::white, Qt::black, false);
        grid->setFont(TKymColorForm::lookFont(9));
        grid->horizontalHeader()->setFont(TKymColorForm::lookFont(9));
    } else if (isEditLike(c)) {
        setColours(c, Qt::white, Qt::black, false);
        // A list view with a Tag other than 0 keeps its font; the other edit-like controls get the
        // small one.
        if (!qobject_cast<QListView*>(c) || tag == 0)
            c->setFont(small);
    } else if (auto* label = qobject_cast<QLabel*>(c)) {
        // A negative Tag makes the label paint its own background; otherwise it stays transparent
        // over the window.
        if (tag < 0) {
            label->setAutoFillBackground(true);
        } else {
            QPalette p = label->palette();
            p.setColor(QPalette::Window, windowBack);
            label->setPalette(p);
            label->setAutoFillBackground(false);
        }
        QFont f = small;
        label->setFont(f);  // the label keeps its text colour
    } else if (qobject_cast<QCheckBox*>(c) || qobject_cast<QRadioButton*>(c)) {
        setColours(c, windowBack, windowText, false);
        c->setFont(small);
    } else if (qobject_cast<QGroupBox*>(c) || qobject_cast<QStackedWidget*>(c)) {  // radio groups too
        setColours(c, windowBack, windowText, false);
        c->setFont(window->font());
    } else if (qobject_cast<QAbstractButton*>(c)) {
        c->setFont(small);
    }
    if (isEditLike(c)) {
        // Once per control: a window restyled twice keeps one filter.
        if (!c->property("KymFocusColours").toBool()) {
            c->installEventFilter(focus);
            c->setProperty("KymFocusColours", true);
        }
    }
}

QList<QWidget*> ownedControls(QWidget* root) {
    QList<QWidget*> owned;
    for (QObject* o : ownedComponents(root))
        if (auto* w = qobject_cast<QWidget*>(o))
            owned << w;
    return owned;
}

// Reads the Tag as the window's hint, so it must run before ApplyLook overwrites that Tag with 1.
// Tag 2 gives light grey text on black, and 100 or more leaves the palette alone.
void windowColours(QWidget* w) {
    const int tag = tagOf(w);
    if (tag >= 100)
        return;
    if (tag == 2)
        setColours(w, Qt::black, TKymColorForm::windowColor(), true);
    else
        setColours(w, TKymColorForm::windowColor(), Qt::black, true);
}

}  // namespace

TKymColorForm::TKymColorForm(QWidget* parent) : QDialog(parent) {}

const QColor& TKymColorForm::windowColor() {
    static const QColor colour(219, 219, 219);
    return colour;
}

const QColor& TKymColorForm::focusColor() {
    static const QColor colour(255, 255, 193);
    return colour;
}

QFont TKymColorForm::lookFont(int points) {
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(points);
    return font;
}

void TKymColorForm::ApplyLook(QWidget* window, const LookSettings& look) {
    if (look.UseColors) {
        windowColours(window);
        // A frame keeps the font it has, and its controls copy that one instead.
        if (!isFrame(window))
            window->setFont(lookFont(8));
        const QString filterName = QStringLiteral("KymFocusColours");
        // FocusColours has no Q_OBJECT, so qobject_cast cannot name it and the object name
        // identifies it. The search stops at direct children, or a frame's filter could be taken
        // for the window's.
        auto* focus = static_cast<FocusColours*>(window->findChild<QObject*>(filterName, Qt::FindDirectChildrenOnly));
        if (!focus) {
            focus = new FocusColours(window);
            focus->setObjectName(filterName);
        }
        for (QWidget* c : ownedControls(window)) {
            if (isFrame(c)) {
                windowColours(c);
                // Passing the frame as the window makes its controls take their colours from the
                // frame's palette.
                ApplyLook(c, look);
            } else {
                styleControl(c, window, focus);
            }
        }
    }
    window->setProperty("Tag", 1);
}

void TKymColorForm::AfterConstruction() {
    if (m_constructed)
        return;
    // Set before the styling, so the call from each later showEvent returns at once.
    m_constructed = true;
    // Without the data module the settings are read from the program folder.
    const LookSettings look = D ? D->Look : LookSettings::read(AppPaths::programFolder());
    if (look.NewLook)
        ApplyLook(this, look);
}

void TKymColorForm::showEvent(QShowEvent* event) {
    // The call is virtual, so a derived window's own version runs here too.
    AfterConstruction();  // for a window that did not call it
    QDialog::showEvent(event);
}
