#pragma once
// The style of the inline text box being typed, shared by its editor and its style bar. Every
// setter announces a real change with `changed`; setting the same value says nothing.

#include "platform/pdf/PdfAnnotation.h"

#include <QColor>
#include <QObject>

#include <algorithm>

namespace qmd {

class InlineTextBoxState : public QObject {
    Q_OBJECT
public:
    static constexpr double kMinimumFontSize = 6;
    static constexpr double kMaximumFontSize = 96;

    explicit InlineTextBoxState(QColor color, QObject *parent = nullptr) : QObject(parent), color_(color) {}

    // Points on the page.
    double fontSize() const { return fontSize_; }
    void setFontSize(double size) { assign(fontSize_, std::clamp(size, kMinimumFontSize, kMaximumFontSize)); }
    bool isBold() const { return isBold_; }
    void setBold(bool bold) { assign(isBold_, bold); }
    bool isItalic() const { return isItalic_; }
    void setItalic(bool italic) { assign(isItalic_, italic); }
    QColor color() const { return color_; }
    void setColor(const QColor &color) { assign(color_, color); }
    PdfTextAlignment alignment() const { return alignment_; }
    void setAlignment(PdfTextAlignment alignment) { assign(alignment_, alignment); }

signals:
    void changed();

private:
    template <typename T> void assign(T &field, const T &value)
    {
        if (field == value)
            return;
        field = value;
        emit changed();
    }

    double fontSize_ = 14;
    bool isBold_ = false;
    bool isItalic_ = false;
    QColor color_;
    PdfTextAlignment alignment_ = PdfTextAlignment::left;
};

} // namespace qmd
