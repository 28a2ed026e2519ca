#pragma once
// Rubber-stamp pictures: nine ready-made stamps and stamps with the user's own words, and
// the conversion of a page's plain stamp annotations into picture stamps so they can be
// selected, moved and resized like every other picture.

#include "platform/pdf/PdfAnnotation.h"
#include "workspace/RawValue.h"

#include <QColor>
#include <QDate>
#include <QImage>
#include <QString>

#include <array>
#include <memory>
#include <optional>

namespace qmd {

class ImageStampAnnotation;
class PDFHistoryController;
class PdfPage;

enum class StampPreset { approved, rejected, draft, confidential, final, forComment, reviewed, paid, void_ };

inline constexpr std::array<StampPreset, 9> allStampPresets = {
    StampPreset::approved, StampPreset::rejected, StampPreset::draft,    StampPreset::confidential, StampPreset::final,
    StampPreset::forComment, StampPreset::reviewed, StampPreset::paid, StampPreset::void_};

QString rawValue(StampPreset preset);
template <>
std::optional<StampPreset> fromRawValue<StampPreset>(const QString &raw);

// The display name upper-cased ("FOR COMMENT").
QString title(StampPreset preset);
QColor stampColor(StampPreset preset);
// The preset's stamp; `reviewed` carries today's date below its title.
QImage makeImage(StampPreset preset);
// The locale's long date without the weekday, the month abbreviated ("Dec 16, 2026"): the
// desktop's medium date style.
QString mediumDate(const QDate &date);

// Three pixels a point (the picture's size in points is a third of its pixel size): a
// rounded frame 18 points outside the centred lines, the subtitle below the title.
QImage makeStampImage(const QString &title, const std::optional<QString> &subtitle, const QColor &color);

// The annotation alone drawn onto a transparent picture of its bounds (about 2400 pixels on
// the longer side, 1 to 4 pixels a point, never more than 4096 pixels a side); none when the
// bounds are a point or less across, or nothing visible is drawn.
std::optional<QImage> renderAnnotationAppearance(const PdfAnnotation &annotation);

// Replaces a plain stamp annotation of the page by a picture stamp of its appearance, in the
// same bounds, and returns it; null, with the page untouched, for picture stamps, other
// kinds and stamps that draw nothing.
std::shared_ptr<ImageStampAnnotation> convertStampAnnotation(const std::shared_ptr<PdfPage> &page,
                                                             const std::shared_ptr<PdfAnnotation> &annotation);
// The same for every stamp annotation of the page.
void convertStampAnnotations(const std::shared_ptr<PdfPage> &page);

// A file's own stamps stay as they are until the user edits one. The edit converts it first
// through this, which records the conversion under the edit's action name; the edit then
// registers its own change in the same event-loop turn, so one undo takes back both and
// brings the original stamp back.
std::shared_ptr<ImageStampAnnotation> convertStampForEditing(const std::shared_ptr<PdfPage> &page,
                                                             const std::shared_ptr<PdfAnnotation> &annotation,
                                                             PDFHistoryController &history,
                                                             const QString &actionName);

} // namespace qmd
