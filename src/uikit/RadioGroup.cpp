/*
 * Builds one radio button per item and uses the item's index as its id in the button group, so
 * checkedId() is the item index, and -1 means that none is chosen.
 */
#include "RadioGroup.h"

#include <QButtonGroup>
#include <QRadioButton>
#include <QVBoxLayout>

TRadioGroup::TRadioGroup(QWidget* parent) : QGroupBox(parent), m_group(new QButtonGroup(this)) {
    new QVBoxLayout(this);
    // idClicked comes from clicks and not from setChecked, so setItemIndex() emits no Click.
    connect(m_group, &QButtonGroup::idClicked, this, [this] { Q_EMIT Click(); });
}

void TRadioGroup::setItems(const QStringList& items) {
    const int chosen = ItemIndex();
    const bool rebuild = items.size() != m_items.size();
    m_items = items;
    if (!rebuild) {  // the same buttons with new texts
        for (int i = 0; i < items.size(); ++i)
            button(i)->setText(items[i]);
        return;
    }
    for (QAbstractButton* b : m_group->buttons()) {
        m_group->removeButton(b);
        delete b;
    }
    for (int i = 0; i < items.size(); ++i) {
        auto* b = new QRadioButton(items[i], this);
        m_group->addButton(b, i);
        layout()->addWidget(b);
    }
    // With index 2 chosen, going from three items to two leaves none chosen.
    setItemIndex(chosen);
}

int TRadioGroup::ItemIndex() const { return m_group->checkedId(); }

void TRadioGroup::setItemIndex(int index) {
    if (QRadioButton* b = button(index)) {
        b->setChecked(true);
        return;
    }
    if (QAbstractButton* checked = m_group->checkedButton()) {
        // An exclusive group does not let its checked button be unchecked, so exclusivity is
        // lifted for a moment.
        m_group->setExclusive(false);
        checked->setChecked(false);
        m_group->setExclusive(true);
    }
}

QRadioButton* TRadioGroup::button(int index) const { return qobject_cast<QRadioButton*>(m_group->button(index)); }
