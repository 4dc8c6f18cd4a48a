#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>

// Kinds of a field, the same on every server.
enum class FieldKind { SmallInt, Integer, Float, Text, Memo, Date, DateTime, Time, Boolean, Blob, Unknown };

QString fieldKindName(FieldKind kind);
bool isNumericKind(FieldKind kind);

// How a field is shown and what it holds: a persistent field of the original.
struct FieldDef {
    QString name;
    FieldKind kind = FieldKind::Text;
    int size = 0;  // characters of a text field
    QString displayLabel;
    int displayWidth = 0;  // characters
    QString displayFormat;
    QString editFormat;
    bool visible = true;
    Qt::Alignment alignment = Qt::AlignLeft;

    // Label, width and alignment that a field of this kind shows by default.
    void applyDefaults();
};

class DataSet;

// One field of a data set's current row, or of a given row.
class Field {
public:
    static constexpr int CurrentRow = -1;
    Field(const DataSet& dataSet, int index, int row = CurrentRow) : m_dataSet(&dataSet), m_index(index), m_row(row) {}

    const FieldDef& def() const;
    const QString& name() const { return def().name; }
    FieldKind kind() const { return def().kind; }
    int index() const { return m_index; }

    QVariant value() const;
    bool isNull() const;
    // The value as the Delphi accessors give it: null is empty text, 0, or an
    // invalid date. Text that is not a number or date throws EConvertError.
    QString asString() const;
    qint64 asInteger() const;
    double asFloat() const;
    QDate asDate() const;
    QDateTime asDateTime() const;
    QByteArray asBytes() const;
    bool asBoolean() const;
    // The text a grid shows: the display format applied through Regional.
    QString displayText() const;

private:
    const DataSet* m_dataSet;
    int m_index;
    int m_row;
};
