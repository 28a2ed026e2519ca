#pragma once
// The product logo drawn into a size × size square, shared by the start screen, the
// sidebar's header and the window icon; the "doc.richtext" symbol when the logo picture
// cannot be read, an empty square when that fails too.

#include <QImage>
#include <QWidget>

namespace qmd {

class BrandLogoView : public QWidget {
    Q_OBJECT
public:
    explicit BrandLogoView(int size, QWidget *parent = nullptr);
    // Decoded once per process; null when the picture cannot be read.
    static const QImage &logoImage();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int size_;
};

} // namespace qmd
