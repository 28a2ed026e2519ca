#include "platform/ocr/TextRecognizer.h"

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <dlfcn.h>

#include <cmath>
#include <memory>
#include <mutex>

namespace qmd {

namespace {

// Tesseract reports through its debug file; nothing of it may reach the user's terminal.
constexpr const char *kQuietFile = "/dev/null";

struct RecognizerDeleter {
    void operator()(tesseract::TessBaseAPI *api) const
    {
        api->End();
        delete api;
    }
};
using Recognizer = std::unique_ptr<tesseract::TessBaseAPI, RecognizerDeleter>;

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
tesseract::TessBaseAPI *loadedRecognizer(SharedRecognizer &shared)
{
    if (shared.api || shared.failed)
        return shared.api.get();
    Recognizer api(new tesseract::TessBaseAPI);
    api->SetVariable("debug_file", kQuietFile);
    // The LSTM recogniser is the thorough one; its dictionary corrects the words it reads.
    if (api->Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY) != 0) {
        shared.failed = true;
        return nullptr;
    }
    api->SetVariable("debug_file", kQuietFile);
    api->SetPageSegMode(tesseract::PSM_AUTO);
    shared.api = std::move(api);
    return shared.api.get();
}

// Tesseract parallelises with OpenMP, whose threads spin while they wait; beside other work
// on a busy machine that made one page take minutes instead of seconds. Recognition runs on
// a background thread of its own, so its parallel regions are made inactive: with no active
// level allowed, every region runs on the thread that meets it, whatever thread count
// Tesseract asks for. OpenMP comes with Tesseract, not with us, so the setting is looked up
// at run time.
void useOneThreadForRecognition()
{
    using SetLevels = void (*)(int);
    static const auto setMaxActiveLevels = reinterpret_cast<SetLevels>(dlsym(RTLD_DEFAULT, "omp_set_max_active_levels"));
    if (setMaxActiveLevels)
        setMaxActiveLevels(0);
}

} // namespace

std::optional<std::vector<RecognizedText>> recognizeTextLines(const QImage &image, double pixelsPerInch,
                                                              RecognitionUnit unit)
{
    if (image.isNull() || image.width() < 1 || image.height() < 1)
        return std::nullopt;
    SharedRecognizer &shared = sharedRecognizer();
    const std::lock_guard<std::mutex> lock(shared.mutex);
    tesseract::TessBaseAPI *api = loadedRecognizer(shared);
    if (!api)
        return std::nullopt;
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    if (gray.isNull())
        return std::nullopt;
    const double width = gray.width();
    const double height = gray.height();
    api->SetImage(gray.constBits(), gray.width(), gray.height(), 1, int(gray.bytesPerLine()));
    if (pixelsPerInch > 0 && std::isfinite(pixelsPerInch))
        api->SetSourceResolution(int(std::lround(pixelsPerInch)));
    useOneThreadForRecognition();
    const bool recognised = api->Recognize(nullptr) == 0;
    std::vector<RecognizedText> lines;
    const tesseract::PageIteratorLevel level = unit == RecognitionUnit::word ? tesseract::RIL_WORD : tesseract::RIL_TEXTLINE;
    if (recognised) {
        std::unique_ptr<tesseract::ResultIterator> it(api->GetIterator());
        if (it) {
            do {
                const std::unique_ptr<char[]> utf8(it->GetUTF8Text(level));
                int left = 0, top = 0, right = 0, bottom = 0;
                if (!utf8 || !it->BoundingBox(level, &left, &top, &right, &bottom))
                    continue;
                RecognizedText line;
                line.text = QString::fromUtf8(utf8.get());
                line.confidence = it->Confidence(level) / 100.0;
                // Tesseract counts pixels from the top left.
                line.boundingBox = Rect(left / width, 1 - bottom / height, (right - left) / width, (bottom - top) / height);
                lines.push_back(std::move(line));
            } while (it->Next(level));
        }
    }
    // The picture is not kept past this call.
    api->Clear();
    if (!recognised)
        return std::nullopt;
    return lines;
}

} // namespace qmd
