/*
 * Builds a fixed-width sheet from a static feature table, one row of symbol, title and text per
 * entry, and keeps a stored flag saying that the sheet was shown. Every text gets its wrapped
 * height up front, so the constructor can take the sheet's height from the stack's size hint once
 * the rows and the button are in. Both done() and the destructor write the flag that
 * didShowWelcome() reads.
 */
#include "sheets/WelcomeSheetView.h"

#include "panels/ThemedText.h"
#include "platform/defaults/UserDefaults.h"
#include "theme/SymbolImage.h"
#include "theme/Theme.h"
#include "theme/UxButtons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace qmd {

namespace {

struct Feature {
    const char *symbol;
    const char *title;
    const char *text;
};

const Feature kFeatures[] = {
    {"textformat", "Edit text and images",
     "Choose Edit Content, hover over text and double-click it. With the PDFium engine the old text is really "
     "replaced."},
    {"magnifyingglass", "Find and Replace in the real text",
     "Tools \u25B8 Find and Replace changes the words inside the PDF on every page, not on top of it."},
    {"hand.raised.fill", "Private by design",
     "Everything happens on this computer. Tools \u25B8 Privacy Cleanup finds emails, phone and card numbers and ID "
     "numbers, and clears notes and document info before you share a file."},
    {"signature", "Fill & sign",
     "Draw or type a signature once, then place it on any page. Fill form fields with the Select tool."},
    {"doc.on.doc", "Organize pages",
     "Insert, delete, rotate, move, crop, replace, merge and split pages from the sidebar."},
    {"textformat.123", "Stamp pages",
     "Add watermarks, headers, footers and page numbers that are written into the page itself."},
    {"square.and.arrow.up", "Export",
     "Make a compressed, searchable (OCR) or flattened copy, print, or save pages as images."},
};

// The symbol in the accent colour, resolved when painted.
class FeatureSymbol : public QWidget {
public:
    explicit FeatureSymbol(const QString &symbol) : symbol_(symbol) { setFixedSize(26, 22); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Centred across the 26 pixel width: (26 - 18) / 2 = 4, so the 18 pixel square starts at x
        // 4 and, with y 2, leaves 2 pixels free above and below.
        paintSymbol(painter, QRectF((width() - 18) / 2.0, 2, 18, 18), symbol_, Theme::accent.resolve(this));
    }

private:
    QString symbol_;
};

// Width of a row's texts: the sheet less its padding, the symbol column and the spacing.
constexpr int kTextWidth = WelcomeSheetView::kWidth - 2 * 24 - 26 - 12;

// Wrapped text as tall as it needs at its known width: nested rows do not pass the
// height-for-width question on, and the texts must never be cut.
ThemedText *wrappedText(const QString &text, const QFont &font, Theme::DynamicColor role, int width)
{
    auto *label = new ThemedText(text, font, role, true);
    label->setAccessibleName(text);
    // Measured once for this width; a label laid out narrower could need more lines than the fixed
    // height holds.
    label->setFixedHeight(label->heightForWidth(width));
    return label;
}

QWidget *featureRow(const Feature &feature)
{
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    // The spacing of 12 and the symbol's width of 26 are both counted in kTextWidth: 480 - 48 - 26
    // - 12 = 394. Change them together, or the heights are measured for the wrong width.
    line->setSpacing(12);
    line->addWidget(new FeatureSymbol(QString::fromUtf8(feature.symbol)), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    const QString title = QString::fromUtf8(feature.title);
    const QString text = QString::fromUtf8(feature.text);
    texts->addWidget(wrappedText(title, Theme::systemFont(13, QFont::DemiBold), Theme::textPrimary, kTextWidth));
    texts->addWidget(wrappedText(text, Theme::systemFont(12, QFont::Normal), Theme::textSecondary, kTextWidth));
    line->addLayout(texts, 1);
    return row;
}

} // namespace

WelcomeSheetView::WelcomeSheetView(QWidget *parent) : SheetDialog(parent)
{
    setStackMetrics(24, 16);
    setWindowTitle(QStringLiteral("Welcome to Quill Mark Desk"));
    // The title has no symbol beside it, so it wraps at 480 - 48 = 432 pixels.
    stack()->addWidget(wrappedText(QStringLiteral("Welcome to Quill Mark Desk"), Theme::systemFont(17, QFont::Bold),
                                   Theme::textPrimary, kWidth - 2 * 24));
    for (const Feature &feature : kFeatures)
        stack()->addWidget(featureRow(feature));
    addButtonRow(QStringLiteral("Get Started"));
    connect(defaultButton(), &QAbstractButton::clicked, this, &SheetDialog::dismiss);
    // Fixed width; the height follows the wrapped texts.
    setFixedWidth(kWidth);
    // Must come after everything has been added to the stack, since rows added later would not be
    // counted.
    setFixedHeight(stack()->sizeHint().height());
}

WelcomeSheetView::~WelcomeSheetView()
{
    // Covers a sheet destroyed without passing through done(); setting the flag twice does no
    // harm.
    markWelcomeShown();
}

bool WelcomeSheetView::didShowWelcome()
{
    return UserDefaults::standard().boolForKey(kDidShowWelcomeKey);
}

void WelcomeSheetView::done(int result)
{
    // Recorded before the base class acts, so code that runs in response to the closing already
    // finds didShowWelcome() true.
    markWelcomeShown();
    SheetDialog::done(result);
}

void WelcomeSheetView::markWelcomeShown()
{
    UserDefaults::standard().setBool(kDidShowWelcomeKey, true);
}

} // namespace qmd
