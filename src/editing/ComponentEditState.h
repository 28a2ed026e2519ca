#pragma once
// The style of the text being edited in place, shared by the editor and its style bar: the
// bar's controls write it, the editor restyles and refits on every change, and the edit
// session compares its signature at the end with the one it took at the start to tell
// whether the user changed the style at all. Every setter announces a real change with
// `changed`; setting the same value says nothing. Main thread only.

#include "platform/pdf/PdfAnnotation.h"
#include "workspace/FontFamilyList.h"

#include <QColor>
#include <QObject>
#include <QString>

#include <optional>

namespace qmd {

// The number an alignment is known by in style signatures: left 0, right 1, centre 2.
int alignmentRawValue(PdfTextAlignment alignment);

class ComponentEditState : public QObject {
    Q_OBJECT
public:
    static constexpr int kMinimumFontSize = 4;
    static constexpr int kMaximumFontSize = 144;

    ComponentEditState(StandardFontFamily family, double fontSize, bool bold, bool italic, const QColor &color,
                       PdfTextAlignment alignment, std::optional<QString> note, QObject *parent = nullptr);

    StandardFontFamily family() const { return family_; }
    void setFamily(StandardFontFamily family) { assign(family_, family); }
    // Points on the page at 100 % zoom.
    double fontSize() const { return fontSize_; }
    void setFontSize(double size) { assign(fontSize_, size); }
    bool isBold() const { return isBold_; }
    void setBold(bool bold) { assign(isBold_, bold); }
    bool isItalic() const { return isItalic_; }
    void setItalic(bool italic) { assign(isItalic_, italic); }
    QColor color() const { return color_; }
    void setColor(const QColor &color) { assign(color_, color); }
    PdfTextAlignment alignment() const { return alignment_; }
    void setAlignment(PdfTextAlignment alignment) { assign(alignment_, alignment); }
    // One line of remark under the bar's controls, fixed at creation.
    const std::optional<QString> &note() const { return note_; }

    // Family display name, size rounded half away from zero, bold, italic, colour and
    // alignment joined with "|", e.g. "Helvetica|12|true|false|000000000000ffff|0". The
    // colour is written at full precision with its alpha, so that every colour the user
    // picks, however close to the old one or differing in opacity only, counts as a change.
    QString styleSignature() const;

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

    StandardFontFamily family_;
    double fontSize_;
    bool isBold_;
    bool isItalic_;
    QColor color_;
    PdfTextAlignment alignment_;
    std::optional<QString> note_;
};

} // namespace qmd
