#pragma once
// The collapsible section that frames every group of the inspector: a header row (title,
// then a chevron at the trailing edge) over the content, padded 16 × 14, with a divider
// rule along the bottom. Clicking anywhere on the header row shows or hides the content
// with a short ease-in-out reveal. Every section starts expanded; the state lives only
// here and goes with the section.

#include <QWidget>

class QAbstractButton;
class QVariantAnimation;

namespace qmd {

class SectionReveal;

class UxSection : public QWidget {
    Q_OBJECT
public:
    // The section takes ownership of `content` (which may be null).
    UxSection(const QString &title, QWidget *content, QWidget *parent = nullptr);

    QString title() const { return titleText; }
    bool isExpanded() const { return expanded; }
    QWidget *content() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void toggle();

    QString titleText;
    bool expanded = true;
    QAbstractButton *header;
    SectionReveal *reveal = nullptr;
    QVariantAnimation *animation;
};

} // namespace qmd
