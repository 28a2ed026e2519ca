// Bytes out. A document is written in two passes so the live document is never touched by
// garbage collection (which renumbers objects that page and annotation objects refer to):
// first a plain full copy into memory, then that copy, opened on its own, is written
// garbage collected, compressed and, when asked, encrypted.

#include "platform/pdf/PdfInternal.h"

#include <cstring>
#include <string>
#include <unordered_set>

namespace qmd {

fz_buffer *serialise(fz_context *ctx, pdf_document *doc, const pdf_write_options &options)
{
    fz_buffer *buffer = nullptr;
    fz_output *out = nullptr;
    const bool ok = pdfTry(ctx, [&] {
        buffer = fz_new_buffer(ctx, 64 * 1024);
        out = fz_new_output_with_buffer(ctx, buffer);
        pdf_write_document(ctx, doc, out, &options);
        fz_close_output(ctx, out);
    });
    if (out)
        fz_drop_output(ctx, out);
    if (!ok && buffer) {
        fz_drop_buffer(ctx, buffer);
        buffer = nullptr;
    }
    return buffer;
}

std::optional<QByteArray> editedBytes(fz_context *ctx, pdf_document *doc)
{
    pdf_write_options options = pdf_default_write_options;
    options.do_garbage = 1;
    options.do_compress = 1;
    PdfOwned<fz_buffer> out(serialise(ctx, doc, options));
    if (!out)
        return std::nullopt;
    return toByteArray(ctx, out.get());
}

namespace {

// The longest name MuPDF reads; it keeps the first bytes of a longer one.
constexpr size_t kReadNameLength = 127;

// Some writers give a stream a /DecodeParms array shorter than its /Filter array (often an
// empty one). MuPDF's writer stops on such a stream when it takes the text filters off, so
// the missing entries are filled with null, which means "no parameters".
void padDecodeParms(fz_context *ctx, pdf_document *doc)
{
    int count = 0;
    pdfTry(ctx, [&] { count = pdf_xref_len(ctx, doc); });
    for (int num = 1; num < count; ++num) {
        pdf_obj *object = nullptr;
        pdfTry(ctx, [&] {
            if (pdf_obj_num_is_stream(ctx, doc, num))
                object = pdf_load_object(ctx, doc, num);
        });
        const PdfOwned<pdf_obj> dict(object);
        if (!dict)
            continue;
        pdfTry(ctx, [&] {
            pdf_obj *filters = pdf_dict_get(ctx, dict.get(), PDF_NAME(Filter));
            pdf_obj *parms = pdf_dict_get(ctx, dict.get(), PDF_NAME(DecodeParms));
            if (!pdf_is_array(ctx, filters) || !pdf_is_array(ctx, parms))
                return;
            while (pdf_array_len(ctx, parms) < pdf_array_len(ctx, filters))
                pdf_array_push(ctx, parms, PDF_NULL);
        });
    }
}





int permissionBits(PdfPermission p)
{
    int bits = 0;
    if (hasPermission(p, PdfPermission::Print))
        bits |= PDF_PERM_PRINT;
    if (hasPermission(p, PdfPermission::Modify))
        bits |= PDF_PERM_MODIFY;
    if (hasPermission(p, PdfPermission::Copy))
        bits |= PDF_PERM_COPY;
    if (hasPermission(p, PdfPermission::Annotate))
        bits |= PDF_PERM_ANNOTATE;
    if (hasPermission(p, PdfPermission::FillForms))
        bits |= PDF_PERM_FORM;
    if (hasPermission(p, PdfPermission::CopyForAccessibility))
        bits |= PDF_PERM_ACCESSIBILITY;
    if (hasPermission(p, PdfPermission::Assemble))
        bits |= PDF_PERM_ASSEMBLE;
    if (hasPermission(p, PdfPermission::PrintHighQuality))
        bits |= PDF_PERM_PRINT_HQ;
    // The bits the format reserves are set, as readers expect.
    return bits | int(0xFFFFF0C0u);
}

bool copyPassword(char (&target)[128], const QString &password)
{
    const QByteArray utf8 = password.toUtf8();
    if (utf8.size() >= qsizetype(sizeof target))
        return false;
    std::memset(target, 0, sizeof target);
    std::memcpy(target, utf8.constData(), size_t(utf8.size()));
    return true;
}

// When a damaged file cannot be written as a whole, its readable pages and information
// are copied into a new document, which can.
pdf_document *salvage(fz_context *ctx, pdf_document *src, int pageCount)
{
    pdf_document *dst = nullptr;
    if (!pdfTry(ctx, [&] { dst = pdf_create_document(ctx); }) || !dst)
        return nullptr;
    for (int i = 0; i < pageCount; ++i) {
        int num = 0;
        pdfTry(ctx, [&] { num = pdf_to_num(ctx, pdf_lookup_page_obj(ctx, src, i)); });
        int copied = 0;
        if (num > 0) {
            PdfGraft graft;
            graft.src = src;
            graft.dst = dst;
            graft.srcPageNum = num;
            copied = graftPage(ctx, graft);
        }
        const int at = i;
        const bool ok = pdfTry(ctx, [&] {
            // A page that cannot be read at all was shown blank; it stays blank, so the
            // written file keeps the document's page numbering.
            pdf_obj *ref = copied > 0 ? pdf_new_indirect(ctx, dst, copied, 0)
                                      : pdf_add_page(ctx, dst, fz_make_rect(0, 0, 612, 792), 0, nullptr, nullptr);
            fz_try(ctx) { pdf_insert_page(ctx, dst, at, ref); }
            fz_always(ctx) { pdf_drop_obj(ctx, ref); }
            fz_catch(ctx) { fz_rethrow(ctx); }
        });
        if (!ok) {
            pdf_drop_document(ctx, dst);
            return nullptr;
        }
    }
    pdf_obj *info = nullptr;
    pdfTry(ctx, [&] { info = pdf_dict_get(ctx, pdf_trailer(ctx, src), PDF_NAME(Info)); });
    if (info) {
        PdfGraft graft;
        graft.src = src;
        graft.dst = dst;
        pdf_obj *copy = graftObject(ctx, graft, info);
        if (copy) {
            pdfTry(ctx, [&] {
                pdf_obj *ref = pdf_is_indirect(ctx, copy) ? pdf_keep_obj(ctx, copy) : pdf_add_object(ctx, dst, copy);
                fz_try(ctx) { pdf_dict_put(ctx, pdf_trailer(ctx, dst), PDF_NAME(Info), ref); }
                fz_always(ctx) { pdf_drop_obj(ctx, ref); }
                fz_catch(ctx) { fz_rethrow(ctx); }
            });
            pdf_drop_obj(ctx, copy);
        }
    }
    return dst;
}

// The rule the safe write holds what it wrote to: the bytes open again as a document (with
// `password` when they are protected) with `pageCount` pages. A damaged document's repaired
// reading may not survive the write; a copy that would lose pages is never handed out.
bool reopensWithPages(fz_context *ctx, fz_buffer *buffer, int pageCount, const QString &password)
{
    const PdfOpenResult reopened = PdfDocument::fromData(toByteArray(ctx, buffer));
    if (!reopened || (reopened.document->isLocked() && !reopened.document->unlock(password)))
        return false;
    return reopened.document->pageCount() == pageCount;
}

// The names the content `bytes` calls things by that are longer than MuPDF reads (escapes
// read), each once.
std::unordered_set<std::string> longNamesIn(const QByteArray &bytes)
{
    static const QByteArray ends = QByteArrayLiteral(" \t\r\n\f\0()<>[]{}/%");
    std::unordered_set<std::string> names;
    for (qsizetype at = bytes.indexOf('/'); at >= 0; at = bytes.indexOf('/', at + 1)) {
        std::string name;
        qsizetype i = at + 1;
        for (; i < bytes.size() && !ends.contains(bytes[i]); ++i) {
            bool hex = false;
            const int value = bytes[i] == '#' && i + 2 < bytes.size() ? bytes.mid(i + 1, 2).toInt(&hex, 16) : 0;
            if (hex) {
                name += char(value);
                i += 2;
            } else {
                name += bytes[i];
            }
        }
        if (name.size() > kReadNameLength)
            names.insert(name);
        at = i - 1;
    }
    return names;
}

// A resource dictionary's keys of the length MuPDF cuts longer names to, by the dictionary
// of their kind.
QList<std::pair<pdf_obj *, std::string>> cutResourceKeys(fz_context *ctx, pdf_obj *resources)
{
    QList<std::pair<pdf_obj *, std::string>> cut;
    for (int k = 0, kinds = pdf_dict_len(ctx, resources); k < kinds; ++k) {
        pdf_obj *named = pdf_dict_get_val(ctx, resources, k);
        for (int i = 0, count = pdf_is_dict(ctx, named) ? pdf_dict_len(ctx, named) : 0; i < count; ++i) {
            const char *key = pdf_to_name(ctx, pdf_dict_get_key(ctx, named, i));
            if (std::strlen(key) == kReadNameLength)
                cut.append({named, std::string(key)});
        }
    }
    return cut;
}

// MuPDF reads a name longer than the format's 127 bytes as its first 127, but content streams
// are written back as they were: a resource key read so no longer matches the name the
// content calls it by, and other readers lose the font or picture. Such a key gets back the
// one longer name the page's or form's content uses that begins with it.
void restoreLongResourceNames(fz_context *ctx, pdf_document *doc)
{
    int count = 0;
    pdfTry(ctx, [&] { count = pdf_xref_len(ctx, doc); });
    for (int num = 1; num < count; ++num) {
        const PdfOwned<pdf_obj> object([&]() -> pdf_obj * {
            pdf_obj *loaded = nullptr;
            pdfTry(ctx, [&] { loaded = pdf_load_object(ctx, doc, num); });
            return loaded;
        }());
        pdfTry(ctx, [&] {
            pdf_obj *holder = object.get();
            const bool page = pdf_name_eq(ctx, pdf_dict_get(ctx, holder, PDF_NAME(Type)), PDF_NAME(Page));
            pdf_obj *resources = page ? pdf_dict_get_inheritable(ctx, holder, PDF_NAME(Resources))
                                      : pdf_dict_get(ctx, holder, PDF_NAME(Resources));
            if (!pdf_is_dict(ctx, resources) || (!page && !pdf_is_stream(ctx, holder)))
                return;
            const QList<std::pair<pdf_obj *, std::string>> cut = cutResourceKeys(ctx, resources);
            if (cut.isEmpty())
                return;
            QByteArray content;
            pdf_obj *contents = page ? pdf_dict_get(ctx, holder, PDF_NAME(Contents)) : holder;
            for (int i = 0, parts = pdf_is_array(ctx, contents) ? pdf_array_len(ctx, contents) : 1; i < parts; ++i) {
                pdf_obj *part = pdf_is_array(ctx, contents) ? pdf_array_get(ctx, contents, i) : contents;
                if (!pdf_is_stream(ctx, part))
                    continue;
                PdfOwned<fz_buffer> buffer(pdf_load_stream(ctx, part));
                content += toByteArray(ctx, buffer.get()) + '\n';
            }
            const std::unordered_set<std::string> longNames = longNamesIn(content);
            for (const auto &[named, key] : cut) {
                std::string full;
                int matches = 0;
                for (const std::string &name : longNames) {
                    if (name.compare(0, key.size(), key) == 0) {
                        full = name;
                        ++matches;
                    }
                }
                if (matches != 1 || pdf_dict_gets(ctx, named, full.c_str()))
                    continue;
                pdf_dict_puts(ctx, named, full.c_str(), pdf_dict_gets(ctx, named, key.c_str()));
                pdf_dict_dels(ctx, named, key.c_str());
            }
        });
    }
}

} // namespace

// The written form of a document of our own (a copy, never the live one): its streams
// mended as above, then serialised.
fz_buffer *serialiseFinal(fz_context *ctx, pdf_document *doc, const pdf_write_options &options)
{
    padDecodeParms(ctx, doc);
    restoreLongResourceNames(ctx, doc);
    return serialise(ctx, doc, options);
}

pdf_document *openBuffer(fz_context *ctx, fz_buffer *buffer)
{
    fz_stream *stream = nullptr;
    pdf_document *doc = nullptr;
    const bool ok = pdfTry(ctx, [&] {
        stream = fz_open_buffer(ctx, buffer);
        doc = pdf_open_document_with_stream(ctx, stream);
    });
    if (stream)
        fz_drop_stream(ctx, stream);
    if (!ok && doc) {
        pdf_drop_document(ctx, doc);
        doc = nullptr;
    }
    return doc;
}

pdf_document *openBytes(fz_context *ctx, const QByteArray &bytes)
{
    PdfOwned<fz_buffer> buffer;
    pdfTry(ctx, [&] {
        buffer.reset(fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char *>(bytes.constData()),
                                                    size_t(bytes.size())));
    });
    return buffer ? openBuffer(ctx, buffer.get()) : nullptr;
}

QByteArray toByteArray(fz_context *ctx, fz_buffer *buffer)
{
    unsigned char *data = nullptr;
    const size_t size = fz_buffer_storage(ctx, buffer, &data);
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

namespace {

// A page's content as its streams decode, joined; "failed" when one can't be read.
QByteArray decodedContent(fz_context *ctx, pdf_document *doc, int pageIndex)
{
    QByteArray content;
    const bool ok = pdfTry(ctx, [&] {
        pdf_obj *contents = pdf_dict_get(ctx, pdf_lookup_page_obj(ctx, doc, pageIndex), PDF_NAME(Contents));
        const int parts = pdf_is_array(ctx, contents) ? pdf_array_len(ctx, contents) : 1;
        for (int i = 0; i < parts; ++i) {
            pdf_obj *part = pdf_is_array(ctx, contents) ? pdf_array_get(ctx, contents, i) : contents;
            if (!pdf_is_stream(ctx, part))
                continue;
            fz_buffer *buffer = pdf_load_stream(ctx, part);
            content += toByteArray(ctx, buffer);
            fz_drop_buffer(ctx, buffer);
        }
    });
    return ok ? content : QByteArray("failed");
}

// A protected document's first pass keeps its protection, which the engine library writes
// from the stored, encrypted bytes, and on some files wrongly, leaving pages that draw
// garbage. Every page's content of a copy made from it must decode as the open document's.
bool keepsPageContents(fz_context *ctx, pdf_document *live, fz_buffer *buffer, int pageCount, const QString &password)
{
    PdfOwned<pdf_document> copy(openBuffer(ctx, buffer));
    if (!copy)
        return false;
    const QByteArray utf8 = password.toUtf8();
    int granted = 1;
    pdfTry(ctx, [&] {
        if (pdf_needs_password(ctx, copy.get()))
            granted = pdf_authenticate_password(ctx, copy.get(), utf8.constData());
    });
    if (!granted)
        return false;
    for (int i = 0; i < pageCount; ++i) {
        if (decodedContent(ctx, live, i) != decodedContent(ctx, copy.get(), i))
            return false;
    }
    return true;
}

} // namespace

pdf_write_options finalOptions()
{
    pdf_write_options options = pdf_default_write_options;
    // Collect and renumber, but never merge equal objects: merging makes two equal page
    // dictionaries (a duplicated page, blank pages) one object listed twice in the page tree.
    options.do_garbage = 2;
    options.do_compress = 1; // deflate what is stored uncompressed; leave the rest as it is
    options.do_encrypt = PDF_ENCRYPT_NONE;
    return options;
}

std::optional<QByteArray> writeDocumentBytes(const PdfDocument &document, const PdfWriteOptions &options,
                                             bool keepProtection, bool keepNumbers)
{
    PdfDocumentData &d = document.data();
    fz_context *ctx = pdfContext();
    if (!ctx || !d.raw || document.isLocked())
        return std::nullopt;
    d.mendBeforeEditing();
    if (d.outlineEdited)
        d.writeOutline();
    const int pageCount = document.pageCount();
    // A damaged file can turn out to hold none of the pages it claimed; a copy without pages
    // is refused by other readers, so none is handed out.
    if (pageCount <= 0)
        return std::nullopt;

    pdf_write_options final = finalOptions();
    const bool keep = keepProtection && d.wasEncrypted && !options.setsPasswords();
    if (keep) {
        final.do_encrypt = PDF_ENCRYPT_KEEP;
        // Kept encryption writes the trailer's /Encrypt reference as it was; renumbering
        // would leave it pointing at another object, so this copy is collected in place.
        final.do_garbage = 1;
    } else if (keepNumbers) {
        // Streams stay as stored too, so they can be compared byte for byte.
        final.do_garbage = 1;
        final.do_compress = 0;
    } else if (options.setsPasswords()) {
        const QString owner = options.ownerPassword.isEmpty() ? options.userPassword : options.ownerPassword;
        if (!copyPassword(final.upwd_utf8, options.userPassword) || !copyPassword(final.opwd_utf8, owner))
            return std::nullopt;
        final.do_encrypt = PDF_ENCRYPT_AES_256;
        final.permissions = permissionBits(options.permissions);
    }

    // First pass: the live document as it is, without collection. A protected document keeps
    // its encryption here even for an open copy: writing the live document without it drops
    // the protection from the document itself, and a later save in place could not keep it.
    pdf_write_options plain = pdf_default_write_options;
    plain.do_encrypt = d.wasEncrypted ? PDF_ENCRYPT_KEEP : PDF_ENCRYPT_NONE;
    PdfOwned<fz_buffer> copy(serialise(ctx, d.raw->doc, plain));
    PdfOwned<pdf_document> scratch(copy ? openBuffer(ctx, copy.get()) : nullptr);
    if (scratch && d.wasEncrypted) {
        const QByteArray password = d.password.toUtf8();
        int granted = 0;
        pdfTry(ctx, [&] { granted = pdf_authenticate_password(ctx, scratch.get(), password.constData()); });
        if (!granted)
            scratch.reset();
    }
    if (scratch) {
        int scratchPages = -1;
        pdfTry(ctx, [&] { scratchPages = pdf_count_pages(ctx, scratch.get()); });
        if (scratchPages != pageCount)
            scratch.reset();
    }
    if (scratch && !d.removedPageObjects.empty()) {
        // The first pass kept the object numbers. Removed pages that something still points
        // at (an outline item, a link) are emptied, so their content is collected.
        pdf_document *doc = scratch.get();
        std::unordered_set<int> inTree;
        for (int i = 0; i < pageCount; ++i) {
            int num = 0;
            pdfTry(ctx, [&] { num = pdf_to_num(ctx, pdf_lookup_page_obj(ctx, doc, i)); });
            inTree.insert(num);
        }
        for (int num : d.removedPageObjects) {
            if (inTree.count(num))
                continue;
            pdfTry(ctx, [&] {
                if (num > 0 && num < pdf_xref_len(ctx, doc))
                    pdf_update_object(ctx, doc, num, PDF_NULL);
            });
        }
    }
    // Second pass: collected, compressed, protected as asked.
    const QString password = options.setsPasswords() ? options.userPassword : d.password;
    PdfOwned<fz_buffer> out(scratch ? serialiseFinal(ctx, scratch.get(), final) : nullptr);
    if (out && !reopensWithPages(ctx, out.get(), pageCount, password))
        out.reset();
    if (out && d.wasEncrypted && !keepsPageContents(ctx, d.raw->doc, out.get(), pageCount, password))
        out.reset();
    if (!out && !keep) {
        // A damaged file that cannot be written whole: its readable pages and information go
        // into a new document. (A salvaged copy has no encryption of its own to keep.)
        PdfOwned<pdf_document> salvaged(salvage(ctx, d.raw->doc, pageCount));
        if (salvaged)
            out.reset(serialiseFinal(ctx, salvaged.get(), final));
        if (out && !reopensWithPages(ctx, out.get(), pageCount, password))
            out.reset();
    }
    // What cannot be written with every page it showed is not written at all.
    if (!out)
        return std::nullopt;
    return toByteArray(ctx, out.get());
}

std::optional<QByteArray> writePageBytes(const PdfPage &page)
{
    mendBeforeEditing(page);
    fz_context *ctx = pdfContext();
    const PdfPageData &pd = page.data();
    if (!ctx || !pd.raw)
        return std::nullopt;
    pdf_document *created = nullptr;
    if (!pdfTry(ctx, [&] { created = pdf_create_document(ctx); }) || !created)
        return std::nullopt;
    PdfOwned<pdf_document> doc(created);
    PdfGraft graft;
    graft.src = pd.raw->doc;
    graft.dst = doc.get();
    graft.srcPageNum = pd.objectNumber;
    const int num = graftPage(ctx, graft);
    if (num <= 0)
        return std::nullopt;
    pdf_obj *ref = nullptr;
    const bool ok = pdfTry(ctx, [&] {
        ref = pdf_new_indirect(ctx, doc.get(), num, 0);
        pdf_insert_page(ctx, doc.get(), 0, ref);
    });
    if (ref)
        pdf_drop_obj(ctx, ref);
    if (!ok)
        return std::nullopt;
    PdfOwned<fz_buffer> out(serialiseFinal(ctx, doc.get(), finalOptions()));
    if (!out)
        return std::nullopt;
    return toByteArray(ctx, out.get());
}

} // namespace qmd
