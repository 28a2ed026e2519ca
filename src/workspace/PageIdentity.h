#pragma once
// Stable page identity. Rewriting a page swaps its page object for a new one; undo steps,
// caches and deferred work that captured the old object reach the page the user sees
// through `livePage`. The identifier rides on the page object itself, so it goes away
// with the object. The registry from identifier to newest page object is process-wide
// and holds the pages strongly until pruned. Main thread only.

#include <QUuid>

#include <memory>
#include <optional>

namespace qmd {

class PdfDocument;
class PdfPage;

// The page's stable identifier, created and attached on first request. Leaves the
// registry alone.
QUuid pageStableID(PdfPage &page);

// The identifier the page carries, without creating one.
std::optional<QUuid> attachedPageStableID(const PdfPage &page);

// The new page takes over the old page's identifier (the old page gets one first when it
// has none) and becomes the live page for it.
void adoptPageIdentity(const std::shared_ptr<PdfPage> &newPage, PdfPage &oldPage);

// The page object that currently stands for `page`: the newest page that took over its
// identifier while that page belongs to a document, else `page` itself.
std::shared_ptr<PdfPage> livePage(const std::shared_ptr<PdfPage> &page);

// Drops every registry entry whose page has left all documents or belongs to `document`.
// Run with the outgoing document whenever a canvas swaps documents.
void pruneLivePageRegistry(const PdfDocument *document);

} // namespace qmd
