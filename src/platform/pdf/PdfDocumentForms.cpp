// Form fields of a document as pages come and go: a widget on no page must not be a field
// the form still lists, and a widget that arrives with a page must be one the form reaches.

#include "platform/pdf/PdfInternal.h"

namespace qmd {

namespace {

bool isWidget(fz_context *ctx, pdf_obj *annot)
{
    return pdf_name_eq(ctx, pdf_dict_get(ctx, annot, PDF_NAME(Subtype)), PDF_NAME(Widget));
}

// Matches by object number, because two references to one object need not be the same pointer. A
// direct entry counts as number 0, so `num` must belong to an indirect object. For an array of
// references to 7 and 9, `num` 9 gives 1; a missing array has length 0 and gives -1.
int findEntry(fz_context *ctx, pdf_obj *array, int num)
{
    const int n = pdf_array_len(ctx, array);
    for (int i = 0; i < n; ++i) {
        if (pdf_to_num(ctx, pdf_array_get(ctx, array, i)) == num)
            return i;
    }
    return -1;
}

pdf_obj *acroForm(fz_context *ctx, pdf_document *doc)
{
    return pdf_dict_get(ctx, pdf_dict_get(ctx, pdf_trailer(ctx, doc), PDF_NAME(Root)), PDF_NAME(AcroForm));
}

// The document's /AcroForm /Fields, made when missing; defaults lent by `from`.
pdf_obj *formFields(fz_context *ctx, pdf_document *doc, pdf_document *from)
{
    pdf_obj *root = pdf_dict_get(ctx, pdf_trailer(ctx, doc), PDF_NAME(Root));
    pdf_obj *form = pdf_dict_get(ctx, root, PDF_NAME(AcroForm));
    if (!pdf_is_dict(ctx, form)) {
        form = pdf_add_new_dict(ctx, doc, 2);
        // The put takes over the reference made above, so the form is read back as one borrowed
        // from the catalog.
        pdf_dict_put_drop(ctx, root, PDF_NAME(AcroForm), form);
        form = pdf_dict_get(ctx, root, PDF_NAME(AcroForm));
    }
    pdf_obj *fields = pdf_dict_get(ctx, form, PDF_NAME(Fields));
    if (!pdf_is_array(ctx, fields))
        fields = pdf_dict_put_array(ctx, form, PDF_NAME(Fields), 4);
    pdf_obj *theirs = from ? acroForm(ctx, from) : nullptr;
    if (pdf_is_dict(ctx, theirs)) {
        // Widgets that name a font of the form's resources need them to be drawn again.
        pdf_obj *keys[] = {PDF_NAME(DA), PDF_NAME(DR)};
        for (pdf_obj *key : keys) {
            pdf_obj *value = pdf_dict_get(ctx, theirs, key);
            // An entry this form already has stays as it is; only a missing one is copied over
            // from the other document.
            if (value && !pdf_dict_get(ctx, form, key))
                pdf_dict_put_drop(ctx, form, key, pdf_graft_object(ctx, doc, value));
        }
    }
    return fields;
}

} // namespace

// Returns object numbers rather than pointers, so the list still identifies the widgets after the
// page's annotation array has changed. A widget written directly into the array has no number and
// is left out.
std::vector<int> pageWidgets(fz_context *ctx, pdf_obj *pageDict)
{
    std::vector<int> widgets;
    pdfTry(ctx, [&] {
        pdf_obj *annots = pdf_dict_get(ctx, pageDict, PDF_NAME(Annots));
        const int n = pdf_array_len(ctx, annots);
        for (int i = 0; i < n; ++i) {
            pdf_obj *entry = pdf_array_get(ctx, annots, i);
            if (pdf_is_indirect(ctx, entry) && isWidget(ctx, entry))
                widgets.push_back(pdf_to_num(ctx, entry));
        }
    });
    return widgets;
}

// Each widget has its own try, so an error on one doesn't keep the rest from being taken out. Only
// the lists going down are edited: /Parent stays in each node, and formWidgetsArrived climbs by it
// if the widget comes back.
void formWidgetsLeft(fz_context *ctx, pdf_document *doc, const std::vector<int> &widgets)
{
    for (const int widget : widgets) {
        pdfTry(ctx, [&] {
            // Up the field tree: a node leaves its parent's kids, and a parent left without
            // kids goes the same way; a top field leaves /Fields.
            pdf_obj *node = pdf_new_indirect(ctx, doc, widget, 0);
            fz_try(ctx)
            {
                // The bound ends the climb when damaged /Parent links form a loop.
                for (int depth = 0; depth < kMaxFieldDepth; ++depth) {
                    pdf_obj *parent = pdf_dict_get(ctx, node, PDF_NAME(Parent));
                    pdf_obj *kids = pdf_is_dict(ctx, parent) ? pdf_dict_get(ctx, parent, PDF_NAME(Kids))
                                                             : pdf_dict_get(ctx, acroForm(ctx, doc), PDF_NAME(Fields));
                    const int at = findEntry(ctx, kids, pdf_to_num(ctx, node));
                    if (at >= 0)
                        pdf_array_delete(ctx, kids, at);
                    // With field 20 holding widgets 21 and 22, removing 21 stops here because 22
                    // remains; removing 22 empties the kids, so the next round takes 20 out of
                    // /Fields.
                    if (!pdf_is_dict(ctx, parent) || pdf_array_len(ctx, kids) > 0)
                        break;
                    pdf_drop_obj(ctx, node);
                    // The parent is borrowed from the node's dictionary, so it needs a reference
                    // of its own to match the drop at the end.
                    node = pdf_keep_obj(ctx, parent);
                }
            }
            fz_always(ctx)
            {
                pdf_drop_obj(ctx, node);
            }
            fz_catch(ctx)
            {
                fz_rethrow(ctx);
            }
        });
    }
}

// The reverse climb: each node is put back into its parent's kids, and the topmost into /Fields.
void formWidgetsArrived(fz_context *ctx, pdf_document *doc, const std::vector<int> &widgets, pdf_document *from)
{
    // Leaving early keeps a page without widgets from giving the document an empty form.
    if (widgets.empty())
        return;
    pdfTry(ctx, [&] {
        pdf_obj *fields = formFields(ctx, doc, from);
        for (const int widget : widgets) {
            pdf_obj *node = pdf_new_indirect(ctx, doc, widget, 0);
            fz_try(ctx)
            {
                for (int depth = 0; depth < kMaxFieldDepth; ++depth) {
                    pdf_obj *parent = pdf_dict_get(ctx, node, PDF_NAME(Parent));
                    pdf_obj *kids = pdf_is_dict(ctx, parent) ? pdf_dict_get(ctx, parent, PDF_NAME(Kids)) : fields;
                    if (pdf_is_dict(ctx, parent) && !pdf_is_array(ctx, kids))
                        kids = pdf_dict_put_array(ctx, parent, PDF_NAME(Kids), 1);
                    // A node already listed isn't added twice, but the climb goes on, since a
                    // parent further up may itself have been taken out when its last kid left.
                    if (findEntry(ctx, kids, pdf_to_num(ctx, node)) < 0)
                        pdf_array_push(ctx, kids, node);
                    // A parent without an object number can't be looked up or listed by reference,
                    // so the climb ends there as it does at a top field.
                    if (!pdf_is_indirect(ctx, parent))
                        break;
                    pdf_drop_obj(ctx, node);
                    node = pdf_keep_obj(ctx, parent);
                }
            }
            fz_always(ctx)
            {
                pdf_drop_obj(ctx, node);
            }
            fz_catch(ctx)
            {
                fz_rethrow(ctx);
            }
        }
    });
}

} // namespace qmd
