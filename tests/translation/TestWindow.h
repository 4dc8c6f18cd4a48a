#pragma once

#include "core/DataSet.h"
#include "core/DataSetModel.h"

#include <QWidget>

#include <memory>

class QLabel;

// A window with one control of every kind the translation walks, named as a
// designed window names them.
class TestWindow : public QWidget {
public:
    explicit TestWindow(const QString& name = QStringLiteral("FTestna"));

    DataSet rows;
    DataSetModel* model = nullptr;
    QLabel* unnamed = nullptr;

    // Texts shown by the window, by what they belong to.
    QString text(const QString& what) const;
};
