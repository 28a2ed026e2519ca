/*
 * Reads the licence texts from resources and shows them in a single read-only window, next to a
 * plain About box. showAcknowledgementsWindow() loads the text and builds the view when the shared
 * holder is empty; otherwise it brings the existing window forward. The resource path is handed
 * out by a function that registers the embedded resources first, so reading through it needs no
 * separate setup call.
 */
#include "shell/AcknowledgementsWindow.h"

#include "theme/SymbolImage.h"
#include "theme/Theme.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QFrame>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QStringDecoder>
#include <QVBoxLayout>

#include <optional>

// The text is embedded in this folder's static library, whose resources are registered on
// first use.
static void initShellResources()
{
    // Q_INIT_RESOURCE declares a function in the scope around it, so this wrapper has to stay
    // outside namespace qmd.
    Q_INIT_RESOURCE(ShellResources);
}

namespace qmd {

namespace {

// Gives the whole text or nothing: a file that cannot be opened or has invalid UTF-8 yields
// nullopt, while an empty file yields an empty string.
std::optional<QString> readUtf8(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    // Decoding happens in the conversion to QString, so the type must be spelled out: with auto it
    // would be put off, and hasError() below would be asked too early.
    const QString text = decoder(file.readAll());
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// QPointer turns null if the window is destroyed, which makes the next
// showAcknowledgementsWindow() build a new one.
QPointer<QWidget> &windowHolder()
{
    static QPointer<QWidget> window;
    return window;
}

} // namespace

QString &acknowledgementsResourcePath()
{
    // The comma expression runs the registration and then yields true; being a static initialiser,
    // it runs once, before the first path is returned.
    static const bool registered = (initShellResources(), true);
    (void)registered;
    static QString path = QStringLiteral(":/qmd/shell/Acknowledgements.txt");
    return path;
}

QString loadAcknowledgementsText()
{
    const auto text = readUtf8(acknowledgementsResourcePath());
    if (!text)
        return QStringLiteral("PDFium (https://pdfium.googlesource.com/pdfium/) is used under the Apache 2.0 / BSD licences.");
    // The icon licence is optional: if it cannot be read, the main text is shown alone.
    const auto iconLicence = readUtf8(symbolLicensePath());
    return iconLicence ? *text + *iconLicence : *text;
}

AcknowledgementsView::AcknowledgementsView(const QString &text, QWidget *parent) : QWidget(parent)
{
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    auto *heading = new QLabel(QStringLiteral("Acknowledgements"), this);
    heading->setFont(Theme::systemFont(22, QFont::Bold));
    auto *headingRow = new QVBoxLayout;
    headingRow->setContentsMargins(20, 20, 20, 10);
    headingRow->addWidget(heading);
    stack->addLayout(headingRow);
    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    stack->addWidget(divider);
    text_ = new QPlainTextEdit(text, this);
    text_->setReadOnly(true);
    // The text is laid out in lines of its own; a narrow window scrolls rather than rewraps.
    text_->setLineWrapMode(QPlainTextEdit::NoWrap);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSize(11);
    text_->setFont(mono);
    text_->setFrameShape(QFrame::NoFrame);
    text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    text_->document()->setDocumentMargin(20);
    stack->addWidget(text_, 1);
    setMinimumSize(560, 420);
}

QWidget *acknowledgementsWindow()
{
    return windowHolder();
}

void showAcknowledgementsWindow()
{
    // A reference, not a copy: the assignment below has to reach the holder that
    // acknowledgementsWindow() reads.
    QPointer<QWidget> &window = windowHolder();
    if (!window) {
        // A top-level window of its own, hidden rather than destroyed when closed.
        window = new AcknowledgementsView(loadAcknowledgementsText());
        window->setWindowTitle(QStringLiteral("Acknowledgements"));
        window->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                               | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
        // It has no menu bar: alone on screen it would keep the program running with no way
        // to open a document, so closing the last document window ends the program.
        window->setAttribute(Qt::WA_QuitOnClose, false);
        // The larger value wins in each direction: a minimum of 560 x 420 and a wish of 540 x 600
        // give 560 x 600.
        window->resize(window->minimumSize().expandedTo(QSize(540, 600)));
        if (QScreen *screen = QGuiApplication::primaryScreen())
            window->move(screen->availableGeometry().center() - window->rect().center());
    }
    window->show();
    window->raise();
    window->activateWindow();
}

void showAboutBox()
{
    QMessageBox::about(QApplication::activeWindow(), QStringLiteral("About Quill Mark Desk"),
                       QStringLiteral("Quill Mark Desk\n\nRead, mark up and edit PDF documents. Everything happens "
                                      "on this computer.\n\nThe open-source components it is made with are listed "
                                      "under Help > Acknowledgements."));
}

} // namespace qmd
