#pragma once
// What the inspector shows with nothing selected: the current tool explained, with its
// drawing settings bound straight to the workspace, and, while a document is active, its
// comments and facts. The tool section is made anew only when the tool moves to another
// row of settings, so tools that share settings share the section and its expanded state.

#include <QAbstractButton>
#include <QWidget>

#include <memory>


class QSlider;
class QVBoxLayout;

namespace qmd {

class AppState;
class CommentsSection;
class DocumentInfo;
class PDFTabDocument;
class PdfDocument;
class RoleLabel;
class UxSection;

// A caption over a continuous slider: the slider moves in fine integer steps of a
// thousandth, and the caption shows the value that will be applied.
class SettingSlider : public QWidget {
    Q_OBJECT
public:
    SettingSlider(const QString &name, double minimum, double maximum,
                  std::function<QString(double)> caption, std::function<void(double)> onChange,
                  QWidget *parent = nullptr);
    void setValue(double value);
    QSlider *slider() const { return slider_; }
    QString caption() const;

    static constexpr int kStepsPerUnit = 1000;

private:
    QSlider *slider_ = nullptr;
    RoleLabel *caption_ = nullptr;
    std::function<QString(double)> captionFor_;
    std::function<void(double)> onChange_;
};

class GeneralInspector : public QWidget {
    Q_OBJECT
public:
    explicit GeneralInspector(std::shared_ptr<AppState> appState, QWidget *parent = nullptr);
    ~GeneralInspector() override;

    // The current tool's section, null for the tools that have none.
    UxSection *toolSection() const { return toolSection_; }
    // Present while a document is active.
    UxSection *elementsSection() const { return elementsFrame_; }
    UxSection *commentsSection() const { return commentsFrame_; }
    UxSection *documentSection() const { return documentFrame_; }
    CommentsSection *comments() const { return comments_; }
    DocumentInfo *documentInfo() const { return documentInfo_; }

    // "Opacity: 40%" and "Line width: 3 pt": whole numbers, truncated toward zero.
    static QString opacityCaption(double opacity);
    static QString lineWidthCaption(double width);

private:
    void followTool();
    void followDocument();
    UxSection *makeToolSection(int group);
    QWidget *colorRow(const QString &label, const QColor &(AppState::*read)() const,
                      void (AppState::*write)(QColor), void (AppState::*changed)());
    QWidget *sliderRow(const QString &name, double minimum, double maximum, QString (*caption)(double),
                       double (AppState::*read)() const, void (AppState::*write)(double), void (AppState::*changed)());
    QWidget *engineStatusRow();

    std::shared_ptr<AppState> appState_;
    QVBoxLayout *stack_ = nullptr;
    int toolGroup_ = -1;
    UxSection *toolSection_ = nullptr;
    UxSection *elementsFrame_ = nullptr;
    UxSection *commentsFrame_ = nullptr;
    UxSection *documentFrame_ = nullptr;
    CommentsSection *comments_ = nullptr;
    DocumentInfo *documentInfo_ = nullptr;
    std::shared_ptr<PdfDocument> commentsDocument_;
    std::shared_ptr<PDFTabDocument> shownTab_;
    QMetaObject::Connection tabConnection_;
};

} // namespace qmd
