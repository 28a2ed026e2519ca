// Scanning a page's content for the operators that place pictures: q, Q, cm, Do and
// inline pictures (BI … ID … EI).

#include "platform/pdf/PdfInternal.h"

#include <vector>

namespace qmd {

namespace {

// Runs a page's content through a MuPDF processor whose callbacks track the transformation matrix
// and report to a PdfContentVisitor. PdfPage::scanContents fills a ScanState, hooks up the
// operators and starts the run; the callbacks get back to that state through stateOf. Pictures are
// reported with the box they cover on the page. A form is reported first and entered only if the
// visitor agrees: opForm then runs its content through the same processor, with its own matrix
// stack and resources, and restores the caller's state afterwards.
constexpr int kMaxFormNesting = 32;

struct ScanState {
    PdfContentVisitor *visitor = nullptr;
    pdf_document *doc = nullptr;
    AffineTransform ctm;
    // Matrices saved by q in the current content only; opForm swaps in an empty stack for a form.
    std::vector<AffineTransform> stack;
    std::vector<pdf_obj *> resources; // current resource dictionary on top
};

// super has to stay the first member: MuPDF passes the callbacks a pdf_processor pointer, which
// stateOf casts back to this struct.
struct ScanProcessor {
    pdf_processor super;
    ScanState *state;
};

ScanState &stateOf(pdf_processor *proc)
{
    return *reinterpret_cast<ScanProcessor *>(proc)->state;
}

void opSave(fz_context *, pdf_processor *proc)
{
    ScanState &s = stateOf(proc);
    s.stack.push_back(s.ctm);
    s.visitor->saveState();
}

void opRestore(fz_context *, pdf_processor *proc)
{
    ScanState &s = stateOf(proc);
    // A Q without a matching q leaves the matrix alone, though the visitor still hears of it.
    if (!s.stack.empty()) {
        s.ctm = s.stack.back();
        s.stack.pop_back();
    }
    s.visitor->restoreState();
}

void opConcat(fz_context *, pdf_processor *proc, float a, float b, float c, float d, float e, float f)
{
    ScanState &s = stateOf(proc);
    const AffineTransform m{a, b, c, d, e, f};
    // The new matrix acts before the current one. After a move by (10, 20), scaling by 2 sends (1,
    // 1) to (2, 2) and then to (12, 22).
    s.ctm = m.concatenating(s.ctm);
    s.visitor->concatenate(m);
}

void opImage(fz_context *, pdf_processor *proc, const char *name, fz_image *image)
{
    ScanState &s = stateOf(proc);
    PdfContentXObject x;
    x.kind = PdfContentXObject::Kind::Image;
    x.name = QString::fromUtf8(name ? name : "");
    x.ctm = s.ctm;
    // An image fills the unit square, so the transformed square is its place on the page. The
    // matrix 300 0 0 200 50 60 gives a box from (50, 60) to (350, 260).
    x.placedBounds = s.ctm.apply(Rect(0, 0, 1, 1));
    if (image) {
        x.imageWidth = image->w;
        x.imageHeight = image->h;
    }
    s.visitor->drawXObject(x);
}

void opInlineImage(fz_context *, pdf_processor *proc, fz_image *, const char *)
{
    ScanState &s = stateOf(proc);
    s.visitor->drawInlineImage(s.ctm.apply(Rect(0, 0, 1, 1)));
}

// The form's /Matrix when it is an array of exactly six entries (non-numbers count as 0).
AffineTransform formMatrix(fz_context *ctx, pdf_obj *form)
{
    AffineTransform m;
    pdfTry(ctx, [&] {
        pdf_obj *array = pdf_dict_get(ctx, form, PDF_NAME(Matrix));
        if (pdf_is_array(ctx, array) && pdf_array_len(ctx, array) == 6) {
            double v[6];
            for (int i = 0; i < 6; ++i) {
                pdf_obj *item = pdf_array_get(ctx, array, i);
                v[i] = pdf_is_number(ctx, item) ? pdf_to_real(ctx, item) : 0.0;
            }
            m = AffineTransform{v[0], v[1], v[2], v[3], v[4], v[5]};
        }
    });
    return m;
}

void opForm(fz_context *ctx, pdf_processor *proc, const char *name, pdf_obj *form, pdf_obj *)
{
    ScanState &s = stateOf(proc);
    PdfContentXObject x;
    x.kind = PdfContentXObject::Kind::Form;
    x.name = QString::fromUtf8(name ? name : "");
    x.ctm = s.ctm;
    x.formMatrix = formMatrix(ctx, form);
    pdf_obj *own = nullptr;
    // If reading the form fails, own stays null and the form counts as having no resources.
    pdfTry(ctx, [&] {
        x.formBBox = toRect(pdf_xobject_bbox(ctx, form));
        own = pdf_dict_get(ctx, form, PDF_NAME(Resources));
    });
    x.formHasResources = pdf_is_dict(ctx, own);
    // The visitor's answer decides whether the form is entered.
    if (!s.visitor->drawXObject(x))
        return;
    // A form without its own /Resources uses those of the content that draws it.
    pdf_obj *resources = x.formHasResources ? own : (s.resources.empty() ? nullptr : s.resources.back());
    // The page's own entry counts too, so 32 nested forms can be entered and the next is refused.
    // This also ends a form that draws itself.
    if (!resources || int(s.resources.size()) > kMaxFormNesting)
        return;
    // The form's content runs with its own state; the caller's comes back afterwards.
    const AffineTransform savedCtm = s.ctm;
    std::vector<AffineTransform> savedStack;
    // With an empty stack, a surplus Q inside the form cannot pop a matrix saved by the caller.
    savedStack.swap(s.stack);
    s.ctm = x.formMatrix.concatenating(savedCtm);
    s.resources.push_back(resources);
    s.visitor->beginForm(x);
    pdf_document *doc = s.doc;
    // Errors are caught at this level, so endForm and the restoring below still run.
    pdfTry(ctx, [&] { pdf_process_contents(ctx, proc, doc, resources, form, nullptr); });
    s.visitor->endForm();
    s.resources.pop_back();
    s.stack.swap(savedStack);
    s.ctm = savedCtm;
}

} // namespace

bool PdfPage::scanContents(PdfContentVisitor &visitor) const
{
    fz_context *ctx = pdfContext();
    pdf_obj *ref = rawPageObject(*this);
    if (!ctx || !ref)
        return false;
    ScanState state;
    state.visitor = &visitor;
    state.doc = data_->raw->doc;
    pdf_obj *page = nullptr;
    pdf_obj *resources = nullptr;
    pdf_obj *contents = nullptr;
    pdfTry(ctx, [&] {
        page = pdf_resolve_indirect(ctx, ref);
        resources = pdf_dict_get_inheritable(ctx, page, PDF_NAME(Resources));
        contents = pdf_dict_get(ctx, page, PDF_NAME(Contents));
    });
    if (!page)
        return false;
    // A page without /Contents is simply empty: the scan succeeds and the visitor is not called.
    if (!contents)
        return true;
    state.resources.push_back(resources);
    ScanProcessor *proc = nullptr;
    pdf_document *doc = state.doc;
    const bool ok = pdfTry(ctx, [&] {
        // The size makes room for the state pointer behind MuPDF's part. Operators without a
        // callback are passed over.
        proc = static_cast<ScanProcessor *>(pdf_new_processor(ctx, sizeof(ScanProcessor)));
        proc->state = &state;
        proc->super.op_q = opSave;
        proc->super.op_Q = opRestore;
        proc->super.op_cm = opConcat;
        proc->super.op_Do_image = opImage;
        proc->super.op_BI = opInlineImage;
        proc->super.op_Do_form = opForm;
        pdf_process_contents(ctx, &proc->super, doc, resources, contents, nullptr);
        // Closing marks the regular end of the run; the drop below frees the processor even when
        // an error skipped this line.
        pdf_close_processor(ctx, &proc->super);
    });
    if (proc)
        pdf_drop_processor(ctx, &proc->super);
    return ok;
}

} // namespace qmd
