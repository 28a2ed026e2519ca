#pragma once
// Shared machinery of the fixture builders. Code that runs inside fz_try (the fill
// callbacks and the helpers below) holds no C++ object with a destructor across a MuPDF
// call, because a MuPDF error unwinds with longjmp; C++ data is prepared before.

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <type_traits>

namespace qmd::test::fixture {

// A MuPDF context of its own for one builder call; silent, since tests log nothing.
class Context {
public:
    Context();
    ~Context();
    Context(const Context &) = delete;
    Context &operator=(const Context &) = delete;
    fz_context *get() const { return ctx_; }

private:
    fz_context *ctx_ = nullptr;
};

struct WriteSettings {
    int encryption = PDF_ENCRYPT_NONE;
    int permissions = 0;
    QByteArray userPassword;  // UTF-8
    QByteArray ownerPassword; // UTF-8
};

using FillFunction = void (*)(fz_context *ctx, pdf_document *doc, void *state);

// Creates a document, lets `fill` add its pages, and writes it out in full.
QByteArray buildDocument(FillFunction fill, void *state, const WriteSettings &settings);

template <typename Fill>
QByteArray build(const Fill &fill, const WriteSettings &settings = {})
{
    return buildDocument(
        [](fz_context *ctx, pdf_document *doc, void *state) {
            (*static_cast<const Fill *>(state))(ctx, doc);
        },
        const_cast<void *>(static_cast<const void *>(&fill)), settings);
}

// --- Content stream text, prepared outside fz_try ---

// A real number as PDF writes it: fixed point, no exponent, no trailing zeros.
QByteArray num(double value);
// A literal string "(...)" in WinAnsi/Latin-1, escaped; other characters become "?".
QByteArray pdfString(const QString &text);
// "BT /<font> <size> Tf x y Td (text) Tj ET".
QByteArray textAt(const char *font, double size, double x, double y, const QString &text);

// --- Helpers for fill callbacks (may throw MuPDF errors; every reference they return is
// owned by the caller) ---

// A page rectangle from PDF page-space corners.
fz_rect pageRect(double x0, double y0, double x1, double y1);
// An indirect Type1 Helvetica font with WinAnsi encoding.
pdf_obj *addHelvetica(fz_context *ctx, pdf_document *doc);
// An indirect resources dictionary /Font << /F1 font >>, plus /XObject << /<xobjectName> xobject >>
// when xobject is given.
pdf_obj *addResources(fz_context *ctx, pdf_document *doc, pdf_obj *font,
                      const char *xobjectName = nullptr, pdf_obj *xobject = nullptr);
// Appends a page with the given content; crop may be null. Returns nothing: the page tree
// owns the page.
void appendPage(fz_context *ctx, pdf_document *doc, fz_rect mediaBox, int rotation,
                pdf_obj *resources, const QByteArray &content, const fz_rect *cropBox = nullptr);

} // namespace qmd::test::fixture
