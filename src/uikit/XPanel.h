#pragma once

#include <QFrame>
#include <QList>
#include <QStringList>

class QToolButton;

// A row of clickable key hints ("F1-Pomoč", "F2-Novo", ...) sharing the
// panel's width. A window reacts through MouseUp and ClickedIndex.
//
// Item syntax: an optional leading "!" (disabled), the caption, an optional
// "!" with "true" or another word (flat only for "true"; flat without it),
// an optional hint between "{" and "}".
class TXPanel : public QFrame {
    Q_OBJECT
public:
    explicit TXPanel(QWidget* parent = nullptr);

    QStringList Items;
    bool Static = false;
    int ClickedIndex = 0;

    int LeftMargin() const { return m_margins[0]; }
    int RightMargin() const { return m_margins[1]; }
    int TopMargin() const { return m_margins[2]; }
    int BottomMargin() const { return m_margins[3]; }
    void setLeftMargin(int value);
    void setRightMargin(int value);
    void setTopMargin(int value);
    void setBottomMargin(int value);

    // Creates one button per item; a panel without items gets none.
    void BuildButtons();
    // Gives the existing buttons the texts of the items at their positions.
    void RefreshItems();
    void SetEnabled(bool value);
    const QList<QToolButton*>& buttons() const { return m_buttons; }

Q_SIGNALS:
    // The mouse was released over the panel or one of its buttons.
    void MouseUp(QObject* sender);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static void ParseItem(QToolButton& button, const QString& item);
    void layoutButtons();

    int m_margins[4] = {3, 3, 3, 3};
    QList<QToolButton*> m_buttons;
};
