#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QString>

#include <memory>

// The objects of a PDF file written one after the other, with the cross
// reference table and trailer at the end, to an open device (a file, or a
// buffer in memory); `name` tells which in errors.
class PdfFile {
public:
    PdfFile(QIODevice& out, const QString& name);
    ~PdfFile();

    // A number for an object written later.
    int reserve();
    void write(int id, const QByteArray& body);
    // A stream, compressed with Flate; `dictionary` holds the other keys.
    void writeStream(int id, const QByteArray& data, const QByteArray& dictionary = {});
    // A stream compressed before by pack(): the same bytes in many files.
    void writePackedStream(int id, const QByteArray& packed, const QByteArray& dictionary = {});
    static QByteArray pack(const QByteArray& data);
    // Writes the trailer; throws when writing failed.
    void finish(int catalog, int info);

    // A text string: literal when it is plain ASCII, else UTF-16 in hex.
    static QByteArray text(const QString& value);
    // A number with at most three decimals and no exponent.
    static QByteArray number(double value);

private:
    QString m_name;
    QIODevice& m_out;
    struct Deflater;
    std::unique_ptr<Deflater> m_deflate;
    QList<qint64> m_offsets;  // by object number - 1; -1 while reserved
    void put(const QByteArray& bytes);
};
