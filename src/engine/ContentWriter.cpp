#include "engine/ContentWriter.h"

#include "engine/CommonEnds.h"
#include "engine/PDFiumDocument.h"
#include "engine/PDFiumTextRuns.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace qmd {

namespace {

// Text state that persists across text objects; content placed into the middle of a page
// sets it itself instead of inheriting the surrounding text's.
const QByteArray kTextStateReset = "0 Tc 0 Tw 100 Tz 0 Ts 0 Tr\n";

// The gap written for a space in a font that has no space glyph, in thousandths of the size.
constexpr double kSpaceGap = 333;

// A spacing number in a shown array this far left of a glyph (thousandths of the size) is a
// gap between words, not kerning.
constexpr double kWordGapNumber = 150;

// Spacing numbers this close (thousandths of the size) are one tracking, written with rounding.
constexpr double kTrackingSlack = 0.05;

bool kindMatches(ContentDrawing::Kind kind, int engineType)
{
    switch (kind) {
    case ContentDrawing::Kind::text: return engineType == kEngineObjectText;
    case ContentDrawing::Kind::path: return engineType == kEngineObjectPath;
    case ContentDrawing::Kind::picture: return engineType == kEngineObjectImage;
    case ContentDrawing::Kind::xobject: return engineType == kEngineObjectImage || engineType == 5;
    case ContentDrawing::Kind::shading: return engineType == 4;
    }
    return false;
}

// The font is left as it is when a graphics state may have set it.
QByteArray textStateOperators(const ContentTextState &t)
{
    const QByteArray font = t.fontFromGraphicsState ? QByteArray() : '/' + t.font + ' ' + contentFactor(t.size) + " Tf ";
    return font + contentNumber(t.charSpacing) + " Tc "
        + contentNumber(t.wordSpacing) + " Tw " + contentNumber(t.scale) + " Tz " + contentNumber(t.leading)
        + " TL " + contentNumber(t.rise) + " Ts " + QByteArray::number(t.render) + " Tr\n";
}

ContentMatrix linear(const ContentMatrix &m)
{
    return {m.a, m.b, m.c, m.d, 0, 0};
}

// `text` with the spaces taken out that stand, in the unchanged ends of `shownText`, for gaps
// the producer left by spacing rather than with a glyph: such a gap stays a gap. The glyphs'
// texts (count, text of each) must read as `shownText` once those spaces are skipped; nothing
// when they don't. Without `shownText`, `text` as it is.
template <typename GlyphText>
std::optional<QString> withoutSpacingGaps(qsizetype count, GlyphText glyphText, const QString &text, const QString &shownText)
{
    if (shownText.isEmpty())
        return text;
    QList<qsizetype> gaps;
    qsizetype at = 0;
    for (qsizetype g = 0; g < count; ++g) {
        const QString glyph = glyphText(g);
        while (at < shownText.size() && shownText.at(at) == QLatin1Char(' ') && !QStringView(shownText).mid(at).startsWith(glyph))
            gaps.append(at++);
        if (!QStringView(shownText).mid(at).startsWith(glyph))
            return std::nullopt;
        at += glyph.size();
    }
    while (at < shownText.size() && shownText.at(at) == QLatin1Char(' '))
        gaps.append(at++);
    if (at != shownText.size())
        return std::nullopt;
    const auto [same, sameEnd] = commonEnds(shownText, text);
    QString result;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool inHead = i < same, inTail = i >= text.size() - sameEnd;
        const qsizetype old = inHead ? i : shownText.size() - (text.size() - i);
        if ((inHead || inTail) && gaps.contains(old))
            continue;
        result += text.at(i);
    }
    return result;
}

// The codes of a string shown in `font`, in order.
QList<QByteArray> codesOf(const PdfPageFont &font, const QByteArray &string)
{
    QList<QByteArray> codes;
    for (qsizetype i = 0, length = 0; i < string.size(); i += length) {
        length = pdfCodeLength(font, QByteArrayView(string).sliced(i));
        if (i + length > string.size())
            break;
        codes.append(string.mid(i, length));
    }
    return codes;
}

// The text of each code of the font: the first the font gives for it.
QHash<QByteArray, QString> textsOfCodes(const PdfPageFont &font)
{
    QHash<QByteArray, QString> textOf;
    for (const PdfFontCode &code : font.codes) {
        if (!textOf.contains(code.code))
            textOf.insert(code.code, code.text);
    }
    return textOf;
}

// The codes a text operation shows in `font`, in order.
QList<QByteArray> shownCodes(const ContentOperation &op, const PdfPageFont &font)
{
    QList<QByteArray> codes;
    if (op.operands.isEmpty())
        return codes;
    const ContentOperand &shown = op.operands.back();
    const QList<ContentOperand> items = shown.kind == ContentOperand::Kind::array ? shown.items : QList<ContentOperand>{shown};
    for (const ContentOperand &item : items) {
        if (item.kind == ContentOperand::Kind::string)
            codes += codesOf(font, item.text);
    }
    return codes;
}

} // namespace

ContentWriter::~ContentWriter() = default;

void ContentWriter::readCodesAsTheEngineDoes(const QByteArray &pdf, int pageIndex)
{
    // The drawings showing a code their font gives no text for (no ToUnicode, one that can't
    // be read, glyph names no reader knows), and those in a font of glyph procedures, whose
    // glyph names readers take differently: the editor shows the engine's reading.
    std::map<QByteArray, std::vector<bool>> mapped;
    QList<int> unread;
    for (int i = 0; i < page_.drawings.size(); ++i) {
        const ContentDrawing &d = page_.drawings[i];
        const PdfPageFont *f =
            d.kind == ContentDrawing::Kind::text && !d.text.fontFromGraphicsState ? font(d.text.font) : nullptr;
        if (!f)
            continue;
        const auto emplaced = mapped.try_emplace(d.text.font, f->widths.size(), false);
        std::vector<bool> &known = emplaced.first->second;
        const auto isKnown = [&](const QByteArray &code) {
            const qsizetype index = pdfCodeIndex(*f, code);
            return index >= 0 && size_t(index) < known.size() && known[size_t(index)];
        };
        if (emplaced.second) {
            for (const PdfFontCode &code : f->codes) {
                const qsizetype index = pdfCodeIndex(*f, code.code);
                if (!code.text.isEmpty() && index >= 0 && size_t(index) < known.size())
                    known[size_t(index)] = true;
            }
        }
        const QList<QByteArray> codes = shownCodes(page_.operations[d.operation], *f);
        if (f->glyphProcedures || !std::all_of(codes.begin(), codes.end(), isKnown))
            unread.append(i);
    }
    if (unread.isEmpty())
        return;
    // Those codes read as the engine reads them where it gives one character for each code:
    // the page already draws them, so they can be written again with the same glyphs.
    const std::unique_ptr<PDFiumDocument> document = PDFiumDocument::open(pdf);
    if (!document)
        return;
    const EnginePageOwner page = document->loadPage(pageIndex);
    if (!page || !matchesEngine(page.get(), document->fn()))
        return;
    const PDFiumLibrary::Functions &fn = document->fn();
    const EngineTextPageOwner textPage = makeTextPageOwner(fn, fn.textLoadPage(page.get()));
    if (!textPage)
        return;
    std::map<QByteArray, QHash<QByteArray, QString>> read;
    QSet<QByteArray> conflicting; // font name and code
    for (const int i : unread) {
        const ContentDrawing &d = page_.drawings[i];
        const PdfPageFont *f = font(d.text.font);
        const QList<QByteArray> codes = shownCodes(page_.operations[d.operation], *f);
        const std::optional<QString> text = PDFiumTextEngine::engineText(fn, fn.getObject(page.get(), i), textPage.get());
        if (!text || text->size() != codes.size())
            continue;
        const std::vector<bool> &known = mapped[d.text.font];
        QHash<QByteArray, QString> &fontTexts = read[d.text.font];
        for (qsizetype k = 0; k < codes.size(); ++k) {
            const QChar c = text->at(k);
            const qsizetype index = pdfCodeIndex(*f, codes[k]);
            if (!f->glyphProcedures && index >= 0 && size_t(index) < known.size() && known[size_t(index)])
                continue;
            // A character the engine couldn't read, or made up for a line-end hyphen.
            const bool readable = c.isPrint() && !c.isSurrogate() && c != QChar::ReplacementCharacter;
            const QString now = readable ? QString(c) : QString();
            const auto was = fontTexts.constFind(codes[k]);
            if (!readable || (was != fontTexts.constEnd() && *was != now))
                conflicting.insert(d.text.font + '/' + codes[k]);
            fontTexts.insert(codes[k], now);
        }
    }
    // Put first, a code's reading here wins over the font's own.
    for (const auto &[name, texts] : read) {
        std::optional<PdfPageFont> &f = fonts_[name];
        QList<PdfFontCode> first;
        for (auto it = texts.constBegin(); it != texts.constEnd(); ++it) {
            if (conflicting.contains(name + '/' + it.key()))
                continue;
            const qsizetype index = pdfCodeIndex(*f, it.key());
            const float width = index >= 0 && size_t(index) < f->widths.size() ? f->widths[size_t(index)] : 0;
            first.append(PdfFontCode{it.key(), it.value(), width, true});
        }
        f->codes = first + f->codes;
    }
}

std::unique_ptr<ContentWriter> ContentWriter::open(const QByteArray &pdf, int pageIndex, int ownStreams)
{
    std::unique_ptr<ContentWriter> writer(new ContentWriter);
    writer->content_ = PdfPageContent::open(pdf, pageIndex);
    if (!writer->content_)
        return nullptr;
    const std::optional<QList<QByteArray>> streams = writer->content_->streams();
    if (!streams)
        return nullptr;
    const qsizetype own = ownStreams < 0 ? streams->size() : std::min<qsizetype>(ownStreams, streams->size());
    writer->streams_ = streams->mid(0, own);
    writer->appended_ = streams->mid(own);
    ContentWriter *self = writer.get();
    ContentResources resources;
    resources.font = [self](const QByteArray &name) { return self->font(name); };
    resources.graphicsStateSetsFont = [self](const QByteArray &name) {
        return self->content_->graphicsStateSetsFont(name);
    };
    std::optional<ContentPage> page = readContentPage(writer->streams_, resources);
    if (!page)
        return nullptr;
    writer->page_ = std::move(*page);
    writer->readCodesAsTheEngineDoes(pdf, pageIndex);
    return writer;
}

bool ContentWriter::matchesEngine(EnginePage page, const PDFiumLibrary::Functions &fn) const
{
    if (fn.countObjects(page) != page_.drawings.size())
        return false;
    for (int i = 0; i < page_.drawings.size(); ++i) {
        EnginePageObject object = fn.getObject(page, i);
        if (!object || !kindMatches(page_.drawings[i].kind, fn.objGetType(object)))
            return false;
    }
    return true;
}

const PdfPageFont *ContentWriter::font(const QByteArray &name) const
{
    auto it = fonts_.find(name);
    if (it == fonts_.end())
        it = fonts_.emplace(name, content_->font(name)).first;
    return it->second ? &*it->second : nullptr;
}

QByteArray ContentWriter::operationBytes(int operation) const
{
    const ContentOperation &op = page_.operations[operation];
    return streams_[op.stream].mid(op.begin, op.end - op.begin);
}

bool ContentWriter::removeText(int drawing)
{
    if (drawing < 0 || drawing >= page_.drawings.size())
        return false;
    const ContentDrawing &d = page_.drawings[drawing];
    if (d.kind != ContentDrawing::Kind::text)
        return false;
    const ContentOperation &op = page_.operations[d.operation];
    QByteArray replacement = " ";
    // A line move of ' and " stays, as do the spacings " sets.
    if (op.op == "\"")
        replacement += contentNumber(d.text.wordSpacing) + " Tw " + contentNumber(d.text.charSpacing) + " Tc ";
    if (op.op == "'" || op.op == "\"")
        replacement += "T* ";
    if (d.advanceNeeded) {
        const double unit = d.text.size * d.text.scale / 100.0;
        if (!d.advanceKnown || std::abs(unit) < 1e-9)
            return false;
        replacement += '[' + contentNumber(-d.advance * 1000.0 / unit) + "] TJ ";
    }
    splices_.append(Splice{op.stream, op.begin, op.end, replacement, int(splices_.size())});
    return true;
}

bool ContentWriter::removeDrawing(int drawing)
{
    if (drawing < 0 || drawing >= page_.drawings.size())
        return false;
    const ContentDrawing &d = page_.drawings[drawing];
    const ContentOperation &first = page_.operations[d.firstOperation];
    const ContentOperation &last = page_.operations[d.operation];
    if (d.kind == ContentDrawing::Kind::text || first.stream != last.stream)
        return false;
    if (d.clips)
        splices_.append(Splice{last.stream, last.begin, last.end, " n", int(splices_.size())});
    else
        splices_.append(Splice{first.stream, first.begin, last.end, " ", int(splices_.size())});
    return true;
}

QByteArray ContentWriter::paintingOperator(int drawing) const
{
    if (drawing < 0 || drawing >= page_.drawings.size() || page_.drawings[drawing].kind != ContentDrawing::Kind::path)
        return {};
    return page_.operations[page_.drawings[drawing].operation].op;
}

bool ContentWriter::wrapDrawing(int drawing, const ContentMatrix &transform, const QByteArray &state,
                                const QByteArray &painting, std::optional<double> shownLineWidth)
{
    if (drawing < 0 || drawing >= page_.drawings.size())
        return false;
    const ContentDrawing &d = page_.drawings[drawing];
    const ContentOperation &first = page_.operations[d.firstOperation];
    const ContentOperation &last = page_.operations[d.operation];
    const std::optional<ContentMatrix> inverse = d.ctm.inverted();
    if (d.kind == ContentDrawing::Kind::text || d.clips || first.stream != last.stream || !inverse)
        return false;
    // In the drawing's own space: ctm × transform = step × ctm.
    const ContentMatrix step = d.ctm * transform * *inverse;
    QByteArray open = "q\n";
    if (!step.isIdentity())
        open += step.operands() + " cm\n";
    open += state;
    if (shownLineWidth) {
        const ContentMatrix shown = step * d.ctm;
        const double scale = std::sqrt(std::abs(shown.a * shown.d - shown.b * shown.c));
        if (scale > 1e-9)
            open += contentNumber(*shownLineWidth / scale) + " w\n";
    }
    splices_.append(Splice{first.stream, first.begin, first.begin, open, int(splices_.size())});
    if (!painting.isEmpty() && d.kind == ContentDrawing::Kind::path) {
        splices_.append(Splice{last.stream, last.end - last.op.size(), last.end, painting + "\nQ\n",
                               int(splices_.size())});
    } else {
        splices_.append(Splice{last.stream, last.end, last.end, "\nQ\n", int(splices_.size())});
    }
    return true;
}

void ContentWriter::insertAfter(int drawing, const QByteArray &content, const ContentMatrix &contentCtm)
{
    const ContentDrawing &d = page_.drawings[drawing];
    // Inside its text object the content goes right after the drawing's own operation: the
    // text object is closed around it and opened again where its line and glyphs stood. Marked
    // content begun inside the text object can't be cut that way; there the content follows
    // the text object.
    const bool inText = d.kind == ContentDrawing::Kind::text && d.textObjectEnd >= 0;
    QByteArray reopen;
    if (inText && !d.insideTextMarkedContent) {
        reopen = "BT\n" + d.lineOperators + contentNumber(d.text.leading) + " TL\n";
        const std::optional<ContentMatrix> line = d.lineMatrix.inverted();
        const double unit = d.text.size * d.text.scale / 100.0;
        if (d.advanceNeeded) {
            if (!line || !d.textMatrixKnown || !d.advanceKnown || std::abs(unit) < 1e-9)
                reopen.clear();
            else
                reopen += '[' + contentNumber(-((d.textMatrix * *line).e + d.advance) * 1000.0 / unit) + "] TJ\n";
        }
    }
    const bool closeText = inText && !reopen.isEmpty();
    const ContentOperation &after = page_.operations[inText && !closeText ? d.textObjectEnd : d.operation];
    const ContentMatrix here = inText && !closeText ? d.ctmAtTextObjectEnd : d.ctm;
    QByteArray bytes = closeText ? "\nET\nq\n" : "\nq\n";
    if (const std::optional<ContentMatrix> inverse = here.inverted()) {
        const ContentMatrix step = contentCtm * *inverse;
        if (!step.isIdentity())
            bytes += step.operands() + " cm\n";
    }
    bytes += kTextStateReset + content + "\nQ\n" + (closeText ? reopen : QByteArray());
    splices_.append(Splice{after.stream, after.end, after.end, bytes, int(splices_.size())});
}

std::optional<QByteArray> ContentWriter::replayText(int drawing, const ContentMatrix &transform) const
{
    const ContentDrawing &d = page_.drawings[drawing];
    if (d.kind != ContentDrawing::Kind::text || !d.textMatrixKnown)
        return std::nullopt;
    const ContentOperation &op = page_.operations[d.operation];
    if (op.operands.isEmpty())
        return std::nullopt;
    const ContentOperand &shown = op.operands.back();
    const QByteArray operand = streams_[op.stream].mid(shown.begin, shown.end - shown.begin);
    return "q " + (d.ctm * transform).operands() + " cm\n" + d.fillColor + d.strokeColor + "BT\n"
        + textStateOperators(d.text) + d.textMatrix.operands() + " Tm\n" + operand
        + (op.op == "TJ" ? " TJ\n" : " Tj\n") + "ET\nQ";
}

std::optional<QByteArray> ContentWriter::portableReplay(int drawing, const ContentMatrix &transform) const
{
    const ContentDrawing &d = page_.drawings[drawing];
    if (d.text.fontFromGraphicsState)
        return std::nullopt;
    for (const QByteArray *colour : {&d.fillColor, &d.strokeColor}) {
        const std::optional<QList<ContentOperation>> ops = contentOperations(*colour, 0);
        if (!ops)
            return std::nullopt;
        for (const ContentOperation &op : *ops) {
            for (const ContentOperand &operand : op.operands) {
                if (operand.kind == ContentOperand::Kind::name && !operand.text.startsWith("Device"))
                    return std::nullopt;
            }
        }
    }
    return replayText(drawing, transform);
}

std::optional<QByteArray> ContentWriter::encode(const PdfPageFont &font, const QString &text) const
{
    // The first drawable code for each text, one that advances before one that doesn't (a
    // producer may map an invisible zero-width marker to a space as well); the longest text
    // first, so a ligature the font carries is used for its letters.
    QHash<QString, const PdfFontCode *> byText;
    qsizetype longest = 1;
    for (const PdfFontCode &code : font.codes) {
        // A code without bytes can't be written, whatever its text.
        if (!code.drawable || code.code.isEmpty() || code.text.isEmpty())
            continue;
        const PdfFontCode *known = byText.value(code.text, nullptr);
        if (known && (known->width > 0 || code.width <= 0))
            continue;
        byText.insert(code.text, &code);
        longest = std::max(longest, code.text.size());
    }
    QByteArray out = "[";
    bool inString = false;
    qsizetype i = 0;
    while (i < text.size()) {
        const PdfFontCode *best = nullptr;
        for (qsizetype length = std::min(longest, text.size() - i); length > 0 && !best; --length)
            best = byText.value(text.mid(i, length), nullptr);
        if (!best && text.at(i) == QLatin1Char(' ')) {
            // A font without a space glyph: the gap its producer would have left.
            if (inString)
                out += "> ";
            out += contentNumber(-kSpaceGap) + ' ';
            inString = false;
            ++i;
            continue;
        }
        if (!best)
            return std::nullopt;
        if (!inString)
            out += '<';
        out += best->code.toHex().toUpper();
        inString = true;
        i += best->text.size();
    }
    if (inString)
        out += '>';
    return out + ']';
}

bool ContentWriter::editShownText(int drawing, const QString &text, Qt::Alignment horizontal, const QString &shownText,
                                  bool keepEnd, bool moveLater)
{
    if (drawing < 0 || drawing >= page_.drawings.size())
        return false;
    const ContentDrawing &d = page_.drawings[drawing];
    const ContentOperation &op = page_.operations[d.operation];
    const PdfPageFont *f = d.kind == ContentDrawing::Kind::text && !d.text.fontFromGraphicsState && d.advanceKnown
        ? font(d.text.font)
        : nullptr;
    if (!f || (op.op != "Tj" && op.op != "TJ") || op.operands.isEmpty())
        return false;
    const QHash<QByteArray, QString> textOf = textsOfCodes(*f);
    // The shown glyphs in order, each with the spacing number written before it.
    struct Glyph {
        QByteArray code;
        QString text;
        double before = 0;
    };
    QList<Glyph> glyphs;
    double pending = 0;
    const ContentOperand &shown = op.operands.back();
    const QList<ContentOperand> items = shown.kind == ContentOperand::Kind::array ? shown.items : QList<ContentOperand>{shown};
    for (const ContentOperand &item : items) {
        if (item.kind == ContentOperand::Kind::number) {
            pending += item.number;
            continue;
        }
        if (item.kind != ContentOperand::Kind::string)
            return false;
        for (const QByteArray &code : codesOf(*f, item.text)) {
            const auto it = textOf.constFind(code);
            if (it == textOf.constEnd() || it->isEmpty())
                return false;
            glyphs.append(Glyph{code, *it, pending});
            pending = 0;
        }
    }
    const std::optional<QString> glyphText = withoutSpacingGaps(glyphs.size(), [&](qsizetype i) { return glyphs[i].text; },
                                                               text, shownText);
    if (!glyphText)
        return false;
    const QString &wanted = *glyphText;
    // A font whose producer left gaps for spaces: the gaps can't be told from its spacing.
    if (wanted.contains(QLatin1Char(' '))
        && std::none_of(glyphs.begin(), glyphs.end(), [](const Glyph &g) { return g.text.contains(QLatin1Char(' ')); }))
        return false;
    // The glyphs kept at each end: those whose text the new words begin and end with.
    qsizetype head = 0, headChars = 0;
    while (head < glyphs.size() && wanted.mid(headChars).startsWith(glyphs[head].text)) {
        headChars += glyphs[head].text.size();
        ++head;
    }
    qsizetype tail = 0, tailChars = 0;
    while (tail < glyphs.size() - head
           && wanted.left(wanted.size() - tailChars).mid(headChars).endsWith(glyphs[glyphs.size() - 1 - tail].text)) {
        tailChars += glyphs[glyphs.size() - 1 - tail].text.size();
        ++tail;
    }
    if (head == glyphs.size() && headChars == wanted.size())
        return true; // nothing changed
    // The spacing before the first changed glyph stays before the new words (a gap between
    // words, or kerning against the glyph before); the rest of the changed glyphs' goes after.
    double leadSpacing = head < glyphs.size() - tail ? glyphs[head].before : 0;
    double middleSpacing = -leadSpacing;
    for (qsizetype i = head; i < glyphs.size() - tail; ++i)
        middleSpacing += glyphs[i].before;
    if (tail > 0)
        middleSpacing += glyphs[glyphs.size() - tail].before;
    const QString middle = wanted.mid(headChars, wanted.size() - headChars - tailChars);
    std::optional<QByteArray> encodedMiddle;
    if (!middle.isEmpty()) {
        encodedMiddle = encode(*f, middle);
        if (!encodedMiddle)
            return false;
    }
    // Letters spaced by one number between every two glyphs (tracking), at the change and on
    // either side of it, keep that spacing around and between the new glyphs, rather than
    // having it gathered into a gap after them.
    const qsizetype trackFrom = std::max<qsizetype>(head - 1, 1);
    const qsizetype trackTo = std::min(glyphs.size() - tail + 1, glyphs.size() - 1);
    if (encodedMiddle && trackTo > trackFrom) {
        const double track = glyphs[trackFrom].before;
        bool tracked = track != 0 && std::abs(track) < kWordGapNumber;
        for (qsizetype i = trackFrom; tracked && i <= trackTo; ++i)
            tracked = std::abs(glyphs[i].before - track) < kTrackingSlack;
        const std::optional<QList<ContentOperation>> parsed =
            tracked ? contentOperations(*encodedMiddle + " TJ", 0) : std::nullopt;
        if (parsed && parsed->size() == 1 && !parsed->front().operands.isEmpty()) {
            QByteArray spaced;
            for (const ContentOperand &item : parsed->front().operands.back().items) {
                if (item.kind == ContentOperand::Kind::number) {
                    spaced += ' ' + contentNumber(item.number) + ' ';
                    continue;
                }
                for (const QByteArray &code : codesOf(*f, item.text))
                    spaced += (spaced.isEmpty() ? QByteArray() : ' ' + contentNumber(track) + ' ')
                        + contentHexString(code);
            }
            encodedMiddle = '[' + spaced + ']';
            leadSpacing = head > 0 ? track : leadSpacing;
            middleSpacing = tail > 0 ? track : 0;
        }
    }
    const auto advanceOf = [&](const QByteArray &array) -> std::optional<double> {
        const std::optional<QList<ContentOperation>> edited = contentOperations('[' + array + "] TJ", 0);
        if (!edited || edited->size() != 1)
            return std::nullopt;
        return showAdvance(edited->front(), d.text, *f);
    };
    const double unit = d.text.size * d.text.scale / 100.0;
    if (std::abs(unit) < 1e-9)
        return false;
    // Where the words behind the change part, before glyph `at` (the drawing's end at
    // glyphs.size()): after a space glyph, or at a gap left by a spacing number; each with the
    // room it gives now.
    // `wide` is the room beyond a plain word space: a spacing number of a word gap's size after a
    // space glyph (tracking is less), or what passes a third of the size where the producer
    // parts words by spacing alone.
    struct WordGap {
        qsizetype at = 0;
        double room = 0;
        double wide = 0;
    };
    QList<WordGap> gaps;
    const qsizetype firstBehind = glyphs.size() - tail;
    for (qsizetype i = firstBehind; i <= glyphs.size(); ++i) {
        if (i > firstBehind && glyphs[i - 1].text == QStringLiteral(" ")) {
            const double after = i < glyphs.size() ? glyphs[i].before : 0;
            gaps.append({i, advanceOf(contentHexString(glyphs[i - 1].code)).value_or(0) - after * unit / 1000.0,
                         after <= -kWordGapNumber ? -after * unit / 1000.0 : 0});
        } else if (i < glyphs.size() && glyphs[i].before <= -kWordGapNumber) {
            const double room = -glyphs[i].before * unit / 1000.0;
            gaps.append({i, room, std::max(0.0, room - std::abs(unit) / 3.0)});
        }
    }
    // The wide room of the first gap behind the change (or after the drawing's last glyph when
    // there is none) is where an earlier, shorter run left its room. A longer run takes that
    // back first, so words shortened and lengthened again don't drift apart.
    const double leftRoom = gaps.isEmpty() ? (pending <= -kWordGapNumber ? -pending * unit / 1000.0 : 0)
                                           : gaps.front().wide;
    // The array with `atFirst` more spacing at the first word gap behind the changed glyphs
    // (at the drawing's end when there is none), so the word the change is in stays whole, and
    // `atEach` more at every one of them.
    const auto arrayWith = [&](double atFirst, double atEach) {
        const auto extra = [&](qsizetype at) {
            double more = gaps.isEmpty() ? (at == glyphs.size() ? atFirst : 0) : (gaps.front().at == at ? atFirst : 0);
            for (const WordGap &gap : gaps)
                more += gap.at == at ? atEach : 0;
            return more;
        };
        QByteArray array;
        for (qsizetype i = 0; i < head; ++i) {
            if (i > 0 && glyphs[i].before != 0)
                array += ' ' + contentNumber(glyphs[i].before) + ' ';
            array += contentHexString(glyphs[i].code);
        }
        if (leadSpacing != 0)
            array += ' ' + contentNumber(leadSpacing) + ' ';
        if (encodedMiddle)
            array += ' ' + encodedMiddle->mid(1, encodedMiddle->size() - 2) + ' ';
        const double afterMiddle = middleSpacing + extra(firstBehind);
        if (afterMiddle != 0)
            array += ' ' + contentNumber(afterMiddle) + ' ';
        for (qsizetype i = firstBehind; i < glyphs.size(); ++i) {
            const double before = glyphs[i].before + (i > firstBehind ? extra(i) : 0);
            if (i > firstBehind && before != 0)
                array += ' ' + contentNumber(before) + ' ';
            array += contentHexString(glyphs[i].code);
        }
        const double last = pending + (tail > 0 ? extra(glyphs.size()) : 0);
        if (last != 0)
            array += ' ' + contentNumber(last);
        if (!glyphs.isEmpty() && glyphs.front().before != 0 && head > 0)
            array = contentNumber(glyphs.front().before) + ' ' + array;
        return array;
    };
    QByteArray array = arrayWith(0, 0);
    const std::optional<double> advance = advanceOf(array);
    if (!advance)
        return false;
    double change = *advance - d.advance;
    const bool fromTheLeft = horizontal != Qt::AlignHCenter && horizontal != Qt::AlignRight;
    const double takenBack = change > 1e-6 && fromTheLeft ? std::min(change, leftRoom) : 0;
    const bool respaced = (keepEnd && std::abs(change) > 1e-6) || takenBack > 0;
    if (keepEnd && std::abs(change) > 1e-6) {
        if (change < 0) {
            // A shorter run: the room it leaves widens the gap after its word, so nothing
            // behind that moves.
            array = arrayWith(change * 1000.0 / unit, 0);
        } else {
            // A longer run takes the rest of its room from the word gaps behind it, each kept
            // at least half as wide as it was.
            const double rest = change - takenBack;
            const auto tooNarrow = [&](const WordGap &gap) {
                const double room = gap.room - (gap.at == gaps.front().at ? takenBack : 0);
                return rest / double(gaps.size()) > 0.5 * room;
            };
            if (rest > 1e-6 && (gaps.isEmpty() || std::any_of(gaps.begin(), gaps.end(), tooNarrow)))
                return false;
            array = arrayWith(takenBack * 1000.0 / unit,
                              rest > 1e-6 ? rest * 1000.0 / unit / double(gaps.size()) : 0);
        }
    } else if (takenBack > 0) {
        array = arrayWith(takenBack * 1000.0 / unit, 0);
    }
    if (respaced) {
        const std::optional<double> kept = advanceOf(array);
        if (!kept)
            return false;
        change = *kept - d.advance;
    }
    if (d.advanceNeeded && !moveLater && std::abs(change) > 1e-6)
        return false;
    double shift = 0;
    if (horizontal == Qt::AlignHCenter)
        shift = change * 0.5;
    else if (horizontal == Qt::AlignRight)
        shift = change;
    if (std::abs(shift) > 1e-9)
        array = contentNumber(shift * 1000.0 / unit) + ' ' + array;
    splices_.append(Splice{op.stream, shown.begin, op.end, '[' + array + "] TJ", int(splices_.size())});
    return true;
}

std::optional<double> ContentWriter::widthInOwnFont(int drawing, const QString &text) const
{
    const ContentDrawing &d = page_.drawings[drawing];
    const PdfPageFont *f = d.text.fontFromGraphicsState ? nullptr : font(d.text.font);
    if (!f)
        return std::nullopt;
    const std::optional<QByteArray> encoded = encode(*f, text);
    if (!encoded)
        return std::nullopt;
    const std::optional<QList<ContentOperation>> ops = contentOperations(*encoded + " TJ", 0);
    if (!ops || ops->size() != 1)
        return std::nullopt;
    const std::optional<double> advance = showAdvance(ops->front(), d.text, *f);
    if (!advance)
        return std::nullopt;
    double x = *advance, y = 0;
    (linear(d.textMatrix) * linear(d.ctm)).map(x, y);
    return std::hypot(x, y);
}

std::optional<QByteArray> ContentWriter::textInOwnFont(int drawing, const QList<Line> &lines) const
{
    const ContentDrawing &d = page_.drawings[drawing];
    const PdfPageFont *f =
        d.kind == ContentDrawing::Kind::text && !d.text.fontFromGraphicsState ? font(d.text.font) : nullptr;
    const std::optional<ContentMatrix> inverse = d.ctm.inverted();
    if (!f || !inverse)
        return std::nullopt;
    QByteArray body;
    for (const Line &line : lines) {
        const std::optional<QByteArray> encoded = encode(*f, line.text);
        if (!encoded)
            return std::nullopt;
        double x = line.x, y = line.y;
        inverse->map(x, y);
        ContentMatrix tm = linear(d.textMatrix);
        tm.e = x;
        tm.f = y;
        body += tm.operands() + " Tm " + *encoded + " TJ\n";
    }
    return "q " + d.ctm.operands() + " cm\n" + d.fillColor + d.strokeColor + "BT\n" + textStateOperators(d.text) + body
        + "ET\nQ";
}

namespace {

// The drawing's text space to page space, when its text is set upright from left to right.
std::optional<ContentMatrix> uprightText(const ContentDrawing &d)
{
    const ContentMatrix m = d.textMatrix * d.ctm;
    if (d.kind != ContentDrawing::Kind::text || !d.textMatrixKnown || std::abs(m.b) > 1e-6 || std::abs(m.c) > 1e-6
        || m.a <= 0 || m.d <= 0)
        return std::nullopt;
    return m;
}

} // namespace

std::optional<QList<ContentWriter::Glyph>> ContentWriter::shownGlyphs(int drawing) const
{
    if (drawing < 0 || drawing >= page_.drawings.size())
        return std::nullopt;
    const ContentDrawing &d = page_.drawings[drawing];
    const std::optional<ContentMatrix> m = uprightText(d);
    const PdfPageFont *f = m && !d.text.fontFromGraphicsState ? font(d.text.font) : nullptr;
    const ContentOperation &op = page_.operations[d.operation];
    if (!f || op.operands.isEmpty())
        return std::nullopt;
    const QHash<QByteArray, QString> textOf = textsOfCodes(*f);
    const double h = d.text.scale / 100.0;
    const ContentOperand &shown = op.operands.back();
    const QList<ContentOperand> items = shown.kind == ContentOperand::Kind::array ? shown.items : QList<ContentOperand>{shown};
    QList<Glyph> glyphs;
    double tx = 0;
    for (const ContentOperand &item : items) {
        if (item.kind == ContentOperand::Kind::number) {
            tx -= item.number / 1000.0 * d.text.size * h;
            continue;
        }
        if (item.kind != ContentOperand::Kind::string)
            return std::nullopt;
        for (const QByteArray &code : codesOf(*f, item.text)) {
            const qsizetype index = pdfCodeIndex(*f, code);
            const auto text = textOf.constFind(code);
            if (index < 0 || text == textOf.constEnd() || text->isEmpty())
                return std::nullopt;
            const double width = size_t(index) < f->widths.size() ? f->widths[size_t(index)] / 1000.0 * d.text.size : 0;
            glyphs.append(Glyph{code, *text, m->e + tx * m->a, width * h * m->a});
            tx += (width + d.text.charSpacing + (code.size() == 1 && code[0] == ' ' ? d.text.wordSpacing : 0)) * h;
        }
    }
    return glyphs;
}

std::optional<QList<ContentWriter::Glyph>> ContentWriter::glyphsInOwnFont(int drawing, const QString &text) const
{
    const ContentDrawing &d = page_.drawings[drawing];
    const std::optional<ContentMatrix> m = uprightText(d);
    const PdfPageFont *f = m && !d.text.fontFromGraphicsState ? font(d.text.font) : nullptr;
    const std::optional<QByteArray> encoded = f ? encode(*f, text) : std::nullopt;
    const std::optional<QList<ContentOperation>> ops = encoded ? contentOperations(*encoded + " TJ", 0) : std::nullopt;
    if (!ops || ops->size() != 1 || ops->front().operands.isEmpty())
        return std::nullopt;
    const QHash<QByteArray, QString> textOf = textsOfCodes(*f);
    const double h = d.text.scale / 100.0;
    QList<Glyph> glyphs;
    double x = 0;
    for (const ContentOperand &item : ops->front().operands.back().items) {
        if (item.kind != ContentOperand::Kind::string)
            continue;
        for (const QByteArray &code : codesOf(*f, item.text)) {
            const qsizetype index = pdfCodeIndex(*f, code);
            if (index < 0)
                return std::nullopt;
            const double width = size_t(index) < f->widths.size() ? f->widths[size_t(index)] / 1000.0 * d.text.size : 0;
            glyphs.append(Glyph{code, textOf.value(code), x, width * h * m->a});
            x += width * h * m->a;
        }
    }
    return glyphs;
}

std::optional<QByteArray> ContentWriter::placedGlyphs(int drawing, const QList<Glyph> &glyphs, double y) const
{
    const ContentDrawing &d = page_.drawings[drawing];
    const std::optional<ContentMatrix> m = uprightText(d);
    const std::optional<ContentMatrix> inverse = d.ctm.inverted();
    const double unit = d.text.size * d.text.scale / 100.0;
    if (!m || !inverse || glyphs.isEmpty() || std::abs(unit) < 1e-9 || d.text.fontFromGraphicsState)
        return std::nullopt;
    QByteArray array;
    for (qsizetype i = 0; i < glyphs.size(); ++i) {
        if (i > 0) {
            const double move = glyphs[i].x - (glyphs[i - 1].x + glyphs[i - 1].advance);
            const double number = -move / m->a * 1000.0 / unit;
            if (std::abs(number) > 1e-3)
                array += ' ' + contentNumber(number) + ' ';
        }
        array += contentHexString(glyphs[i].code);
    }
    double x = glyphs.front().x, baseline = y;
    inverse->map(x, baseline);
    ContentMatrix tm = linear(d.textMatrix);
    tm.e = x;
    tm.f = baseline;
    ContentTextState state = d.text;
    state.charSpacing = 0;
    state.wordSpacing = 0;
    return "q " + d.ctm.operands() + " cm\n" + d.fillColor + d.strokeColor + "BT\n" + textStateOperators(state)
        + tm.operands() + " Tm [" + array + "] TJ\nET\nQ";
}

std::optional<std::pair<double, double>> ContentWriter::textOrigin(int drawing) const
{
    const ContentDrawing &d = page_.drawings[drawing];
    if (d.kind != ContentDrawing::Kind::text || !d.textMatrixKnown)
        return std::nullopt;
    double x = 0, y = 0;
    (d.textMatrix * d.ctm).map(x, y);
    return std::make_pair(x, y);
}

QByteArray ContentWriter::composedContent() const
{
    return appended_.join('\n');
}

std::optional<QByteArray> ContentWriter::write() const
{
    QList<PdfContentStreamEdit> edits;
    for (int s = 0; s < streams_.size(); ++s) {
        QList<Splice> mine;
        for (const Splice &splice : splices_) {
            if (splice.stream == s)
                mine.append(splice);
        }
        if (mine.isEmpty()) {
            edits.append(PdfContentStreamEdit{s, {}});
            continue;
        }
        std::sort(mine.begin(), mine.end(), [](const Splice &x, const Splice &y) {
            return x.begin != y.begin ? x.begin < y.begin : x.order < y.order;
        });
        QByteArray bytes;
        qsizetype at = 0;
        for (const Splice &splice : mine) {
            if (splice.begin < at)
                return std::nullopt; // overlapping edits
            bytes += streams_[s].mid(at, splice.begin - at) + splice.bytes;
            at = splice.end;
        }
        bytes += streams_[s].mid(at);
        edits.append(PdfContentStreamEdit{-1, bytes});
    }
    return content_->writeWithStreams(edits);
}

} // namespace qmd
