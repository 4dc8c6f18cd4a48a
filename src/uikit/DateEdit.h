#pragma once

#include <QDate>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>

// A one-line edit for a date in the fixed pattern dd.mm.yyyy (or dd.mm.yy),
// typed in overwrite style, with short-cut keys, the calendar pop-up behind
// Insert and the "?" button, and the repair of an impossible date on leaving.
// Nothing ever throws out of it.
class TDateEdit : public QLineEdit {
    Q_OBJECT
public:
    enum class YearType { ytTwoDigit, ytFourDigit };

    explicit TDateEdit(QWidget* parent = nullptr);

    YearType yearType() const { return m_yearType; }
    void setYearType(YearType type);
    bool AllowEdit = true;

    QString Text();
    void setEditText(const QString& value);
    QString Date() const { return m_date; }
    QDate DateValue() const { return m_dateValue; }
    void setDateValue(const QDate& value);
    QString BlankShort() const;
    QString BlankLong() const;
    QString blankPattern() const;

    void ClearDate();
    void ShowCalendar();
    // Valid: empty, a blank pattern, or a date after 30 December 1899.
    bool isValidDate(const QString& text) const;
    QToolButton* searchButton() const { return m_button; }

Q_SIGNALS:
    void OnEnter();
    void OnExit();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The edit's width while the button stands beside it, or back as it was;
    // an edit of fixed width (in a layout) keeps its width fixed.
    void setEditWidth(int width);
    void placeButton();
    int maxLength() const { return m_yearType == YearType::ytFourDigit ? 10 : 8; }
    QString pattern(const QDate& date) const;
    QString paddedText() const;
    bool isSeparatorAt(int pos) const { return pos == 2 || pos == 5; }
    bool convert(const QString& text, QDate* date) const;
    void setTextAndCaret(const QString& text, int caret);
    bool handleKeyDown(QKeyEvent* event);
    bool handleCharacter(QKeyEvent* event);
    void typeDigit(QChar digit);
    void jumpToNextPart();
    void backspace();
    void deleteCharacters();
    void setToday(int offsetDays);
    void askDayCount();
    void repair();
    bool isBlank(const QString& text) const { return text == BlankShort() || text == BlankLong(); }
    bool passToPlatform(QKeyEvent* event);

    YearType m_yearType = YearType::ytFourDigit;
    QString m_date;
    QDate m_dateValue;
    QString m_entered;
    int m_widthBefore = 0;
    bool m_fixedWidth = false;
    QPointer<QToolButton> m_button;
};
