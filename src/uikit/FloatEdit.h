#pragma once

#include <QLineEdit>

// A one-line edit for a decimal number with a fixed number of decimals and
// bounds: only a well-formed number can be typed, the value is formatted on
// leaving, and unacceptable input returns to the value of the moment of
// entering. Nothing ever throws out of it.
class TFloatEdit : public QLineEdit {
    Q_OBJECT
public:
    static const QString DefaultErrorMessage;  // "Neveljavno število."

    explicit TFloatEdit(QWidget* parent = nullptr);

    int Digits() const { return m_digits; }
    void setDigits(int digits);
    double Value() const;
    void setValue(double value);
    double Min() const { return m_min; }
    void setMin(double value);
    double Max() const { return m_max; }
    void setMax(double value);
    QString ErrorMessage = DefaultErrorMessage;

Q_SIGNALS:
    void OnEnter();
    void OnExit();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool acceptsCharacter(QChar c, QString* newText) const;
    QString fixed(double value) const;
    bool convert(const QString& text, double* value) const;
    void showErrorMessage() const;
    void restoreEnteredValue();

    int m_digits = 2;
    double m_min = -9999999999.99;
    double m_max = 9999999999.99;
    QChar m_separator;
    double m_entered = 0;
};
