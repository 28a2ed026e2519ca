#include "engine/PDFiumDocument.h"

#include <cstring>

namespace qmd {

namespace {

// The engine's file-write record followed by the box the write callback appends to; the
// callback gets the record's address and reaches the box from it.
struct SaveRecord {
    EngineFileWrite write;
    PDFiumDataBox *box = nullptr;
};
static_assert(std::is_standard_layout_v<SaveRecord>);

int appendToBox(EngineFileWrite *record, const void *data, unsigned long size)
{
    if (!record || !data)
        return 0;
    PDFiumDataBox *box = reinterpret_cast<SaveRecord *>(record)->box;
    if (!box)
        return 0;
    box->data.append(static_cast<const char *>(data), static_cast<qsizetype>(size));
    return 1;
}

} // namespace

std::unique_ptr<PDFiumDocument> PDFiumDocument::open(const QByteArray &bytes)
{
    const std::optional<PDFiumLibrary::Functions> &fn = PDFiumLibrary::shared().functions();
    if (!fn)
        return nullptr;
    return open(bytes, *fn);
}

std::unique_ptr<PDFiumDocument> PDFiumDocument::open(const QByteArray &bytes, const PDFiumLibrary::Functions &fn)
{
    if (bytes.isEmpty())
        return nullptr;
    const std::size_t size = static_cast<std::size_t>(bytes.size());
    auto buffer = std::make_unique_for_overwrite<unsigned char[]>(size);
    std::memcpy(buffer.get(), bytes.constData(), size);
    // No password is ever passed: protected documents are not edited through the engine.
    EngineDocument handle = fn.loadMemDocument64(buffer.get(), size, nullptr);
    if (!handle)
        return nullptr;
    return std::unique_ptr<PDFiumDocument>(new PDFiumDocument(fn, handle, std::move(buffer)));
}

PDFiumDocument::PDFiumDocument(const PDFiumLibrary::Functions &fn, EngineDocument handle,
                               std::unique_ptr<unsigned char[]> buffer)
    : fn_(fn), handle_(handle), buffer_(std::move(buffer))
{
}

PDFiumDocument::~PDFiumDocument()
{
    fn_.closeDocument(handle_);
}

std::optional<QByteArray> PDFiumDocument::savedData() const
{
    PDFiumDataBox box;
    SaveRecord record;
    record.write.version = 1;
    record.write.writeBlock = appendToBox;
    record.box = &box;
    // Flags 0: a full save, no incremental update, security kept.
    if (fn_.saveAsCopy(handle_, &record.write, 0) == 0 || box.data.isEmpty())
        return std::nullopt;
    return box.data;
}

int PDFiumDocument::pageCount() const
{
    return fn_.getPageCount(handle_);
}

EnginePageOwner PDFiumDocument::loadPage(int index) const
{
    if (index < 0 || index >= pageCount())
        return makePageOwner(fn_, nullptr);
    return makePageOwner(fn_, fn_.loadPage(handle_, index));
}

} // namespace qmd
