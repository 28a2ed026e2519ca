#include "platform/ocr/TextRecognizer.h"

#include "platform/loader/OnDemandLibrary.h"

#include <tesseract/capi.h>

#include <cmath>
#include <memory>
#include <mutex>
#include <optional>

namespace qmd {

namespace {

// Tesseract and the libraries it brings are many and large, and most sessions never
// recognise text: they are opened on the first recognition, through its C interface.
struct Tesseract {
    QMD_ON_DEMAND_FUNCTION(TessBaseAPICreate);
    QMD_ON_DEMAND_FUNCTION(TessBaseAPIDelete);
    QMD_ON_DEMAND_FUNCTION(TessBaseAPIEnd);
    QMD_ON_DEMAND_FUNCTION(TessBaseAPIClear);
    QMD_ON_DEMAND_FUNCTION(TessBaseAPIInit2);
    QMD_ON_DEMAND_FUNCTION(TessBaseAPISetVariable);
    QMD_ON_DEMAND_FUNCTION(TessBaseAPISetPageSegMode);
    QMD_ON_DEMAND_FUNCTION(TessBaseAPISetImage);
    QMD_ON_DEMAND_FUNCTION(TessBaseAPISetSourceResolution);
    QMD_ON_DEMAND_FUNCTION(TessBaseAPIRecognize);
    QMD_ON_DEMAND_FUNCTION(TessBaseAPIGetIterator);
    QMD_ON_DEMAND_FUNCTION(TessResultIteratorDelete);
    QMD_ON_DEMAND_FUNCTION(TessResultIteratorGetUTF8Text);
    QMD_ON_DEMAND_FUNCTION(TessResultIteratorGetPageIteratorConst);
    QMD_ON_DEMAND_FUNCTION(TessResultIteratorConfidence);
    QMD_ON_DEMAND_FUNCTION(TessResultIteratorNext);
    QMD_ON_DEMAND_FUNCTION(TessPageIteratorBoundingBox);
    QMD_ON_DEMAND_FUNCTION(TessDeleteText);
    // OpenMP's, which comes with Tesseract; may be missing.
    void (*setMaxActiveLevels)(int) = nullptr;
};

std::optional<Tesseract> bindTesseract()
{
    DynamicLibrary::OpenResult opened = openOnDemandLibrary(QStringLiteral("libtesseract.so.5"));
    if (!opened.library)
        return std::nullopt;
    const DynamicLibrary &library = *opened.library;
    Tesseract t;
    const bool bound = QMD_BIND_ON_DEMAND(library, t, TessBaseAPICreate) && QMD_BIND_ON_DEMAND(library, t, TessBaseAPIDelete)
        && QMD_BIND_ON_DEMAND(library, t, TessBaseAPIEnd) && QMD_BIND_ON_DEMAND(library, t, TessBaseAPIClear)
        && QMD_BIND_ON_DEMAND(library, t, TessBaseAPIInit2) && QMD_BIND_ON_DEMAND(library, t, TessBaseAPISetVariable)
        && QMD_BIND_ON_DEMAND(library, t, TessBaseAPISetPageSegMode) && QMD_BIND_ON_DEMAND(library, t, TessBaseAPISetImage)
        && QMD_BIND_ON_DEMAND(library, t, TessBaseAPISetSourceResolution)
        && QMD_BIND_ON_DEMAND(library, t, TessBaseAPIRecognize) && QMD_BIND_ON_DEMAND(library, t, TessBaseAPIGetIterator)
        && QMD_BIND_ON_DEMAND(library, t, TessResultIteratorDelete)
        && QMD_BIND_ON_DEMAND(library, t, TessResultIteratorGetUTF8Text)
        && QMD_BIND_ON_DEMAND(library, t, TessResultIteratorGetPageIteratorConst)
        && QMD_BIND_ON_DEMAND(library, t, TessResultIteratorConfidence)
        && QMD_BIND_ON_DEMAND(library, t, TessResultIteratorNext)
        && QMD_BIND_ON_DEMAND(library, t, TessPageIteratorBoundingBox) && QMD_BIND_ON_DEMAND(library, t, TessDeleteText);
    if (!bound)
        return std::nullopt;
    // A lookup through the library's handle also searches the libraries it brought.
    bindSymbol(library, t.setMaxActiveLevels, "omp_set_max_active_levels");
    return t;
}

// Called with the recogniser's mutex held: opened once, on the first recognition.
const Tesseract *tesseract()
{
    static const std::optional<Tesseract> bound = bindTesseract();
    return bound ? &*bound : nullptr;
}

// Tesseract reports through its debug file; nothing of it may reach the user's terminal.
constexpr const char *kQuietFile = "/dev/null";

struct RecognizerDeleter {
    const Tesseract *t = nullptr;
    void operator()(TessBaseAPI *api) const
    {
        t->TessBaseAPIEnd(api);
        t->TessBaseAPIDelete(api);
    }
};
using Recognizer = std::unique_ptr<TessBaseAPI, RecognizerDeleter>;

// Loading the English model takes a while and holds tens of megabytes, so the process keeps
// one recogniser and recognitions take turns on it.
struct SharedRecognizer {
    std::mutex mutex;
    Recognizer api;
    bool failed = false;
};

SharedRecognizer &sharedRecognizer()
{
    static SharedRecognizer shared;
    return shared;
}

// Called with the mutex held.
TessBaseAPI *loadedRecognizer(SharedRecognizer &shared, const Tesseract &t)
{
    if (shared.api || shared.failed)
        return shared.api.get();
    Recognizer api(t.TessBaseAPICreate(), RecognizerDeleter{&t});
    if (!api) {
        shared.failed = true;
        return nullptr;
    }
    t.TessBaseAPISetVariable(api.get(), "debug_file", kQuietFile);
    // The LSTM recogniser is the thorough one; its dictionary corrects the words it reads.
    if (t.TessBaseAPIInit2(api.get(), nullptr, "eng", tesseract::OEM_LSTM_ONLY) != 0) {
        shared.failed = true;
        return nullptr;
    }
    t.TessBaseAPISetVariable(api.get(), "debug_file", kQuietFile);
    t.TessBaseAPISetPageSegMode(api.get(), tesseract::PSM_AUTO);
    shared.api = std::move(api);
    return shared.api.get();
}

// Tesseract parallelises with OpenMP, whose threads spin while they wait; beside other work
// on a busy machine that made one page take minutes instead of seconds. Recognition runs on
// a background thread of its own, so its parallel regions are made inactive: with no active
// level allowed, every region runs on the thread that meets it, whatever thread count
// Tesseract asks for.
void useOneThreadForRecognition(const Tesseract &t)
{
    if (t.setMaxActiveLevels)
        t.setMaxActiveLevels(0);
}

} // namespace

std::optional<std::vector<RecognizedText>> recognizeTextLines(const QImage &image, double pixelsPerInch,
                                                              RecognitionUnit unit)
{
    if (image.isNull() || image.width() < 1 || image.height() < 1)
        return std::nullopt;
    SharedRecognizer &shared = sharedRecognizer();
    const std::lock_guard<std::mutex> lock(shared.mutex);
    const Tesseract *t = tesseract();
    if (!t)
        return std::nullopt;
    TessBaseAPI *api = loadedRecognizer(shared, *t);
    if (!api)
        return std::nullopt;
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    if (gray.isNull())
        return std::nullopt;
    const double width = gray.width();
    const double height = gray.height();
    t->TessBaseAPISetImage(api, gray.constBits(), gray.width(), gray.height(), 1, int(gray.bytesPerLine()));
    if (pixelsPerInch > 0 && std::isfinite(pixelsPerInch))
        t->TessBaseAPISetSourceResolution(api, int(std::lround(pixelsPerInch)));
    useOneThreadForRecognition(*t);
    const bool recognised = t->TessBaseAPIRecognize(api, nullptr) == 0;
    std::vector<RecognizedText> lines;
    const TessPageIteratorLevel level = unit == RecognitionUnit::word ? tesseract::RIL_WORD : tesseract::RIL_TEXTLINE;
    if (recognised) {
        const auto deleteIterator = [t](TessResultIterator *it) { t->TessResultIteratorDelete(it); };
        const std::unique_ptr<TessResultIterator, decltype(deleteIterator)> it(t->TessBaseAPIGetIterator(api),
                                                                                 deleteIterator);
        if (it) {
            const auto deleteText = [t](char *text) { t->TessDeleteText(text); };
            do {
                const std::unique_ptr<char, decltype(deleteText)> utf8(t->TessResultIteratorGetUTF8Text(it.get(), level),
                                                                       deleteText);
                int left = 0, top = 0, right = 0, bottom = 0;
                if (!utf8
                    || !t->TessPageIteratorBoundingBox(t->TessResultIteratorGetPageIteratorConst(it.get()), level, &left,
                                                       &top, &right, &bottom))
                    continue;
                RecognizedText line;
                line.text = QString::fromUtf8(utf8.get());
                line.confidence = t->TessResultIteratorConfidence(it.get(), level) / 100.0;
                // Tesseract counts pixels from the top left.
                line.boundingBox = Rect(left / width, 1 - bottom / height, (right - left) / width, (bottom - top) / height);
                lines.push_back(std::move(line));
            } while (t->TessResultIteratorNext(it.get(), level));
        }
    }
    // The picture is not kept past this call.
    t->TessBaseAPIClear(api);
    if (!recognised)
        return std::nullopt;
    return lines;
}

} // namespace qmd
