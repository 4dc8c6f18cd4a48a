#pragma once

#include <QDate>
#include <QDialog>

class QLineEdit;

// The calendar pop-up: one month as a grid of days under (or above) the edit
// that opened it; Enter or a click writes the chosen date back into the edit.
class TfrmCalPop : public QDialog {
    Q_OBJECT
public:
    explicit TfrmCalPop(QLineEdit* edit);

    QDate currentDate() const { return m_date; }
    int currentCell() const { return m_current; }
    int hoverCell() const { return m_hover; }
    QString cellText(int cell) const;  // cells 1 to 42, Monday first
    int cellUnit() const { return m_u; }
    int rowHeight() const { return m_h; }
    QRect cellRect(int cell) const;
    QRect closeButtonRect() const;
    // Where the month's title is written, and the rectangle its text takes.
    QRect titleRect() const;
    QRect titleTextRect() const;

    void moveDays(int days);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    enum class Button { None, PreviousYear, PreviousMonth, NextMonth, NextYear, Close };
    Button buttonAt(const QPoint& pos) const;
    QRect buttonRect(Button button) const;
    QFont titleFont() const;
    int cellAt(const QPoint& pos) const;  // 0 outside the grid
    void setDate(const QDate& date);
    void moveToSameDayOfYear(int years);
    void accept() override;
    int firstColumn() const;  // column of day 1, Monday = 1

    QLineEdit* m_edit;
    QDate m_date;
    int m_current = 0;
    int m_hover = 0;
    int m_previous = 0;
    bool m_pressed = false;
    int m_u = 0;
    int m_h = 0;
};
