#pragma once

#include <QGroupBox>
#include <QStringList>

class QButtonGroup;
class QRadioButton;

// A captioned group of radio buttons, one per item, one of them chosen.
class TRadioGroup : public QGroupBox {
    Q_OBJECT
public:
    explicit TRadioGroup(QWidget* parent = nullptr);

    QStringList Items() const { return m_items; }
    // Rebuilds the buttons; the chosen index is kept while it exists.
    void setItems(const QStringList& items);
    int ItemIndex() const;
    void setItemIndex(int index);
    QRadioButton* button(int index) const;

Q_SIGNALS:
    void Click();

private:
    QStringList m_items;
    QButtonGroup* m_group;
};
