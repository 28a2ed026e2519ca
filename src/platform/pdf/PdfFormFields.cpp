/*
 * Reads the form widgets of a PDF page into plain structs and writes new values back through
 * MuPDF. Text, toggle, choice and restore calls share one path: changeField finds the widget by
 * object number, reads its state, runs a write callback, lets spreadValue carry the value to
 * widgets of the same full name, and reads the value back to report the difference. The state
 * lives in the PDF objects, while raw pages and annotation pointers last for one call. A write
 * must leave its value on the dictionary that fieldHead returns, because spreadValue picks it up
 * there.
 */
#include "platform/pdf/PdfFormFields.h"

#include "platform/pdf/PdfInternal.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace qmd {

namespace {

// Longer than any real full name.
constexpr size_t kMaxNameBytes = 1024;

// Types outside this list become unknown, which isFillable refuses, so changeField does not write
// to them.
PdfFormFieldKind kindOf(int type)
{
    switch (type) {
    case PDF_WIDGET_TYPE_TEXT: return PdfFormFieldKind::text;
    case PDF_WIDGET_TYPE_CHECKBOX: return PdfFormFieldKind::checkBox;
    case PDF_WIDGET_TYPE_RADIOBUTTON: return PdfFormFieldKind::radioButton;
    case PDF_WIDGET_TYPE_COMBOBOX: return PdfFormFieldKind::comboBox;
    case PDF_WIDGET_TYPE_LISTBOX: return PdfFormFieldKind::listBox;
    case PDF_WIDGET_TYPE_BUTTON: return PdfFormFieldKind::pushButton;
    case PDF_WIDGET_TYPE_SIGNATURE: return PdfFormFieldKind::signature;
    default: return PdfFormFieldKind::unknown;
    }
}

// The kinds whose value is a state name. A push button is left out: it keeps no state to read or
// toggle.
bool isButton(PdfFormFieldKind kind)
{
    return kind == PdfFormFieldKind::checkBox || kind == PdfFormFieldKind::radioButton;
}

bool isChoice(PdfFormFieldKind kind)
{
    return kind == PdfFormFieldKind::comboBox || kind == PdfFormFieldKind::listBox;
}

// The full name of a field dictionary (partial names up the /Parent chain joined by dots),
// UTF-8, into `out`. May throw.
void writeFullName(fz_context *ctx, pdf_obj *dict, char *out, size_t size)
{
    // Parts are gathered from the widget up to the root and written in reverse: "city" under
    // "address" gives "address.city". The strings belong to the PDF objects, so nothing is freed
    // here. The depth limit also ends a /Parent chain that loops back on itself.
    const char *parts[kMaxFieldDepth];
    int count = 0;
    pdf_obj *node = dict;
    for (int depth = 0; node && depth < kMaxFieldDepth; ++depth) {
        pdf_obj *t = pdf_dict_get(ctx, node, PDF_NAME(T));
        // A level without a string /T adds no part. The widgets of a radio group are often such
        // nameless kids, and so share the name of their parent.
        if (pdf_is_string(ctx, t))
            parts[count++] = pdf_to_text_string(ctx, t);
        node = pdf_dict_get(ctx, node, PDF_NAME(Parent));
    }
    size_t at = 0;
    out[0] = 0;
    for (int i = count - 1; i >= 0; --i) {
        const size_t length = std::strlen(parts[i]);
        // The 2 leaves room for a dot and the terminating zero. A part that does not fit ends the
        // name after the last whole part, and `out` is terminated at that point.
        if (at + length + 2 > size)
            return;
        if (i != count - 1)
            out[at++] = '.';
        std::memcpy(out + at, parts[i], length);
        at += length;
        out[at] = 0;
    }
}

// The dictionary that holds the field's value: the nearest one up the chain with a name.
pdf_obj *fieldHead(fz_context *ctx, pdf_obj *dict)
{
    pdf_obj *node = dict;
    for (int depth = 0; node && depth < kMaxFieldDepth; ++depth) {
        if (pdf_dict_get(ctx, node, PDF_NAME(T)))
            return node;
        node = pdf_dict_get(ctx, node, PDF_NAME(Parent));
    }
    // With no name anywhere up the chain the dictionary stands for itself, so callers get a place
    // for /V even in a nameless field.
    return dict;
}

// Finds a widget by object number, since annotation pointers belong to one loaded page and do not
// survive to the next call. The result is borrowed from `page` and valid while that page is held;
// it is null when nothing matches or MuPDF throws.
pdf_annot *findWidget(fz_context *ctx, pdf_page *page, int object)
{
    pdf_annot *found = nullptr;
    pdfTry(ctx, [&] {
        for (pdf_annot *w = pdf_first_widget(ctx, page); w; w = pdf_next_widget(ctx, w))
            if (pdf_to_num(ctx, pdf_annot_obj(ctx, w)) == object) {
                found = w;
                break;
            }
    });
    return found;
}

// Copies the borrowed C strings, so the list may outlive the page they came from. A null entry
// becomes an empty string and keeps its position.
QStringList fromUtf8(const std::vector<const char *> &texts)
{
    QStringList out;
    for (const char *text : texts)
        out.append(QString::fromUtf8(text ? text : ""));
    return out;
}

// The choice field's options (texts or export values). Does not throw.
QStringList choiceOptions(fz_context *ctx, pdf_annot *annot, bool exportValues)
{
    int count = 0;
    // MuPDF is asked twice: with a null array it returns the count, then it fills an array of that
    // size. If the second call throws, the result is an empty list and not a half-filled one.
    pdfTry(ctx, [&] { count = pdf_choice_widget_options(ctx, annot, exportValues, nullptr); });
    std::vector<const char *> texts(size_t(std::max(0, count)), nullptr);
    if (count > 0 && !pdfTry(ctx, [&] { pdf_choice_widget_options(ctx, annot, exportValues, texts.data()); }))
        return {};
    return fromUtf8(texts);
}

// The field's value as PdfFormFields.h tells. Does not throw.
QStringList readValue(fz_context *ctx, pdf_annot *annot, PdfFormFieldKind kind)
{
    if (isChoice(kind)) {
        int count = 0;
        pdfTry(ctx, [&] { count = pdf_choice_widget_value(ctx, annot, nullptr); });
        std::vector<const char *> texts(size_t(std::max(0, count)), nullptr);
        if (count > 0)
            pdfTry(ctx, [&] { pdf_choice_widget_value(ctx, annot, texts.data()); });
        QStringList values = fromUtf8(texts);
        // An empty string means that nothing is selected. Dropping it makes a combo box cleared
        // with "" read as an empty list, equal to what the caller asked for. Entries left null by
        // a failed read go the same way.
        values.removeAll(QString());
        return values;
    }
    const char *text = nullptr;
    bool name = false;
    pdfTry(ctx, [&] {
        pdf_obj *obj = pdf_annot_obj(ctx, annot);
        if (isButton(kind)) {
            // The state name usually sits on the parent of a radio group, so the lookup climbs the
            // chain. A missing /V, or one that is not a name, counts as "Off".
            pdf_obj *v = pdf_dict_get_inheritable(ctx, obj, PDF_NAME(V));
            name = true;
            text = pdf_is_name(ctx, v) ? pdf_to_name(ctx, v) : "Off";
        } else {
            text = pdf_field_value(ctx, obj);
        }
    });
    // State names are bytes; Latin-1 keeps each one as it is.
    if (name)
        return {QString::fromLatin1(text ? text : "Off")};
    // A text field gives a list of one string even when it is empty. setPdfFormText relies on that
    // shape when it compares values.
    return {QString::fromUtf8(text ? text : "")};
}

// Everything about one widget but its value. Does not throw.
bool readWidget(fz_context *ctx, pdf_document *doc, pdf_annot *annot, PdfFormWidget &out)
{
    char name[kMaxNameBytes];
    int type = 0, flags = 0, annotFlags = 0, object = 0, maxLength = 0;
    fz_rect rect = fz_empty_rect;
    bool on = false;
    const char *da = nullptr;
    const char *font = nullptr;
    float size = 0;
    int components = 0;
    float color[4] = {0, 0, 0, 0};
    // The calls that may throw are kept together, so one failure rejects the widget before the
    // half-read locals, `name` among them, are used.
    const bool ok = pdfTry(ctx, [&] {
        pdf_obj *obj = pdf_annot_obj(ctx, annot);
        object = pdf_to_num(ctx, obj);
        type = pdf_widget_type(ctx, annot);
        flags = pdf_field_flags(ctx, obj);
        annotFlags = pdf_annot_flags(ctx, annot);
        rect = pdf_dict_get_rect(ctx, obj, PDF_NAME(Rect));
        writeFullName(ctx, obj, name, sizeof name);
        if (type == PDF_WIDGET_TYPE_TEXT)
            maxLength = pdf_text_widget_max_len(ctx, annot);
        pdf_obj *as = pdf_dict_get(ctx, obj, PDF_NAME(AS));
        // MuPDF keeps its predefined names as constants, so comparing pointers is enough to
        // recognise Off.
        on = pdf_is_name(ctx, as) && as != PDF_NAME(Off);
        // The default appearance comes from the widget or its ancestors, else from the document's
        // form dictionary. With neither, the string is empty and parsing is skipped.
        pdf_obj *daObj = pdf_dict_get_inheritable(ctx, obj, PDF_NAME(DA));
        if (!daObj)
            daObj = pdf_dict_getp(ctx, pdf_trailer(ctx, doc), "Root/AcroForm/DA");
        da = pdf_to_str_buf(ctx, daObj);
    });
    // A directly written object has number 0 and could not be found again by findWidget, so it is
    // not reported. Hidden and no-view widgets are left out as well.
    if (!ok || object <= 0 || (annotFlags & (PDF_ANNOT_IS_HIDDEN | PDF_ANNOT_IS_NO_VIEW)))
        return false;
    // Parsed in a separate try: a malformed default appearance should not lose the widget itself.
    if (da && *da)
        pdfTry(ctx, [&] { pdf_parse_default_appearance(ctx, da, &font, &size, &components, color); });
    out.object = object;
    out.kind = kindOf(type);
    out.name = QString::fromUtf8(name);
    out.bounds = toRect(rect).standardized();
    out.readOnly = flags & PDF_FIELD_IS_READ_ONLY;
    out.multiline = out.kind == PdfFormFieldKind::text && (flags & PDF_TX_FIELD_IS_MULTILINE);
    out.maxLength = std::max(0, maxLength);
    out.editable = out.kind == PdfFormFieldKind::comboBox && (flags & PDF_CH_FIELD_IS_EDIT);
    out.multiSelect = out.kind == PdfFormFieldKind::listBox && (flags & PDF_CH_FIELD_IS_MULTI_SELECT);
    out.on = on;
    // Sizes of zero or less, and those of 1000 or more, fall back to 0, which stands for fitting
    // the text to the field.
    out.fontSize = size > 0 && size < 1000 ? size : 0;
    auto unit = [](float v) { return std::clamp(double(v), 0.0, 1.0); };
    // The component count picks the colour space: 1 is grey, 3 is RGB, 4 is CMYK. Another count
    // keeps the default black. The clamp is needed because the file may hold numbers outside 0 to
    // 1.
    if (components == 1)
        out.textColor = QColor::fromRgbF(unit(color[0]), unit(color[0]), unit(color[0]));
    else if (components == 3)
        out.textColor = QColor::fromRgbF(unit(color[0]), unit(color[1]), unit(color[2]));
    else if (components == 4)
        out.textColor = QColor::fromCmykF(unit(color[0]), unit(color[1]), unit(color[2]), unit(color[3])).toRgb();
    if (isChoice(out.kind)) {
        out.options = choiceOptions(ctx, annot, false);
        out.exportValues = choiceOptions(ctx, annot, true);
        // displayText uses an index in one list to look into the other, so both must have the same
        // length. If they differ, the shown texts serve as the stored values too.
        if (out.exportValues.size() != out.options.size())
            out.exportValues = out.options;
    }
    out.value = readValue(ctx, annot, out.kind);
    return true;
}

// Whether a widget needs its appearance made again to show its value: text and choices always
// do; a button only when its appearance lacks a drawing for its states.
bool needsAppearance(fz_context *ctx, pdf_obj *obj, PdfFormFieldKind kind)
{
    if (!isButton(kind))
        return true;
    pdf_obj *normal = pdf_dict_getp(ctx, obj, "AP/N");
    // A button is drawn by picking the stream in /AP/N that /AS names. Both the on state and Off
    // need one; otherwise one of the two states would show nothing.
    pdf_obj *onState = pdf_button_field_on_state(ctx, obj);
    return !pdf_is_stream(ctx, pdf_dict_get(ctx, normal, onState))
        || !pdf_is_stream(ctx, pdf_dict_get(ctx, normal, PDF_NAME(Off)));
}

// After the value of `source`'s field changed: every widget of the same full name, on any page
// of the document, takes that value (buttons show "on" where their state is the value) and
// gets its appearance made again; the pages that show them report the change.
void spreadValue(fz_context *ctx, pdf_document *doc, PdfPage &page, pdf_annot *source, PdfFormFieldKind kind)
{
    // A page without a document is handled as a single page with index 0, and its own object is
    // used where a page lookup would be made.
    const std::shared_ptr<PdfDocument> owner = page.document();
    const int sourcePage = owner ? owner->index(page).value_or(-1) : 0;
    const int pageCount = owner ? owner->pageCount() : 1;
    std::vector<std::pair<int, int>> widgets; // page index, object number
    // The source page is entered up front, so it is updated and reported even if the scan below
    // throws early.
    std::set<int> pages{sourcePage};
    pdfTry(ctx, [&] {
        char name[kMaxNameBytes];
        char other[kMaxNameBytes];
        pdf_obj *sourceObj = pdf_annot_obj(ctx, source);
        writeFullName(ctx, sourceObj, name, sizeof name);
        // Read after the write, from the head of the field. Null means the field was cleared.
        pdf_obj *value = pdf_dict_get(ctx, fieldHead(ctx, sourceObj), PDF_NAME(V));
        for (int i = 0; i < pageCount; ++i) {
            pdf_obj *pageObj = owner ? pdf_lookup_page_obj(ctx, doc, i) : rawPageObject(page);
            pdf_obj *annots = pdf_dict_get(ctx, pageObj, PDF_NAME(Annots));
            const int n = pdf_array_len(ctx, annots);
            for (int k = 0; k < n; ++k) {
                pdf_obj *obj = pdf_array_get(ctx, annots, k);
                if (!pdf_name_eq(ctx, pdf_dict_get(ctx, obj, PDF_NAME(Subtype)), PDF_NAME(Widget)))
                    continue;
                writeFullName(ctx, obj, other, sizeof other);
                if (std::strcmp(name, other) != 0)
                    continue;
                pdf_obj *head = fieldHead(ctx, obj);
                if (head != fieldHead(ctx, sourceObj)) {
                    if (value)
                        pdf_dict_put_drop(ctx, head, PDF_NAME(V), pdf_deep_copy_obj(ctx, value));
                    else
                        pdf_dict_del(ctx, head, PDF_NAME(V));
                }
                if (isButton(kind)) {
                    pdf_obj *onState = pdf_button_field_on_state(ctx, obj);
                    // Example: two radio widgets have the on states "A" and "B". When the value is
                    // "B", the first gets /AS Off and the second /AS B, which is what turns the
                    // other buttons off.
                    const bool on = value && pdf_is_name(ctx, value) && pdf_name_eq(ctx, onState, value);
                    pdf_dict_put(ctx, obj, PDF_NAME(AS), on ? onState : PDF_NAME(Off));
                }
                // Numbers are kept and not pointers, because the pages are loaded anew below and
                // have their own annotation objects.
                widgets.emplace_back(i, pdf_to_num(ctx, obj));
                pages.insert(owner ? i : 0);
            }
        }
    });
    // A second pass, begun when the scan has finished, so appearances are made from the values it
    // has already spread.
    for (const int index : pages) {
        std::shared_ptr<PdfPage> shown = owner ? owner->page(index) : nullptr;
        PdfPage *target = owner ? shown.get() : &page;
        if (!target)
            continue;
        PdfOwned<pdf_page> raw(loadRawPage(ctx, *target));
        if (raw) {
            pdfTry(ctx, [&] {
                for (pdf_annot *w = pdf_first_widget(ctx, raw.get()); w; w = pdf_next_widget(ctx, w)) {
                    const int num = pdf_to_num(ctx, pdf_annot_obj(ctx, w));
                    for (const auto &[at, object] : widgets)
                        if (at == index && object == num && needsAppearance(ctx, pdf_annot_obj(ctx, w), kind))
                            pdf_annot_request_resynthesis(ctx, w);
                }
                // The request above only marks a widget. This call makes the appearances that were
                // asked for.
                pdf_update_page(ctx, raw.get());
            });
        }
        notePageContentChanged(*target);
    }
}

// Opens the widget of `page` for a change of a fillable field of one of `kinds` and makes it.
template <typename Write>
std::optional<PdfFormChange> changeField(PdfPage &page, int widget, std::initializer_list<PdfFormFieldKind> kinds,
                                         Write &&write)
{
    mendBeforeEditing(page);
    fz_context *ctx = pdfContext();
    pdf_document *doc = rawDocument(page);
    if (!ctx || !doc || !isMainThread())
        return std::nullopt;
    PdfOwned<pdf_page> raw(loadRawPage(ctx, page));
    pdf_annot *annot = raw ? findWidget(ctx, raw.get(), widget) : nullptr;
    // Holds copies of the state before the write: the callback compares against it, and its value
    // becomes the "before" of the change.
    PdfFormWidget info;
    if (!annot || !readWidget(ctx, doc, annot, info) || !info.isFillable()
        || std::find(kinds.begin(), kinds.end(), info.kind) == kinds.end())
        return std::nullopt;
    // Nothing of the file's own scripts runs when a value changes.
    pdf_disable_js(ctx, doc);
    // A callback returns false both for "already has this value" and for a failed write. Either
    // way nothing is spread and no change is reported.
    if (!write(ctx, doc, annot, info))
        return std::nullopt;
    spreadValue(ctx, doc, page, annot, info.kind);
    // Read back instead of trusting the request, since the stored value can differ from it, for
    // instance when several choices were cut to one.
    const QStringList after = readValue(ctx, annot, info.kind);

    if (after == info.value)
        return std::nullopt;
    return PdfFormChange{info.name, info.value, after};
}

bool writeChoice(fz_context *ctx, pdf_annot *annot, const PdfFormWidget &info, const QStringList &values)
{
    // `bytes` owns the UTF-8 text that `texts` points into, so it has to live until MuPDF has
    // taken the values.
    std::vector<QByteArray> bytes;
    for (const QString &value : values)
        bytes.push_back(value.toUtf8());
    std::vector<const char *> texts;
    for (const QByteArray &b : bytes)
        texts.push_back(b.constData());
    // multiSelect is set for list boxes alone, so a combo box is cut to its first value as well:
    // {"a", "b"} becomes {"a"}.
    if (!info.multiSelect && texts.size() > 1)
        texts.resize(1);
    return pdfTry(ctx, [&] {
        pdf_obj *obj = pdf_annot_obj(ctx, annot);
        if (info.kind == PdfFormFieldKind::comboBox) {
            // No value is written as an empty string, which readValue turns back into an empty
            // list.
            pdf_set_choice_field_value(ctx, annot, texts.empty() ? "" : texts.front());
            return;
        }
        if (texts.empty())
            pdf_dict_del(ctx, obj, PDF_NAME(V));
        else
            pdf_choice_widget_set_value(ctx, annot, int(texts.size()), texts.data());
        // MuPDF writes a list's selection into the widget: it belongs to the field (whose
        // widgets all show it, see spreadValue).
        pdf_obj *head = fieldHead(ctx, obj);
        // In a merged dictionary the widget is its own field and nothing moves. Otherwise the
        // value goes up to the head, where spreadValue looks for it. A /V left on the widget would
        // be found first and hide the field's value in later lookups.
        if (head != obj) {
            pdf_dict_put(ctx, head, PDF_NAME(V), pdf_dict_get(ctx, obj, PDF_NAME(V)));
            pdf_dict_del(ctx, obj, PDF_NAME(V));
        }
    });
}

} // namespace

bool PdfFormWidget::isFillable() const
{
    return !readOnly && kind != PdfFormFieldKind::pushButton && kind != PdfFormFieldKind::signature
        && kind != PdfFormFieldKind::unknown;
}

QString PdfFormWidget::displayText() const
{
    // An empty list gives an empty string. For a button this is its state name.
    if (!isChoice(kind))
        return value.value(0);
    QStringList shown;
    for (const QString &v : value) {
        // With options {"France", "Spain"} stored as {"FR", "ES"}, the value {"ES", "X"} shows as
        // "Spain, X": a value that matches no option, such as typed text, is shown as it is.
        const qsizetype at = exportValues.indexOf(v);
        shown.append(at >= 0 ? options.value(at) : v);
    }
    return shown.join(QStringLiteral(", "));
}

std::vector<PdfFormWidget> pdfFormWidgets(const PdfPage &page)
{
    std::vector<PdfFormWidget> widgets;
    fz_context *ctx = pdfContext();
    pdf_document *doc = rawDocument(page);
    if (!ctx || !doc || !isMainThread())
        return widgets;
    PdfOwned<pdf_page> raw(loadRawPage(ctx, page));
    if (!raw)
        return widgets;
    // The pointers are collected first and each widget is then read in its own try, so one that
    // cannot be read is skipped without ending the list. They stay valid while `raw` is held.
    std::vector<pdf_annot *> annots;
    pdfTry(ctx, [&] {
        for (pdf_annot *w = pdf_first_widget(ctx, raw.get()); w; w = pdf_next_widget(ctx, w))
            annots.push_back(w);
    });
    for (pdf_annot *annot : annots) {
        PdfFormWidget widget;
        if (readWidget(ctx, doc, annot, widget))
            widgets.push_back(std::move(widget));
    }
    return widgets;
}

std::optional<PdfFormChange> setPdfFormText(PdfPage &page, int widget, const QString &text)
{
    return changeField(page, widget, {PdfFormFieldKind::text},
                       [&](fz_context *ctx, pdf_document *, pdf_annot *annot, const PdfFormWidget &info) {
                           // The cut comes before the comparison. With a limit of 5 and "abcde" in
                           // the field, entering "abcdef" is no change and leaves the document
                           // untouched.
                           const QString cut = info.maxLength > 0 ? text.left(info.maxLength) : text;
                           if (QStringList{cut} == info.value)
                               return false;
                           const QByteArray bytes = cut.toUtf8();
                           return pdfTry(ctx, [&] { pdf_set_text_field_value(ctx, annot, bytes.constData()); });
                       });
}

std::optional<PdfFormChange> togglePdfFormWidget(PdfPage &page, int widget)
{
    return changeField(page, widget, {PdfFormFieldKind::checkBox, PdfFormFieldKind::radioButton},
                       [](fz_context *ctx, pdf_document *, pdf_annot *annot, const PdfFormWidget &) {
                           return pdfTry(ctx, [&] { pdf_toggle_widget(ctx, annot); });
                       });
}

std::optional<PdfFormChange> choosePdfFormValues(PdfPage &page, int widget, const QStringList &values)
{
    return changeField(page, widget, {PdfFormFieldKind::comboBox, PdfFormFieldKind::listBox},
                       [&](fz_context *ctx, pdf_document *, pdf_annot *annot, const PdfFormWidget &info) {
                           // Order counts: the same choices listed in another order are not equal
                           // here and are written.
                           if (values == info.value)
                               return false;
                           return writeChoice(ctx, annot, info, values);
                       });
}

bool restorePdfFormValue(PdfPage &page, const QString &field, const QStringList &value)
{
    // 0 can stand for "not found", as readWidget reports only objects with a number above 0.
    int widget = 0;
    for (const PdfFormWidget &each : pdfFormWidgets(page))
        if (each.name == field && each.isFillable()) {
            widget = each.object;
            break;
        }
    if (!widget)
        return false;
    const auto kinds = {PdfFormFieldKind::text,     PdfFormFieldKind::checkBox, PdfFormFieldKind::radioButton,
                        PdfFormFieldKind::comboBox, PdfFormFieldKind::listBox};
    // The change itself is not passed on: a value that is already in place also ends in true.
    changeField(page, widget, kinds, [&](fz_context *ctx, pdf_document *, pdf_annot *annot, const PdfFormWidget &info) {
        if (value == info.value)
            return false;
        if (isChoice(info.kind))
            return writeChoice(ctx, annot, info, value);
        if (isButton(info.kind)) {
            // The state is written directly, since a toggle would depend on what is showing now.
            // Latin-1 mirrors readValue, so the bytes of the name survive the round trip.
            // spreadValue then sets /AS from this value.
            const QByteArray state = value.value(0, QStringLiteral("Off")).toLatin1();
            return pdfTry(ctx, [&] {
                pdf_obj *head = fieldHead(ctx, pdf_annot_obj(ctx, annot));
                pdf_dict_put_drop(ctx, head, PDF_NAME(V), pdf_new_name(ctx, state.constData()));
            });
        }
        const QByteArray bytes = value.value(0).toUtf8();
        return pdfTry(ctx, [&] { pdf_set_text_field_value(ctx, annot, bytes.constData()); });
    });
    return true;
}

} // namespace qmd
