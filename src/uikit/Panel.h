#pragma once

#include <QFrame>

class QLabel;

// A raised panel that may show a caption in its middle.
class TPanel : public QFrame {
    Q_OBJECT
public:
    explicit TPanel(QWidget* parent = nullptr);

    QString Caption() const;
    void setCaption(const QString& caption);

private:
    QLabel* m_caption;
};
