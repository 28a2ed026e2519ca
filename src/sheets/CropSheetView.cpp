/*
 * Builds a form whose controls write into the sheet's members as the user edits, so apply() reads
 * those rather than the widgets. It multiplies the four trims by the chosen unit's factor and
 * passes them to cropPages(); a returned message keeps the sheet open, and no message closes it.
 */
#include "sheets/CropSheetView.h"

#include "panels/ThemedText.h"
#include "sheets/FormControls.h"
#include "theme/UxButtons.h"
#include "tools/PageTools.h"
#include "workspace/AppState.h"

#include <QComboBox>
#include <QVBoxLayout>

#include <algorithm>

namespace qmd {

namespace {

// The sheet less its padding and the rows' own.
constexpr int kNoteWidth = CropSheetView::kWidth - 2 * 20 - 2 * 10;

} // namespace

CropSheetView::CropSheetView(AppState &appState, QWidget *parent) : SheetDialog(parent), appState_(appState)
{
    using Config = NewPDFConfiguration;
    setFixedSize(kWidth, kHeight);
    addTitle(QStringLiteral("Crop Pages"));

    auto *form = new GroupedForm(this);
    QWidget *trims = form->addSection(QStringLiteral("Trim from each edge"));
    QStringList unitTitles;
    for (Config::SizeUnit unit : Config::allSizeUnits)
        unitTitles << rawValue(unit);
    // The picker's index doubles as a position in allSizeUnits, so the titles follow that array's
    // order and the enum values must match it too.
    unitPicker_ = popupPicker(QStringLiteral("Units"), unitTitles, int(unit_));
    form->addRow(trims, labeledRow(QStringLiteral("Units"), unitPicker_));
    // QComboBox reports -1 when nothing is selected; max() maps that to the first unit. Changing
    // the unit leaves the entered numbers as they are.
    connect(unitPicker_, &QComboBox::currentIndexChanged, this,
            [this](int index) { unit_ = Config::allSizeUnits[size_t(std::max(0, index))]; });
    const std::pair<QString, double *> edges[] = {
        {QStringLiteral("Top"), &top_},
        {QStringLiteral("Bottom"), &bottom_},
        {QStringLiteral("Left"), &left_},
        {QStringLiteral("Right"), &right_},
    };
    for (int i = 0; i < 4; ++i) {
        double *value = edges[i].second;
        fields_[i] = new DecimalField(edges[i].first, *value, 80);
        // Captures the member's address by value, since the pointer variable is local to the loop;
        // the member lives as long as the sheet, which is the connection's context.
        connect(fields_[i], &DecimalField::valueChanged, this, [value](double entered) { *value = entered; });
        form->addRow(trims, fields_[i]);
    }

    QWidget *pages = form->addSection(QStringLiteral("Pages"));
    // Index 1 is "All pages" and has to agree with the initial allPages_ = true.
    scopePicker_ = new SegmentedPicker(QStringLiteral("Apply to"),
                                       {QStringLiteral("Current page"), QStringLiteral("All pages")}, 1);
    connect(scopePicker_, &SegmentedPicker::selectedChanged, this, [this](int index) { allPages_ = index == 1; });
    form->addRow(pages, labeledRow(QStringLiteral("Apply to"), scopePicker_));

    QWidget *note = form->addSection(QString());
    form->addRow(note, captionNote(QStringLiteral("Cropping hides what is outside the new edge; it does not delete "
                                                  "it from the file. To remove sensitive content permanently, use "
                                                  "Redact Selection."),
                                       kNoteWidth));
    stack()->addWidget(form);
    stack()->addStretch(1);
    addErrorLine();
    crop_ = addButtonRow(QStringLiteral("Crop"), QStringLiteral("Cancel"));
    connect(crop_, &QAbstractButton::clicked, this, &CropSheetView::apply);
}

void CropSheetView::apply()
{
    // With a factor of 72, an entry of 0.5 is passed on as 36 points.
    const double factor = NewPDFConfiguration::pointsPerUnit(unit_);
    const std::optional<QString> message =
        cropPages(appState_, allPages_, PageTrims{top_ * factor, bottom_ * factor, left_ * factor, right_ * factor});
    if (message)
        showError(*message);
    else
        dismiss();
}

} // namespace qmd
