/*
 * Writes the object layer of a PDF: numbered objects, compressed streams, the cross-reference
 * table and the trailer. A number is reserved first, so other objects can refer to it before its
 * body exists, and writing the body records its byte offset. finish comes last, because it turns
 * those offsets into the table. Bytes go straight to the device, and a short write throws
 * EKymError.
 */
#include "PdfFile.h"

#include "platform/Errors.h"

#include <zlib.h>

#include <cmath>

// One compressor for all streams of a file: setting one up costs more than
// compressing a page.
struct PdfFile::Deflater {
    z_stream stream{};
    Deflater() {
        if (deflateInit(&stream, 1) != Z_OK)
            throw EKymError(QStringLiteral("Podatkov PDF ni mogoče stisniti."));
    }
    ~Deflater() { deflateEnd(&stream); }

    QByteArray operator()(const QByteArray& data) {
        // deflateBound gives the largest size the packed data can reach, so a single deflate call
        // with Z_FINISH can end the stream without growing the buffer.
        QByteArray out(qsizetype(deflateBound(&stream, uLong(data.size()))), Qt::Uninitialized);
        // Clears the state left by the previous stream and sets total_out back to zero, which the
        // final resize relies on.
        deflateReset(&stream);
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
        stream.avail_in = uInt(data.size());
        stream.next_out = reinterpret_cast<Bytef*>(out.data());
        stream.avail_out = uInt(out.size());
        if (deflate(&stream, Z_FINISH) != Z_STREAM_END)
            throw EKymError(QStringLiteral("Podatkov PDF ni mogoče stisniti."));
        out.resize(qsizetype(stream.total_out));
        return out;
    }
};

PdfFile::~PdfFile() = default;

PdfFile::PdfFile(QIODevice& out, const QString& name)
    : m_name(name),
      m_out(out),
      m_deflate(std::make_unique<Deflater>()) {
    put("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
}

int PdfFile::reserve() {
    // -1 marks a number that has no body yet. Numbers start at 1, so object id sits at index id -
    // 1.
    m_offsets.append(-1);
    return int(m_offsets.size());
}

void PdfFile::put(const QByteArray& bytes) {
    if (m_out.write(bytes) != bytes.size())
        throw EKymError(QStringLiteral("PDF datoteke %1 ni mogoče zapisati.").arg(m_name));
}

void PdfFile::write(int id, const QByteArray& body) {
    m_offsets[id - 1] = m_out.pos();
    put(QByteArray::number(id) + " 0 obj\n" + body + "\nendobj\n");
}

void PdfFile::writeStream(int id, const QByteArray& data, const QByteArray& dictionary) {
    writePackedStream(id, (*m_deflate)(data), dictionary);
}

QByteArray PdfFile::pack(const QByteArray& data) {
    // One compressor per thread lets several threads pack at once without sharing a z_stream.
    thread_local Deflater deflate;
    return deflate(data);
}

void PdfFile::writePackedStream(int id, const QByteArray& packed, const QByteArray& dictionary) {
    m_offsets[id - 1] = m_out.pos();
    put(QByteArray::number(id) + " 0 obj\n<<" + dictionary + " /Filter /FlateDecode /Length " +
        QByteArray::number(packed.size()) + ">>\nstream\n");
    put(packed);
    put("\nendstream\nendobj\n");
}

void PdfFile::finish(int catalog, int info) {
    const qint64 xref = m_out.pos();
    QByteArray table = "xref\n0 " + QByteArray::number(m_offsets.size() + 1) + "\n0000000000 65535 f \n";
    // A number reserved but never written becomes a free entry with offset 0. The space before the
    // newline keeps each entry at the 20 bytes the format demands.
    for (qint64 offset : m_offsets)
        table += QByteArray::number(qMax<qint64>(offset, 0)).rightJustified(10, '0') +
                 (offset < 0 ? " 00000 f \n" : " 00000 n \n");
    table += "trailer\n<< /Size " + QByteArray::number(m_offsets.size() + 1) + " /Root " + QByteArray::number(catalog) +
             " 0 R /Info " + QByteArray::number(info) + " 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    put(table);
}

QByteArray PdfFile::text(const QString& value) {
    bool plain = true;
    for (QChar c : value)
        plain = plain && c.unicode() >= 32 && c.unicode() < 127;
    if (plain) {
        QByteArray out = "(";
        for (QChar c : value) {
            if (c == u'(' || c == u')' || c == u'\\')
                out += '\\';
            out += char(c.unicode());
        }
        return out + ')';
    }
    // UTF-16 code units in big-endian hex after a byte order mark, so č (U+010D) becomes FEFF010D.
    // A character beyond the 16-bit range comes out as its two surrogates.
    QByteArray out = "<FEFF";
    for (QChar c : value)
        out += QByteArray::number(c.unicode(), 16).rightJustified(4, '0').toUpper();
    return out + '>';
}

QByteArray PdfFile::number(double value) {
    if (!std::isfinite(value))
        return "0";
    const double thousandths = std::round(value * 1000);
    if (std::fabs(thousandths) >= 1e15) {  // far beyond a page: the general road
        QByteArray out = QByteArray::number(thousandths / 1000, 'f', 3);
        while (out.endsWith('0'))
            out.chop(1);
        if (out.endsWith('.'))
            out.chop(1);
        return out;
    }
    // Digits written from the right: the fraction without its trailing zeros.
    char buffer[24];
    char* end = buffer + sizeof buffer;
    char* p = end;
    // The integer has no negative zero, so -0.0004 comes out as 0 without a sign.
    qint64 n = qint64(thousandths);
    const bool negative = n < 0;
    quint64 rest = negative ? quint64(-n) : quint64(n);
    int fraction = int(rest % 1000);
    rest /= 1000;
    // The digit count keeps leading zeros: 0.05 is 50 thousandths, trimmed to 5 with two digits
    // left, so the loop writes 5, then 0.
    if (fraction != 0) {
        int digits = 3;
        while (fraction % 10 == 0) {
            fraction /= 10;
            --digits;
        }
        for (int i = 0; i < digits; ++i, fraction /= 10)
            *--p = char('0' + fraction % 10);
        *--p = '.';
    }
    do {
        *--p = char('0' + rest % 10);
        rest /= 10;
    } while (rest != 0);
    if (negative)
        *--p = '-';
    return QByteArray(p, end - p);
}
