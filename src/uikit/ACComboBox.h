#pragma once

#include <QComboBox>
#include <QMetaType>

// The key an item of a TACComboBox carries.
struct TACSifra {
    QString Sifra;
};
Q_DECLARE_METATYPE(TACSifra)

// An item read from a look-up file: its key and its description.
struct TKljuc {
    QString Kljuc;
    QString Opis;
};
Q_DECLARE_METATYPE(TKljuc)

// The combo box of code lists: every item carries a key, typing completes
// the text from the items, and a match is announced by OnMatch.
class TACComboBox : public QComboBox {
    Q_OBJECT
public:
    enum class Style { DropDown, DropDownList };

    explicit TACComboBox(QWidget* parent = nullptr, Style style = Style::DropDown);

    bool AutoComplete = true;
    bool ExactMatch = true;
    bool SelectOnFound = true;

    Style style() const { return isEditable() ? Style::DropDown : Style::DropDownList; }
    void setStyle(Style style);

    void AddItem(const QString& key, const QString& text);
    void AddFileItem(const TKljuc& item, const QString& text);
    // The key an item carries (TACSifra or TKljuc); its description (TKljuc only).
    QString itemKey(int index) const;
    QString itemDescription(int index) const;
    void ClearItems();
    TACSifra itemSifra(int index) const;
    QString SelectedKey() const;
    void SelectByKey(const QString& key);
    void SelectByText();

Q_SIGNALS:
    void OnMatch();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void completeAfterKeyRelease(const QKeyEvent& event);
};

// Letter case of the code lists: upper-casing by the Windows code page (č is Č)
// or by ASCII rules only.
QString upperCodePage(const QString& text);
QString upperAscii(const QString& text);
// Whether a released key stands for a virtual-key code of 47 or more (a
// character key rather than a control key).
bool isCharacterKey(int qtKey);
