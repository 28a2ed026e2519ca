#pragma once
// The settings behind the three tools that write text onto pages (a watermark, a header and
// footer, page and Bates numbers) and the pure functions that turn them into the text runs of
// one page: which texts the user typed, where each run goes, how tokens and number formats
// are expanded and how a typed page list reads. Nothing here touches a document; only the
// {date} token depends on the day.

#include "engine/PDFiumStampItem.h"
#include "platform/geometry/Geometry.h"
#include "workspace/RawValue.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <optional>

namespace qmd {

struct DecorationOptions {
    enum class Kind { watermark, headerFooter, pageNumbers };
    enum class PageScope { all, current, range };
    enum class NumberFormat { plain, pageOfTotal, dashed, bates };
    enum class NumberPosition { bottomCenter, bottomRight, bottomLeft, topCenter, topRight, topLeft };

    // A Bates number wider than this would only build absurd strings.
    static constexpr std::int64_t kMaxBatesDigits = 12;

    PageScope scope = PageScope::all;
    QString rangeText;
    double textSize = 10;
    double margin = 30;
    QColor textColor = Qt::black;
    bool bold = false;
    QString watermarkText = QStringLiteral("CONFIDENTIAL");
    double watermarkSize = 72;
    double watermarkOpacity = 0.2;
    double watermarkAngle = 45;
    QColor watermarkColor = Qt::red;
    bool watermarkRepeats = false;
    QString headerLeft;
    QString headerCenter;
    QString headerRight;
    QString footerLeft;
    QString footerCenter;
    QString footerRight;
    NumberFormat numberFormat = NumberFormat::plain;
    NumberPosition numberPosition = NumberPosition::bottomCenter;
    std::int64_t startNumber = 1;
    QString batesPrefix;
    std::int64_t batesDigits = 6;

    friend bool operator==(const DecorationOptions &, const DecorationOptions &) = default;

    // What the user typed for the kind, checked character by character before stamping.
    QStringList typedTexts(Kind kind) const;

    // The 0-based pages of a list such as "1-3, 5", sorted and without duplicates; nothing
    // when any entry is invalid or no page is named.
    static std::optional<QList<int>> parsePageRange(const QString &text, int pageCount);

    // The runs of one page: `ordinal` is its position among the selected pages, `title` the
    // document title without extension and `box` its crop box. Empty: the page gets nothing.
    QList<PDFiumStampItem> textRuns(Kind kind, int pageIndex, int ordinal, int pageCount, const QString &title,
                                    const Rect &box) const;

    // One page number in the number format.
    QString numberText(std::int64_t number, int pageCount) const;

    // {page}, {pages}, {date} and {title}, in that order (so tokens inside the title stay).
    static QString substituteTokens(const QString &text, int pageNumber, int pageCount, const QString &title);
};

inline constexpr std::array<DecorationOptions::PageScope, 3> allPageScopes = {
    DecorationOptions::PageScope::all, DecorationOptions::PageScope::current, DecorationOptions::PageScope::range};
inline constexpr std::array<DecorationOptions::NumberFormat, 4> allNumberFormats = {
    DecorationOptions::NumberFormat::plain, DecorationOptions::NumberFormat::pageOfTotal,
    DecorationOptions::NumberFormat::dashed, DecorationOptions::NumberFormat::bates};
inline constexpr std::array<DecorationOptions::NumberPosition, 6> allNumberPositions = {
    DecorationOptions::NumberPosition::bottomCenter, DecorationOptions::NumberPosition::bottomRight,
    DecorationOptions::NumberPosition::bottomLeft,   DecorationOptions::NumberPosition::topCenter,
    DecorationOptions::NumberPosition::topRight,     DecorationOptions::NumberPosition::topLeft};

QString rawValue(DecorationOptions::PageScope scope);
QString rawValue(DecorationOptions::NumberFormat format);
QString rawValue(DecorationOptions::NumberPosition position);
template <>
std::optional<DecorationOptions::PageScope> fromRawValue<DecorationOptions::PageScope>(const QString &raw);
template <>
std::optional<DecorationOptions::NumberFormat> fromRawValue<DecorationOptions::NumberFormat>(const QString &raw);
template <>
std::optional<DecorationOptions::NumberPosition> fromRawValue<DecorationOptions::NumberPosition>(const QString &raw);

// The centres of a text tiled diagonally over a box, shared by repeated watermarks and the
// protection text of printed copies: rows 5 font sizes apart, copies the text's width plus 3
// font sizes apart along a row, odd rows shifted by half that, the grid turned by `degrees`
// about the box's centre. Only centres inside the box grown by half the text width sideways
// and by one font size up and down are kept; row by row, left to right.
QList<Point> tiledCentres(const Rect &box, double textWidth, double fontSize, double degrees);

// A run in Helvetica, never italic: the one family these tools write in.
PDFiumStampItem helveticaItem(const QString &text, double fontSize, bool bold, const QColor &color, double alpha,
                              const PDFiumStampItem::Placement &placement);

// The width of the text in Helvetica Bold at the size (the system font's when it is missing).
double helveticaBoldWidth(const QString &text, double fontSize);

// Spaces and tabs off both ends.
QString trimmedSpacesAndTabs(const QString &text);

} // namespace qmd
