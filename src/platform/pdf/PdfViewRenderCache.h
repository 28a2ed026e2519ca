#pragma once
// Finished page pictures of a PdfView: one picture per page (the newest render replaces
// older ones, which were kept only to show something while it was on its way), dropped
// least recently used first once their bytes pass the limit. Main thread only.

#include <QImage>
#include <QtGlobal>

#include <list>
#include <unordered_map>
#include <unordered_set>

namespace qmd {

class PdfPage;

class PdfViewRenderCache {
public:
    struct Entry {
        const PdfPage *page = nullptr;
        quint64 generation = 0;   // the page's content version the picture shows
        double scale = 0;         // picture pixels per point
        QImage image;
    };

    explicit PdfViewRenderCache(qint64 limitBytes) : limit_(limitBytes) {}

    qint64 limit() const { return limit_; }
    void setLimit(qint64 bytes);
    qint64 bytes() const { return bytes_; }
    int count() const { return int(entries_.size()); }

    // The page's picture, marked as just used; null when there is none.
    const Entry *find(const PdfPage *page);
    // Replaces the page's picture. Older pictures are then dropped until the total fits the
    // limit, sparing the pages in `keep` (those on screen or about to be), so a limit smaller
    // than one screenful never drops what is being shown.
    void insert(Entry entry, const std::unordered_set<const PdfPage *> &keep = {});
    void remove(const PdfPage *page);
    void clear();

private:
    void trim(const std::unordered_set<const PdfPage *> &keep);

    using List = std::list<Entry>;   // most recently used first
    List entries_;
    std::unordered_map<const PdfPage *, List::iterator> byPage_;
    qint64 limit_ = 0;
    qint64 bytes_ = 0;
};

} // namespace qmd
