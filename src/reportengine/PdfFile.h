#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <memory>

// The objects of a PDF file written one after the other, with the cross
// reference table and trailer at the end.
class PdfFile {
public:
    // Throws EKymError when the file cannot be created.
    explicit PdfFile(const QString& path);
    ~PdfFile();

    // A number for an object written later.
    int reserve();
    void write(int id, const QByteArray& body);
    // A stream, compressed with Flate; `dictionary` holds the other keys.
    void writeStream(int id, const QByteArray& data, const QByteArray& dictionary = {});
    // Writes the trailer and closes the file; throws when writing failed.
    void finish(int catalog, int info);

    // A text string: literal when it is plain ASCII, else UTF-16 in hex.
    static QByteArray text(const QString& value);
    // A number with at most three decimals and no exponent.
    static QByteArray number(double value);

private:
    QString m_path;
    QFile m_file;
    struct Deflater;
    std::unique_ptr<Deflater> m_deflate;
    QList<qint64> m_offsets;  // by object number - 1; -1 while reserved
    void put(const QByteArray& bytes);
};
