/*
 * Shows a frame as four number fields and reports an edit as a complete new frame. A field reads
 * its text on Return or when focus leaves it, and hands a changed number to its callback; the
 * section puts that number into a copy of the current frame and passes it to the owner. Nothing is
 * taken as applied here: new values come back only through setBounds, which updates all four
 * fields. Until the user types again, handedOn_ keeps a number already sent from being sent a
 * second time.
 */
#include "inspector/PositionSizeSection.h"

#include "inspector/RoleLabel.h"
#include "theme/CardStyles.h"
#include "theme/Theme.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <cmath>

namespace qmd {

// ---------------------------------------------------------------------------------------
// Field

QString PositionField::format(double value)
{
    // std::round rounds halves away from zero.
    const bool whole = std::abs(value - std::round(value)) < 0.05;
    // 11.97 is within 0.05 of 12 and shows as "12" rather than "12.0"; 12.3 keeps its decimal.
    return QString::asprintf(whole ? "%.0f" : "%.1f", value);
}

std::optional<double> PositionField::parse(const QString &text)
{
    // A comma counts as a decimal point, not as a thousands separator: "12,5" gives 12.5, while
    // "1,234.5" ends up with two points and is refused below.
    const QString cleaned = QString(text).replace(QLatin1Char(','), QLatin1Char('.')).trimmed();
    // Plain decimal notation only: digits with an optional sign and point.
    static const QRegularExpression decimal(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)$"));
    if (!decimal.match(cleaned).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double number = cleaned.toDouble(&ok);
    // Still needed after the pattern: several hundred digits match it but overflow a double.
    if (!ok || !std::isfinite(number))
        return std::nullopt;
    return number;
}

PositionField::PositionField(const QString &label, double value, bool isEnabled,
                             std::function<void(double)> onCommit, QWidget *parent)
    : QWidget(parent), label_(label), value_(value), onCommit_(std::move(onCommit))
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(10, 0, 10, 0);
    layout->setSpacing(6);
    auto *caption = new RoleLabel(label, Theme::systemFont(12, QFont::Medium), Theme::textSecondary);
    caption->setAlignment(Qt::AlignCenter);
    caption->setFixedWidth(16);
    layout->addWidget(caption);
    edit_ = new QLineEdit(row);
    edit_->setFrame(false);
    edit_->setFont(Theme::systemFont(13, QFont::Normal));
    edit_->setAccessibleName(label);
    edit_->setMinimumWidth(24);
    // Focus events go to the inner line edit, so the filter is how this widget learns that editing
    // has ended.
    edit_->installEventFilter(this);
    layout->addWidget(edit_, 1);
    layout->addWidget(new RoleLabel(QStringLiteral("pt"), Theme::systemFont(11, QFont::Normal), Theme::textTertiary));

    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(cardBackground(row, 8));
    setFixedHeight(36);
    // Giving focus to the field puts the cursor in the line edit.
    setFocusProxy(edit_);

    setEnabled(isEnabled);
    if (!isEnabled) {
        auto *dim = new QGraphicsOpacityEffect(this);
        dim->setOpacity(0.5);
        setGraphicsEffect(dim);
    }
    keepColourRole(edit_, QPalette::Text, Theme::textPrimary);
    keepColourRole(edit_, QPalette::Base, Theme::surfacePressed);
    edit_->setText(format(value_));
    connect(edit_, &QLineEdit::returnPressed, this, &PositionField::commit);
    // textEdited fires for the user's edits but not for setText, so refreshing the text from code
    // leaves the mark in place.
    connect(edit_, &QLineEdit::textEdited, this, [this] { handedOn_.reset(); });
}

void PositionField::setValue(double value)
{
    // The value is taken even during editing, but text in a focused field is left alone so that
    // typing is not overwritten; commit brings the two together later.
    value_ = value;
    if (!edit_->hasFocus())
        edit_->setText(format(value_));
}

// Return and the later loss of focus both come here. If 700 is typed and the owner applies 612,
// Return hands on 700 and the focused field goes on showing it; when focus leaves, 700 matches
// handedOn_ and the text becomes 612.
void PositionField::commit()
{
    const std::optional<double> number = parse(edit_->text());
    if (!number) {
        edit_->setText(format(value_));
        return;
    }
    if (handedOn_ && *handedOn_ == *number) {
        // Handed on already and not typed again: the owner has answered it (refused or
        // applied another value), so show what holds now instead of asking twice.
        handedOn_.reset();
        edit_->setText(format(value_));
        return;
    }
    if (std::abs(*number - value_) > 0.01) {
        // Set before the callback, which may move the focus and so enter commit again; the second
        // call then finds the number already handed on.
        handedOn_ = *number;
        onCommit_(*number);
        return;
    }
    edit_->setText(format(value_));
}

bool PositionField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == edit_ && event->type() == QEvent::FocusOut)
        commit();
    // The event is passed on, because the line edit needs its own focus handling as well.
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------
// Section

PositionSizeSection::PositionSizeSection(const Rect &bounds, bool canResize,
                                         std::function<void(const Rect &)> onApply, QWidget *parent)
    : UxSection(QStringLiteral("Position & Size"), new QWidget, parent), bounds_(bounds), canResize_(canResize),
      onApply_(std::move(onApply))
{
    auto *stack = new QVBoxLayout(content());
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    // Each committed number replaces one value of the frame as it stands now.
    auto apply = [this](int which) {
        // Captures which by value but reads bounds_ only on commit. With a frame of 10, 20, 100,
        // 50, entering 30 in X applies 30, 20, 100, 50.
        return [this, which](double v) {
            Rect frame(bounds_.minX(), bounds_.minY(), bounds_.width(), bounds_.height());
            switch (which) {
            case 0: frame.origin.x = v; break;
            case 1: frame.origin.y = v; break;
            case 2: frame.size.width = v; break;
            default: frame.size.height = v; break;
            }
            onApply_(frame);
        };
    };
    const double values[4] = {bounds.minX(), bounds.minY(), bounds.width(), bounds.height()};
    const char *labels[4] = {"X", "Y", "W", "H"};
    for (int row = 0; row < 2; ++row) {
        auto *line = new QHBoxLayout;
        line->setSpacing(8);
        for (int column = 0; column < 2; ++column) {
            // Gives 0 to 3 for X, Y, W, H, the numbering shared by the labels, the switch above
            // and setBounds. Row 0 can be edited in any case; row 1, the size, only with
            // canResize.
            const int which = row * 2 + column;
            fields_[which] = new PositionField(QString::fromLatin1(labels[which]), values[which],
                                               row == 0 || canResize, apply(which));
            line->addWidget(fields_[which], 1);
        }
        stack->addLayout(line);
    }
    auto *note = new RoleLabel(QStringLiteral("Measured in points from the bottom-left of the page."),
                               Theme::captionFont(), Theme::textTertiary);
    note->setWraps(true);
    stack->addWidget(note);
}

void PositionSizeSection::setBounds(const Rect &bounds)
{
    // Kept along with the fields, since the next commit builds its frame from bounds_.
    bounds_ = bounds;
    fields_[0]->setValue(bounds.minX());
    fields_[1]->setValue(bounds.minY());
    fields_[2]->setValue(bounds.width());
    fields_[3]->setValue(bounds.height());
}

} // namespace qmd
