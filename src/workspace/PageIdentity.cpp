/*
 * Ties a page's identity to a QUuid attached to the page object, and maps that id to the newest
 * object in a hash. adoptPageIdentity copies the id and overwrites the hash entry, so when B
 * replaces A and C then replaces B, livePage leads from A or B to C while C has a document. A page
 * without an id or an entry comes back unchanged.
 */
#include "workspace/PageIdentity.h"

#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfPage.h"

#include <QHash>

namespace qmd {

namespace {

const QString &stableIDKey()
{
    static const QString key = QStringLiteral("quillmarkdesk.pageStableID");
    return key;
}

QHash<QUuid, std::shared_ptr<PdfPage>> &registry()
{
    static QHash<QUuid, std::shared_ptr<PdfPage>> map;
    return map;
}

} // namespace

std::optional<QUuid> attachedPageStableID(const PdfPage &page)
{
    const QVariant value = page.attachedValue(stableIDKey());
    if (value.typeId() != QMetaType::QUuid)
        return std::nullopt;
    return value.toUuid();
}

QUuid pageStableID(PdfPage &page)
{
    if (auto id = attachedPageStableID(page))
        return *id;
    const QUuid id = QUuid::createUuid();
    page.setAttachedValue(stableIDKey(), QVariant::fromValue(id));
    return id;
}

void adoptPageIdentity(const std::shared_ptr<PdfPage> &newPage, PdfPage &oldPage)
{
    if (!newPage)
        return;
    const QUuid id = pageStableID(oldPage);
    newPage->setAttachedValue(stableIDKey(), QVariant::fromValue(id));
    registry().insert(id, newPage);
}

std::shared_ptr<PdfPage> livePage(const std::shared_ptr<PdfPage> &page)
{
    if (!page)
        return page;
    const auto id = attachedPageStableID(*page);
    if (!id)
        return page;
    const auto it = registry().constFind(*id);
    // An entry whose page has left its document is passed over but not erased, so it counts again
    // if the page is reinserted before a prune.
    if (it != registry().cend() && it.value()->document())
        return it.value();
    return page;
}

void pruneLivePageRegistry(const PdfDocument *document)
{
    auto &map = registry();
    for (auto it = map.begin(); it != map.end();) {
        const auto owner = it.value()->document();
        // With a null document, just the entries whose page has no owner go.
        if (!owner || owner.get() == document)
            it = map.erase(it);
        else
            ++it;
    }
}

} // namespace qmd
