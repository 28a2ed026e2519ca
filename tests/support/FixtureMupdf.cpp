/*
 * Builds small PDF documents in memory with MuPDF. buildDocument creates a context and an empty
 * document, lets a callback fill it, and serialises the result to bytes. The callback can use the
 * helpers below in the order font, resources, page, because each step takes the object made before
 * it. MuPDF reports errors by jumping to the nearest fz_catch: the helpers release what they hold
 * and rethrow, and buildDocument turns the error into an empty result.
 */
#include "support/FixtureMupdf.h"

#include <algorithm>
#include <cstring>

namespace qmd::test::fixture {

namespace {

void ignoreMessage(void *, const char *) {}

void copyPassword(char (&target)[128], const QByteArray &password)
{
    // At most 127 bytes are copied, which leaves room for the terminator; a longer password is
    // cut.
    const size_t n = std::min<size_t>(size_t(password.size()), sizeof target - 1);
    std::memcpy(target, password.constData(), n);
    target[n] = '\0';
}

} // namespace

Context::Context()
    : ctx_(fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT))
{
    // Creating a context can fail and give null; buildDocument then returns no bytes.
    if (ctx_) {
        fz_set_warning_callback(ctx_, ignoreMessage, nullptr);
        fz_set_error_callback(ctx_, ignoreMessage, nullptr);
    }
}

Context::~Context()
{
    fz_drop_context(ctx_);
}

QByteArray buildDocument(FillFunction fill, void *state, const WriteSettings &settings)
{
    Context context;
    fz_context *ctx = context.get();
    if (!ctx)
        return {};

    pdf_write_options options = pdf_default_write_options;
    // Content streams stay plain: they are small, a reader of the file sees the drawing
    // commands as written, and a deflate per stream makes large documents slow to build.
    options.do_compress = 0;
    options.do_compress_images = 1;
    options.do_compress_fonts = 1;
    options.do_encrypt = settings.encryption;
    options.permissions = settings.permissions;
    copyPassword(options.upwd_utf8, settings.userPassword);
    copyPassword(options.opwd_utf8, settings.ownerPassword);

    pdf_document *doc = nullptr;
    fz_buffer *buffer = nullptr;
    fz_output *out = nullptr;
    bool ok = false;
    // fz_try is built on setjmp, so locals changed inside it may have lost their values after an
    // error unless fz_var marks them.
    fz_var(doc);
    fz_var(buffer);
    fz_var(out);
    fz_var(ok);
    fz_try(ctx)
    {
        doc = pdf_create_document(ctx);
        // An error raised in the callback leaves by longjmp, which does not run the destructors of
        // C++ objects alive there.
        fill(ctx, doc, state);
        buffer = fz_new_buffer(ctx, 64 * 1024);
        out = fz_new_output_with_buffer(ctx, buffer);
        pdf_write_document(ctx, doc, out, &options);
        // Closing flushes the remaining output into the buffer, so it has to come before the bytes
        // are read.
        fz_close_output(ctx, out);
        ok = true;
    }
    fz_always(ctx)
    {
        // Runs after success and failure alike; the drop functions accept null, so it does not
        // matter how far the block got. The buffer stays alive because its bytes are read further
        // down.
        fz_drop_output(ctx, out);
        pdf_drop_document(ctx, doc);
    }
    fz_catch(ctx)
    {
        ok = false;
    }

    QByteArray bytes;
    if (ok) {
        unsigned char *data = nullptr;
        const size_t size = fz_buffer_storage(ctx, buffer, &data);
        // QByteArray copies the data, so the buffer can be dropped afterwards.
        bytes = QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
    }
    fz_drop_buffer(ctx, buffer);
    return bytes;
}

QByteArray num(double value)
{
    // Fixed notation, because PDF numbers have no exponent form. 12.5 goes from "12.5000" to
    // "12.5", and 100 from "100.0000" through "100." to "100": the point stops the loop before it
    // reaches the zeros of the whole part.
    QByteArray text = QByteArray::number(value, 'f', 4);
    while (text.endsWith('0'))
        text.chop(1);
    if (text.endsWith('.'))
        text.chop(1);
    // A tiny negative value such as -0.00001 rounds to "-0.0000" and is trimmed to "-0".
    if (text == "-0")
        text = "0";
    return text;
}

QByteArray pdfString(const QString &text)
{
    QByteArray out("(");
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == '(' || u == ')' || u == '\\') {
            out += '\\';
            out += char(u);
        } else if (u >= 0x20 && u < 0x7f) {
            out += char(u);
        } else if (u >= 0xa0 && u <= 0xff) {
            // Latin-1 above ASCII matches WinAnsi; octal keeps the stream 7-bit.
            out += '\\';
            // For example é, U+00E9 or 233, becomes \351.
            out += QByteArray::number(int(u), 8).rightJustified(3, '0');
        } else {
            // Covers control characters, line breaks and everything above U+00FF; a character
            // stored as a surrogate pair gives two question marks.
            out += '?';
        }
    }
    out += ')';
    return out;
}

// `font` is the resource name without its slash and has to exist in the page's resources;
// addResources registers its font as F1.
QByteArray textAt(const char *font, double size, double x, double y, const QString &text)
{
    return "BT /" + QByteArray(font) + ' ' + num(size) + " Tf " + num(x) + ' ' + num(y) + " Td "
        + pdfString(text) + " Tj ET\n";
}

fz_rect pageRect(double x0, double y0, double x1, double y1)
{
    return fz_make_rect(float(x0), float(y0), float(x1), float(y1));
}

pdf_obj *addHelvetica(fz_context *ctx, pdf_document *doc)
{
    pdf_obj *font = pdf_new_dict(ctx, doc, 4);
    fz_try(ctx)
    {
        pdf_dict_put(ctx, font, PDF_NAME(Type), PDF_NAME(Font));
        pdf_dict_put(ctx, font, PDF_NAME(Subtype), PDF_NAME(Type1));
        pdf_dict_put_name(ctx, font, PDF_NAME(BaseFont), "Helvetica");
        pdf_dict_put(ctx, font, PDF_NAME(Encoding), PDF_NAME(WinAnsiEncoding));
    }
    fz_catch(ctx)
    {
        pdf_drop_obj(ctx, font);
        fz_rethrow(ctx);
    }
    // The document takes over the dictionary, and the caller gets a reference to the numbered
    // object, which it has to drop.
    return pdf_add_object_drop(ctx, doc, font);
}

// A null `font` or `xobject` leaves out its entry. The dictionary takes references of its own, so
// the caller still owns what it passed in.
pdf_obj *addResources(fz_context *ctx, pdf_document *doc, pdf_obj *font, const char *xobjectName,
                      pdf_obj *xobject)
{
    pdf_obj *resources = pdf_new_dict(ctx, doc, 2);
    fz_try(ctx)
    {
        if (font)
            pdf_dict_puts(ctx, pdf_dict_put_dict(ctx, resources, PDF_NAME(Font), 1), "F1", font);
        if (xobject)
            pdf_dict_puts(ctx, pdf_dict_put_dict(ctx, resources, PDF_NAME(XObject), 1),
                          xobjectName, xobject);
    }
    fz_catch(ctx)
    {
        pdf_drop_obj(ctx, resources);
        fz_rethrow(ctx);
    }
    return pdf_add_object_drop(ctx, doc, resources);
}

void appendPage(fz_context *ctx, pdf_document *doc, fz_rect mediaBox, int rotation,
                pdf_obj *resources, const QByteArray &content, const fz_rect *cropBox)
{
    fz_buffer *buffer = fz_new_buffer_from_copied_data(
        ctx, reinterpret_cast<const unsigned char *>(content.constData()), size_t(content.size()));
    pdf_obj *page = nullptr;
    fz_var(page);
    fz_try(ctx)
    {
        // This only creates the page object; the page joins the document when it is inserted
        // below, at the end because of the -1.
        page = pdf_add_page(ctx, doc, mediaBox, rotation, resources, buffer);
        if (cropBox)
            pdf_dict_put_rect(ctx, page, PDF_NAME(CropBox), *cropBox);
        pdf_insert_page(ctx, doc, -1, page);
    }
    fz_always(ctx)
    {
        // The page tree holds its own reference by now, so the local one is released on success
        // too.
        pdf_drop_obj(ctx, page);
        fz_drop_buffer(ctx, buffer);
    }
    fz_catch(ctx)
    {
        fz_rethrow(ctx);
    }
}

} // namespace qmd::test::fixture
