// Rebuilding a text box's appearance when a word must be broken across lines: a new box of
// one 2,000 / 4,000 / 8,000-character word (a pasted address or encoded blob), and a file's
// box of 12,000 such characters, without an appearance, moved by 10 points, as the first step
// of a drag does.
// Figures (ms per rebuild, wall time on the shared build machine under load):
//   before (every prefix measured again): 2,000: 93; 4,000: 421; 8,000: 2,660; move: 9,162
//   after (linear wrap):                  2,000: 0.69; 4,000: 1.16; 8,000: 2.17; move: 3.47
#include "platform/pdf/PdfAnnotation.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfPage.h"
#include "support/FixturePdfs.h"
#include "support/HostileTextBoxPdf.h"

#include <benchmark/benchmark.h>

using namespace qmd;

namespace {

void BM_FreeTextLongWordNewBox(benchmark::State &state)
{
    const std::shared_ptr<PdfDocument> doc =
        PdfDocument::fromData(test::textPdf({test::PageSpec{.lines = {QStringLiteral("Box page")}}})).document;
    QString word;
    for (int i = 0; i < state.range(0); ++i)
        word += QChar(char16_t('a' + i % 26));
    for (auto _ : state) {
        auto box = std::make_shared<PdfAnnotation>(PdfAnnotationKind::freeText, Rect(72, 500, 200, 200));
        box->setContents(word);
        doc->page(0)->addAnnotation(box);
        doc->page(0)->removeAnnotation(box);
    }
}
BENCHMARK(BM_FreeTextLongWordNewBox)->Arg(2000)->Arg(4000)->Arg(8000)->Unit(benchmark::kMillisecond);

void BM_FreeTextLongWordFileBoxMoved(benchmark::State &state)
{
    const QByteArray bytes = test::longWordTextBoxPdf();
    for (auto _ : state) {
        // The file gives the box no appearance: its first move draws it.
        state.PauseTiming();
        const std::shared_ptr<PdfDocument> doc = PdfDocument::fromData(bytes).document;
        const std::shared_ptr<PdfAnnotation> box = doc->page(0)->annotations().front();
        state.ResumeTiming();
        box->setBounds(box->bounds().offsetBy(0, 10));
    }
}
BENCHMARK(BM_FreeTextLongWordFileBoxMoved)->Unit(benchmark::kMillisecond);

} // namespace
