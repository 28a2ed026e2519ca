#pragma once
// What a new blank PDF looks like: paper size (a preset in an orientation, or a custom size
// in a unit), page count, background colour, writing pattern (plain, grid, ruled, dotted)
// and page margins. A value; everything here is a pure function of it. Main thread only
// (documents and pages are made on it).

#include "platform/geometry/Geometry.h"
#include "workspace/RawValue.h"

#include <QColor>

#include <array>
#include <memory>
#include <optional>

namespace qmd {

class PageDrawingContext;
class PdfDocument;
class PdfPage;

struct NewPDFConfiguration {
    // The raw values are also the titles shown.
    enum class PageSizePreset { a4, a3, a5, letter, legal, tabloid, custom };
    enum class Orientation { portrait, landscape };
    enum class SizeUnit { points, inches, millimeters, centimeters };
    enum class BackgroundStyle { plain, grid, ruled, dotted };
    enum class MarginPreset { none, normal, narrow, custom };

    static constexpr std::array<PageSizePreset, 7> allPageSizePresets = {
        PageSizePreset::a4,    PageSizePreset::a3,    PageSizePreset::a5,    PageSizePreset::letter,
        PageSizePreset::legal, PageSizePreset::tabloid, PageSizePreset::custom};
    static constexpr std::array<Orientation, 2> allOrientations = {Orientation::portrait, Orientation::landscape};
    static constexpr std::array<SizeUnit, 4> allSizeUnits = {SizeUnit::points, SizeUnit::inches,
                                                             SizeUnit::millimeters, SizeUnit::centimeters};
    static constexpr std::array<BackgroundStyle, 4> allBackgroundStyles = {
        BackgroundStyle::plain, BackgroundStyle::grid, BackgroundStyle::ruled, BackgroundStyle::dotted};
    static constexpr std::array<MarginPreset, 4> allMarginPresets = {MarginPreset::none, MarginPreset::normal,
                                                                     MarginPreset::narrow, MarginPreset::custom};

    // The page background: white, black, or a colour of the user's.
    class BackgroundKind {
    public:
        enum class Case { custom, white, black };

        static BackgroundKind white() { return BackgroundKind(Case::white, {}); }
        static BackgroundKind black() { return BackgroundKind(Case::black, {}); }
        static BackgroundKind custom(const QColor &color) { return BackgroundKind(Case::custom, color); }

        Case kind() const { return case_; }
        // The carried colour of `custom`; invalid otherwise.
        QColor customColor() const { return color_; }

        // The page fill, in device RGB: a custom colour that has no RGB form gives white.
        QColor fillColor() const;
        // The pattern's colour: grey lines on white, faint white on black and on dark
        // colours, faint black on light ones.
        QColor patternColor() const;

        friend bool operator==(const BackgroundKind &a, const BackgroundKind &b)
        {
            return a.case_ == b.case_ && (a.case_ != Case::custom || a.color_ == b.color_);
        }

    private:
        BackgroundKind(Case kind, const QColor &color) : case_(kind), color_(color) {}
        Case case_;
        QColor color_;
    };

    struct Margins {
        double top = 0;
        double bottom = 0;
        double left = 0;
        double right = 0;
        friend bool operator==(const Margins &, const Margins &) = default;
    };

    // Points per unit.
    static double pointsPerUnit(SizeUnit unit);
    // Custom sides are clamped to this range of points.
    static constexpr double kMinimumSide = 1;
    static constexpr double kMaximumSide = 14400;
    // makeDocument builds between 1 and this many pages.
    static constexpr int kMaximumPageCount = 500;
    // The most lines or dots one page's pattern may hold: past it the page content (and a
    // file of hundreds of such pages) grows without bound, so no page is made.
    static constexpr double kMaximumPatternMarks = 20000;

    PageSizePreset pageSizePreset = PageSizePreset::a4;
    double customWidth = 595.28;
    double customHeight = 841.89;
    SizeUnit customUnit = SizeUnit::points;
    Orientation orientation = Orientation::portrait; // presets only
    int pageCount = 1;
    BackgroundKind background = BackgroundKind::white();
    BackgroundStyle backgroundStyle = BackgroundStyle::plain;
    double gridSpacing = 20;
    double ruleSpacing = 24;
    double dotSpacing = 18;
    MarginPreset marginPreset = MarginPreset::normal;
    double customMarginTop = 72;
    double customMarginBottom = 72;
    double customMarginLeft = 72;
    double customMarginRight = 72;

    // Width and height in points.
    Size pageSize() const;
    Margins margins() const;

    // The lines or dots the pattern puts on one page.
    double patternMarks() const;
    bool isPatternTooDense() const { return patternMarks() > kMaximumPatternMarks; }

    // A document of `pageCount` (clamped to 1...500) pages that all look alike. Never null;
    // without pages when the size is not positive or the pattern is too dense.
    std::shared_ptr<PdfDocument> makeDocument() const;
    // One page as makeDocument makes it, for a preview; null when the size is not positive or the pattern is too dense.
    std::shared_ptr<PdfPage> previewPage() const;
    // Draws one page of the given size into the context: background, then the pattern
    // inside the margins.
    void drawPage(PageDrawingContext &context, double width, double height) const;

    friend bool operator==(const NewPDFConfiguration &, const NewPDFConfiguration &) = default;
};

QString rawValue(NewPDFConfiguration::PageSizePreset value);
QString rawValue(NewPDFConfiguration::Orientation value);
QString rawValue(NewPDFConfiguration::SizeUnit value);
QString rawValue(NewPDFConfiguration::BackgroundStyle value);
QString rawValue(NewPDFConfiguration::MarginPreset value);

template <>
inline std::optional<NewPDFConfiguration::PageSizePreset>
fromRawValue<NewPDFConfiguration::PageSizePreset>(const QString &raw)
{
    return findRawValue<NewPDFConfiguration::PageSizePreset>(NewPDFConfiguration::allPageSizePresets, raw);
}
template <>
inline std::optional<NewPDFConfiguration::Orientation> fromRawValue<NewPDFConfiguration::Orientation>(const QString &raw)
{
    return findRawValue<NewPDFConfiguration::Orientation>(NewPDFConfiguration::allOrientations, raw);
}
template <>
inline std::optional<NewPDFConfiguration::SizeUnit> fromRawValue<NewPDFConfiguration::SizeUnit>(const QString &raw)
{
    return findRawValue<NewPDFConfiguration::SizeUnit>(NewPDFConfiguration::allSizeUnits, raw);
}
template <>
inline std::optional<NewPDFConfiguration::BackgroundStyle>
fromRawValue<NewPDFConfiguration::BackgroundStyle>(const QString &raw)
{
    return findRawValue<NewPDFConfiguration::BackgroundStyle>(NewPDFConfiguration::allBackgroundStyles, raw);
}
template <>
inline std::optional<NewPDFConfiguration::MarginPreset>
fromRawValue<NewPDFConfiguration::MarginPreset>(const QString &raw)
{
    return findRawValue<NewPDFConfiguration::MarginPreset>(NewPDFConfiguration::allMarginPresets, raw);
}

} // namespace qmd
