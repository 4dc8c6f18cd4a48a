/*
 * Keeps laid-out pages compressed in a temporary file and reads them back with their page counts
 * filled in. A packed page refers to styles and pictures by their index in tables held in memory,
 * so only the store that packed it can unpack it. CountedPages puts such a store in front of
 * another sink: pages go straight on until one shows its count, and from then on they are queued
 * to keep their order. The calls come as begin(), then pages, with counted() after the pages it
 * covers, and finish() last.
 */
#include "PageStore.h"

#include "platform/Errors.h"

#include <QDataStream>
#include <QDir>
#include <QFile>

struct PageStore::Style {
    ReportFont font;
    ReportObject::Align align;
    double lineWidth;
    QString color, fill;
    bool stroked;
    bool operator==(const Style&) const = default;
};

namespace {

// Equal styles must hash alike, so this may read only fields that Style compares. A collision
// costs just a comparison in styleOf().
size_t hashOf(const PageItem& item) {
    return qHashMulti(0, item.font.family, item.font.size, item.font.bold, item.font.italic, item.font.underline,
                      int(item.align), item.lineWidth, item.color, item.fill, item.stroked);
}

void failed(const QFileDevice& file) {
    throw EKymError(
        QStringLiteral("Shrambe strani %1 ni mogoče uporabiti: %2").arg(file.fileName(), file.errorString()));
}

}  // namespace

PageStore::PageStore() : m_file(QDir(QDir::tempPath()).filePath(QStringLiteral("crprint-pages-XXXXXX"))) {
    // There is one offset more than there are pages. After pages of 300 and 200 bytes the offsets
    // are 0, 300 and 500, and page 1 is the bytes [300, 500).
    m_offsets.push_back(0);
}

PageStore::PageStore(PageModel model) : PageStore() {
    // Size and number are read before the model is moved away. A count of -1 means there is
    // nothing to fill in: at() leaves these texts alone and isCounted() is true.
    m_pageSize = model.pageSize;
    m_count = int(model.pages.size());
    m_counts.assign(size_t(m_count), -1);
    m_memory = std::make_unique<PageModel>(std::move(model));
    m_finished = true;
}

// Defined here because destroying the vector of styles needs the complete Style.
PageStore::~PageStore() = default;

void PageStore::begin(const QSizeF& pageSize) { m_pageSize = pageSize; }

// Returns the index of an equal style or appends a new one. Indexes are written into packed pages,
// so entries are never removed or reordered.
int PageStore::styleOf(const PageItem& item) {
    const Style style{item.font, item.align, item.lineWidth, item.color, item.fill, item.stroked};
    QList<int>& same = m_styleIndex[hashOf(item)];
    for (int index : same)
        if (m_styles[size_t(index)] == style)
            return index;
    m_styles.push_back(style);
    same.append(int(m_styles.size()) - 1);
    return same.last();
}

int PageStore::pictureOf(const QImage& picture) {
    // The newest picture is tried first. Equal cache keys settle the match without looking at
    // pixels; the full comparison finds the same picture loaded a second time.
    for (qsizetype i = m_pictures.size() - 1; i >= 0; --i)
        if (m_pictures[i].cacheKey() == picture.cacheKey() || m_pictures[i] == picture)
            return int(i);
    m_pictures.append(picture);
    return int(m_pictures.size()) - 1;
}

// The order and types written here must match what unpack() reads; the stream holds no field names
// to recover by.
QByteArray PageStore::pack(const Page& page) {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << quint32(page.items.size());
    for (const PageItem& item : page.items) {
        out << quint8(item.kind) << qint32(styleOf(item)) << item.rect.x() << item.rect.y() << item.rect.width()
            << item.rect.height() << item.text.toUtf8();
        if (item.kind == PageItem::Kind::Image)
            out << qint32(item.picture.isNull() ? -1 : pictureOf(item.picture));
        if (item.kind == PageItem::Kind::Text)
            out << item.value << item.format;
    }
    // Level 1 is zlib's fastest compression.
    return qCompress(bytes, 1);
}

Page PageStore::unpack(const QByteArray& packed) const {
    const QByteArray bytes = qUncompress(packed);
    QDataStream in(bytes);
    quint32 items = 0;
    in >> items;
    Page page;
    page.items.reserve(items);
    for (quint32 i = 0; i < items; ++i) {
        quint8 kind = 0;
        qint32 style = 0;
        double x = 0, y = 0, w = 0, h = 0;
        QByteArray text;
        in >> kind >> style >> x >> y >> w >> h >> text;
        PageItem item;
        item.kind = PageItem::Kind(kind);
        item.rect = QRectF(x, y, w, h);
        item.text = QString::fromUtf8(text);
        const Style& s = m_styles[size_t(style)];
        item.font = s.font;
        item.align = s.align;
        item.lineWidth = s.lineWidth;
        item.color = s.color;
        item.fill = s.fill;
        item.stroked = s.stroked;
        if (item.kind == PageItem::Kind::Image) {
            qint32 picture = -1;
            in >> picture;
            if (picture >= 0)
                item.picture = m_pictures[picture];
        }
        // Read under the same condition as in pack(); a difference would shift the fields of the
        // items after it.
        if (item.kind == PageItem::Kind::Text)
            in >> item.value >> item.format;
        page.items.append(std::move(item));
    }
    return page;
}

void PageStore::page(Page&& page) {
    // The file is made with the first page, so a store given a whole model, or no pages, creates
    // none.
    if (!m_open) {
        if (!m_file.open())
            failed(m_file);
        QFile::remove(m_file.fileName());  // the open file stays readable; nothing is left when it closes
        m_open = true;
    }
    const QByteArray packed = pack(page);
    // read() moves the position of the same file, so the end is sought before each write. After
    // truncate() this writes over the forgotten pages.
    if (!m_file.seek(m_offsets.back()) || m_file.write(packed) != packed.size())
        failed(m_file);
    m_offsets.push_back(m_offsets.back() + packed.size());
    m_counts.push_back(0);
    ++m_count;
}

void PageStore::counted(int first, int count) {
    // Pages in the range get the total, not their own number; a range reaching past the stored
    // pages is cut off.
    for (int p = first; p < first + count && p < m_count; ++p)
        m_counts[size_t(p)] = count;
}

void PageStore::finish() { m_finished = true; }

void PageStore::truncate(int count) {
    if (count >= m_count || m_memory)
        return;
    m_count = count;
    // The offset kept last is the end of the last page left, where the next one will be written.
    // Styles and pictures stay in their tables.
    m_offsets.resize(size_t(count) + 1);
    m_counts.resize(size_t(count));
}

Page PageStore::read(int index) const {
    if (m_memory)
        return m_memory->pages[index];
    const qint64 offset = m_offsets[size_t(index)];
    if (!m_file.seek(offset))
        failed(m_file);
    const QByteArray packed = m_file.read(m_offsets[size_t(index) + 1] - offset);
    // A short read is reported as an error here, so a partial page never reaches unpack().
    if (packed.size() != m_offsets[size_t(index) + 1] - offset)
        failed(m_file);
    return unpack(packed);
}

Page PageStore::at(int index, const QString& uncounted) const {
    if (index < 0 || index >= m_count)
        return {};
    Page page = read(index);
    // Above 0 is a known count, 0 one still awaited, and -1 leaves the texts as they were given.
    const int count = m_counts[size_t(index)];
    if (count > 0)
        FillPageCount(page, count);
    else if (count == 0)
        for (PageItem& item : page.items)
            if (item.kind == PageItem::Kind::Text)
                item.text.replace(PageCountMark(), uncounted);
    return page;
}

int PageStore::find(const QString& text, int from) const {
    if (text.isEmpty())
        return -1;
    // Searches the texts as at() shows them, so a filled-in page count can match too; a negative
    // start means the first page.
    for (int p = qMax(0, from); p < m_count; ++p)
        for (const PageItem& item : at(p).items)
            if (item.kind == PageItem::Kind::Text && item.text.contains(text, Qt::CaseInsensitive))
                return p;
    return -1;
}

void PageStore::replay(PageSink& sink) const {
    sink.begin(m_pageSize);
    for (int p = 0; p < m_count; ++p)
        sink.page(at(p));
    // at() has already replaced the marks in pages from the file, so this total concerns only
    // marks that pages given whole may still carry.
    sink.counted(0, m_count);
    sink.finish();
}

void CountedPages::begin(const QSizeF& pageSize) {
    m_waiting.begin(pageSize);
    m_to.begin(pageSize);
}

void CountedPages::page(Page&& page) {
    // The first test keeps the order: once a page waits, those after it wait too, even if they
    // show no count.
    if (m_first == m_next && !HasPageCount(page)) {
        m_to.page(std::move(page));
        m_first = ++m_next;
        return;
    }
    m_waiting.page(std::move(page));
    ++m_next;
}

void CountedPages::counted(int first, int count) {
    m_waiting.counted(first - m_base, count);
    const int end = qMin(first + count, m_next);
    for (int p = m_first; p < end; ++p)
        m_to.page(m_waiting.at(p - m_base));
    m_first = qMax(m_first, end);
    if (m_first == m_next && m_next > m_base) {
        m_waiting.truncate(0);  // none waits: the file is written again from its start
        m_base = m_next;
    }
    m_to.counted(first, count);
}

void CountedPages::finish() { m_to.finish(); }
