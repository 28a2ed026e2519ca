#pragma once
// The acknowledgements of the open-source components in a window of its own: one per
// process, made on first use and shown again afterwards where and as large as the user left
// it. It is not a document window and never gets a workspace. Main thread only.

#include <QString>
#include <QWidget>

class QPlainTextEdit;

namespace qmd {

// The text shipped with the program ("Acknowledgements.txt") followed by the icon set's
// licence; a one-sentence fallback when the resource is missing or is not UTF-8.
QString loadAcknowledgementsText();
// The resource the text is read from; tests point it elsewhere.
QString &acknowledgementsResourcePath();

class AcknowledgementsView : public QWidget {
    Q_OBJECT
public:
    explicit AcknowledgementsView(const QString &text, QWidget *parent = nullptr);
    QPlainTextEdit *textView() const { return text_; }

private:
    QPlainTextEdit *text_ = nullptr;
};

// Shows the one acknowledgements window, making it on first use, in front and active.
void showAcknowledgementsWindow();
// The window once made, else null.
QWidget *acknowledgementsWindow();

// The desktop's usual "About" box: the program's name and what it is made with.
void showAboutBox();

} // namespace qmd
