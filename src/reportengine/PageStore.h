#pragma once

#include "PageModel.h"
#include "ReportLayout.h"

#include <QHash>
#include <QList>
#include <QTemporaryFile>

#include <memory>
#include <vector>

// Finished pages kept compact, out of memory: each page packed in a
// temporary file (unlinked at once, so nothing is left behind whatever ends
// the program), its styles and pictures once each in memory; a page is read
// back when it is wanted. Pages given whole (a short report) stay in memory.
class PageStore : public PageSink {
public:
    PageStore();
    explicit PageStore(PageModel model);
    ~PageStore() override;

    void begin(const QSizeF& pageSize) override;
    void page(Page&& page) override;
    void counted(int first, int count) override;
    void finish() override;

    QSizeF pageSize() const { return m_pageSize; }
    int pageCount() const { return m_count; }
    bool finished() const { return m_finished; }
    const PageModel* memory() const { return m_memory.get(); }  // the pages given whole, if they were
    bool isCounted(int index) const { return index >= 0 && index < m_count && m_counts[size_t(index)] != 0; }
    // A page with its count in place, or `uncounted` while its count is not known.
    Page at(int index, const QString& uncounted = QStringLiteral("…")) const;
    // The pages from `from` on whose texts contain `text` (case ignored); -1 when none.
    int find(const QString& text, int from) const;
    // Every page, counted, to a sink (the store finished).
    void replay(PageSink& sink) const;
    // Forgets the pages from `count` on; the next page given is page `count`.
    void truncate(int count);

private:
    struct Style;
    QSizeF m_pageSize{210, 297};
    int m_count = 0;
    bool m_finished = false;
    std::unique_ptr<PageModel> m_memory;  // pages given whole
    mutable QTemporaryFile m_file;
    bool m_open = false;
    std::vector<qint64> m_offsets;  // of each page, and the end
    std::vector<int> m_counts;      // the count of each page's numbering; 0 not yet known
    std::vector<Style> m_styles;
    QHash<size_t, QList<int>> m_styleIndex;  // by the style's hash
    QList<QImage> m_pictures;

    int styleOf(const PageItem& item);
    int pictureOf(const QImage& picture);
    QByteArray pack(const Page& page);
    Page unpack(const QByteArray& bytes) const;
    Page read(int index) const;
};

// Hands pages on with their counts in place: a page that shows its count
// waits, packed, until the count is known.
class CountedPages : public PageSink {
public:
    explicit CountedPages(PageSink& to) : m_to(to) {}
    explicit CountedPages(std::unique_ptr<PageSink> to) : m_owned(std::move(to)), m_to(*m_owned) {}
    void begin(const QSizeF& pageSize) override;
    void page(Page&& page) override;
    void counted(int first, int count) override;
    void finish() override;

private:
    std::unique_ptr<PageSink> m_owned;
    PageSink& m_to;
    PageStore m_waiting;  // pages from m_base on
    int m_base = 0;
    int m_first = 0;  // the first page not yet handed on
    int m_next = 0;   // the number of the next page given
};
