/*
 * Keeps a combo box whose items carry keys in their item data, and matches typed text or a given
 * key against those items. Typing reaches the class through an event filter on the line edit,
 * which completes the text after a character key is released. Selecting by key, selecting by text
 * and completion each take the first matching item and then emit OnMatch.
 */
#include "ACComboBox.h"

#include <QKeyEvent>
#include <QLineEdit>

QString upperCodePage(const QString& text) { return text.toUpper(); }

// Changes a to z only, so "č" and "Č" stay different here, while upperCodePage makes them equal.
QString upperAscii(const QString& text) {
    QString upper = text;
    for (QChar& c : upper)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 32);
    return upper;
}

// Lists the control keys; a key not named here, such as a function key, counts as a character key.
bool isCharacterKey(int qtKey) {
    switch (qtKey) {
        case Qt::Key_Backspace:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Alt:
        case Qt::Key_Meta:
        case Qt::Key_AltGr:
        case Qt::Key_Pause:
        case Qt::Key_CapsLock:
        case Qt::Key_Escape:
        case Qt::Key_Space:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_End:
        case Qt::Key_Home:
        case Qt::Key_Left:
        case Qt::Key_Up:
        case Qt::Key_Right:
        case Qt::Key_Down:
        case Qt::Key_Print:
        case Qt::Key_Insert:
        case Qt::Key_Delete:
        case Qt::Key_unknown:
            return false;
        default:
            return true;
    }
}

TACComboBox::TACComboBox(QWidget* parent, Style style) : QComboBox(parent) {
    setStyle(style);
    // A field whose text the clerk emptied has nothing chosen, whatever was chosen before.
    connect(this, &QComboBox::editTextChanged, this, [this](const QString& text) {
        if (text.isEmpty() && isEditable() && currentIndex() >= 0)
            setCurrentIndex(-1);
    });
}

// setEditable comes first because it creates or removes the line edit; a DropDownList has none and
// skips the block. Qt's own completer is taken out so that it does not compete with
// completeAfterKeyRelease, and NoInsert keeps Enter from adding an item without a key.
void TACComboBox::setStyle(Style style) {
    setEditable(style == Style::DropDown);
    if (QLineEdit* edit = lineEdit()) {
        setCompleter(nullptr);
        setInsertPolicy(QComboBox::NoInsert);
        edit->installEventFilter(this);
    }
}

void TACComboBox::AddItem(const QString& key, const QString& text) {
    addItem(text, QVariant::fromValue(TACSifra{key}));
}

void TACComboBox::ClearItems() { clear(); }

void TACComboBox::AddFileItem(const TKljuc& item, const QString& text) { addItem(text, QVariant::fromValue(item)); }

// For an item added by AddFileItem the stored type is TKljuc, so this gives an empty TACSifra;
// itemKey reads both kinds.
TACSifra TACComboBox::itemSifra(int index) const { return itemData(index).value<TACSifra>(); }

QString TACComboBox::itemKey(int index) const {
    const QVariant data = itemData(index);
    return data.metaType() == QMetaType::fromType<TKljuc>() ? data.value<TKljuc>().Kljuc : data.value<TACSifra>().Sifra;
}

QString TACComboBox::itemDescription(int index) const {
    const QVariant data = itemData(index);
    return data.metaType() == QMetaType::fromType<TKljuc>() ? data.value<TKljuc>().Opis : QString();
}

QString TACComboBox::SelectedKey() const { return currentIndex() < 0 ? QString() : itemKey(currentIndex()); }

// The choice is cleared first, so an unknown key leaves nothing chosen and emits no OnMatch.
void TACComboBox::SelectByKey(const QString& key) {
    setCurrentIndex(-1);
    const QString wanted = upperCodePage(key);
    for (int i = 0; i < count(); ++i) {
        if (upperCodePage(itemKey(i)) == wanted) {
            setCurrentIndex(i);
            Q_EMIT OnMatch();
            return;
        }
    }
}

void TACComboBox::SelectByText() {
    if (!isEditable() || currentText().isEmpty())
        return;
    const QString typed = upperAscii(currentText());
    for (int i = 0; i < count(); ++i) {
        // Compares beginnings: "LJ" finds "Ljubljana", and an item shorter than the typed text
        // cannot match.
        if (upperAscii(itemText(i).left(typed.size())) == typed) {
            setCurrentIndex(i);
            lineEdit()->setText(itemText(i));
            lineEdit()->setCursorPosition(0);
            lineEdit()->deselect();
            Q_EMIT OnMatch();
            return;
        }
    }
}

bool TACComboBox::eventFilter(QObject* watched, QEvent* event) {
    // On release the edit already holds the new character, which it would not yet do on the key
    // press.
    if (watched == lineEdit() && event->type() == QEvent::KeyRelease)
        completeAfterKeyRelease(static_cast<const QKeyEvent&>(*event));
    return QComboBox::eventFilter(watched, event);
}

void TACComboBox::completeAfterKeyRelease(const QKeyEvent& event) {
    QLineEdit* edit = lineEdit();
    if (!AutoComplete || !edit || !isCharacterKey(event.key()) ||
        (event.modifiers() & (Qt::AltModifier | Qt::ControlModifier)) || edit->text().isEmpty())
        return;
    // Copied before setCurrentIndex, which overwrites the text of the edit.
    const QString text = edit->text();
    const qsizetype n = text.size();
    const QString typed = upperCodePage(text);
    for (int i = 0; i < count(); ++i) {
        const QString item = itemText(i);
        if (upperCodePage(item.left(n)) != typed)
            continue;
        setCurrentIndex(i);
        edit->setText(item);
        // A fully typed item is selected whole. Otherwise the added rest is selected, so the next
        // key replaces it: "Lj" completed to "Ljubljana" selects 7 characters from position 2.
        if (SelectOnFound && upperAscii(text) == upperAscii(item))
            edit->selectAll();
        else
            edit->setSelection(int(n), int(item.size() - n));
        Q_EMIT OnMatch();
        return;
    }
    // No item begins with the text, so its last character is dropped: "Ljx" goes back to "Lj".
    if (ExactMatch) {
        edit->setText(text.left(n - 1));
        edit->deselect();
        edit->setCursorPosition(int(n - 1));
    }
}

void TACComboBox::focusOutEvent(QFocusEvent* event) {
    QComboBox::focusOutEvent(event);
    if (QLineEdit* edit = lineEdit()) {
        edit->setCursorPosition(0);
        edit->deselect();
    }
}
