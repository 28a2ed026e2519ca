// Links over selected text in a window's workspace: which typed addresses are accepted and how
// they are completed, links and blue underlines added per selected line, existing links given
// a new address or removed, each as one undo step, and the saved link as other readers see it.

#include "tools/ToolTesting.h"

#include "platform/pdf/PdfAnnotation.h"
#include "platform/pdf/PdfDestination.h"
#include "platform/pdf/PdfPage.h"
#include "support/FixturePdfs.h"
#include "tools/Links.h"

#include <gtest/gtest.h>

using namespace qmd;
using namespace qmd::test;

namespace {

// The annotations of the type on the page, in page order.
std::vector<std::shared_ptr<PdfAnnotation>> ofType(const CanvasWorkspace &w, int page, const QString &type)
{
    // The pointers share ownership, so a found annotation outlives its removal from the page.
    // Tests pair links with underlines by position, which rests on keeping the page order.
    std::vector<std::shared_ptr<PdfAnnotation>> found;
    for (const auto &annotation : w.document->page(page)->annotations()) {
        if (annotation->type() == type)
            found.push_back(annotation);
    }
    return found;
}

// Builds a scripted reply to the link dialog. Button 0 is Add Link or Change Link, 1 is Cancel and
// 2, in the edit dialog, Remove Link. The accessories keep the dialog's order, address field first
// and check box second, the same positions by which the tests read the recorded requests.
AlertResponse answer(int button, const QString &address, bool underline)
{
    AlertResponse response = pressButton(button);
    response.accessories = {AlertAccessory::textField(address),
                            AlertAccessory::checkBox(QStringLiteral("Underline the text in blue"), underline)};
    return response;
}

// Each line holds "harbour" once, so selecting that word gives three line segments on the first
// page and one on the second, while "notes" occurs in the first line alone.
QByteArray threeLines()
{
    PageSpec first;
    first.lines = {QStringLiteral("Read the harbour notes"), QStringLiteral("harbour map"), QStringLiteral("harbour fees")};
    PageSpec second;
    second.lines = {QStringLiteral("More harbour words")};
    return textPdf({first, second});
}

} // namespace

TEST(Links, TypedAddressesAreCompletedOrRefused)
{
    // A bare host gets https, a bare mail address gets mailto, and scheme and host are put in
    // lower case. localhost is refused as a web host but accepted after the @ of a mail address.
    // Other schemes, inner spaces and blank input are refused.
    const struct {
        const char *typed;
        const char *result; // empty: refused
    } cases[] = {
        {"example.com", "https://example.com"},
        {"  https://example.com/a?b=c \n", "https://example.com/a?b=c"},
        {"HTTP://Example.com", "http://example.com"},
        {"mailto:someone@example.com", "mailto:someone@example.com"},
        {"someone@example.com", "mailto:someone@example.com"},
        {"someone@localhost", "mailto:someone@localhost"},
        {"", ""},
        {"   ", ""},
        {"example .com", ""},
        {"https://localhost/x", ""},
        {"localhost", ""},
        {"ftp://example.com", ""},
        {"javascript:alert(1)", ""},
        {"file:///etc/passwd", ""},
        {"example.com:8080", ""}, // read as the scheme "example.com"
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        const std::optional<QUrl> url = normalizedLinkURL(QString::fromUtf8(c.typed));
        // The continue keeps refused cases away from the dereference of url further down.
        if (*c.result == 0) {
            EXPECT_FALSE(url) << url->toString().toStdString();
            continue;
        }
        ASSERT_TRUE(url);
        EXPECT_EQ(url->toString(), QString::fromUtf8(c.result));
    }
}

TEST(Links, EachSelectedLineGetsALinkAndAnUnderlineWhenAsked)
{
    for (const bool underline : {true, false}) {
        SCOPED_TRACE(underline);
        CanvasWorkspace w(threeLines());
        ASSERT_TRUE(w.document);
        w.select(QStringLiteral("harbour"));
        w.ui.alertAnswers = {answer(0, QStringLiteral("www.example.org/port"), underline)};
        addOrEditLink(*w.state);
        ASSERT_EQ(w.ui.alerts.size(), 1u);
        const AlertRequest &dialog = w.ui.alerts[0];
        EXPECT_EQ(dialog.messageText, QStringLiteral("Add Link"));
        EXPECT_EQ(dialog.buttons, QStringList({QStringLiteral("Add Link"), QStringLiteral("Cancel")}));
        EXPECT_EQ(dialog.accessories[0].placeholder, kExampleLinkAddress);
        // The request shows the dialog as it was opened: the box starts ticked in both passes,
        // whatever the scripted reply makes of it.
        EXPECT_TRUE(dialog.accessories[1].checked);

        const auto links = ofType(w, 0, QStringLiteral("Link"));
        ASSERT_EQ(links.size(), 3u);
        ASSERT_EQ(ofType(w, 1, QStringLiteral("Link")).size(), 1u) << "a segment on the next page";
        for (const auto &link : links) {
            EXPECT_EQ(link->url(), QUrl(QStringLiteral("https://www.example.org/port")));
            ASSERT_TRUE(link->border());
            EXPECT_EQ(link->border()->lineWidth, 0);
        }
        const auto lines = ofType(w, 0, QStringLiteral("Underline"));
        EXPECT_EQ(lines.size(), underline ? 3u : 0u);
        // Runs zero times when no underline was asked for. Otherwise underline i must cover link i
        // exactly, in the order in which both stand on the page.
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i]->bounds(), links[i]->bounds());
            EXPECT_EQ(lines[i]->color().rgb(), kLinkUnderlineColor.rgb());
        }
        EXPECT_TRUE(w.view.currentSelection().isEmpty());
        EXPECT_TRUE(w.tab->isDirty());
        EXPECT_EQ(w.tab->history().undoActionName(), QStringLiteral("Add Link"));
        // One undo has to take away links and underlines together; two separate steps would leave
        // one kind behind.
        ASSERT_TRUE(w.tab->history().undo());
        EXPECT_TRUE(ofType(w, 0, QStringLiteral("Link")).empty());
        EXPECT_TRUE(ofType(w, 0, QStringLiteral("Underline")).empty());
        ASSERT_TRUE(w.tab->history().redo());
        EXPECT_EQ(ofType(w, 0, QStringLiteral("Link")).size(), 3u);
    }
}

TEST(Links, TheSavedLinkIsAWebLinkWithoutBorderThatOtherReadersList)
{
    CanvasWorkspace w(threeLines());
    ASSERT_TRUE(w.document);
    w.select(QStringLiteral("notes"));
    w.ui.alertAnswers = {answer(0, QStringLiteral("https://www.example.org/notes"), false)};
    addOrEditLink(*w.state);
    const QString path = w.save(QStringLiteral("linked.pdf"));
    ASSERT_FALSE(path.isEmpty());

    const QByteArray json = qpdfJson(path);
    EXPECT_TRUE(json.contains("\"/Subtype\": \"/Link\""));
    // qpdf may put u: before text strings, depending on its JSON format, so both spellings count.
    EXPECT_TRUE(json.contains("\"/URI\": \"u:https://www.example.org/notes\"") ||
                json.contains("\"/URI\": \"https://www.example.org/notes\""));
    // The JSON may spread the border array over several lines, so blanks and line breaks go first.
    // replace() changes its object in place, hence the copy.
    const QByteArray compact = QByteArray(json).replace(" ", "").replace("\n", "");
    EXPECT_TRUE(compact.contains("\"/Border\":[0,0,0]")) << "a link drawn without a border";

    // A second, independent reader: -g prints each object on one line, and the path selects every
    // annotation of every page.
    const ToolResult shown =
        runTool(QStringLiteral("mutool"), {QStringLiteral("show"), QStringLiteral("-g"), path, QStringLiteral("pages/*/Annots/*")});
    ASSERT_TRUE(shown.available);
    ASSERT_EQ(shown.exitCode, 0) << shown.output.toStdString();
    EXPECT_TRUE(shown.output.contains("/Link")) << shown.output.toStdString();
    EXPECT_TRUE(shown.output.contains("https://www.example.org/notes")) << shown.output.toStdString();
}

TEST(Links, ExistingLinksGetTheNewAddressOrGoAndUndoBringsThemBack)
{
    CanvasWorkspace w(threeLines());
    ASSERT_TRUE(w.document);
    const std::shared_ptr<PdfPage> first = w.document->page(0);
    // Two links under the first two lines: one to a web page, one to the second page.
    w.select(QStringLiteral("harbour"));
    const std::vector<PdfSelection> lines = w.view.currentSelection().selectionsByLine();
    ASSERT_GE(lines.size(), 2u);
    // Both pointers are kept so that the same annotation objects can be examined after the edit
    // and after its undo, without searching the page again.
    auto web = std::make_shared<PdfAnnotation>(PdfAnnotationKind::link, lines[0].bounds(*first));
    web->setUrl(QUrl(QStringLiteral("https://old.example.com")));
    first->addAnnotation(web);
    auto inside = std::make_shared<PdfAnnotation>(PdfAnnotationKind::link, lines[1].bounds(*first));
    // A link into the document carries a destination and no address. The edit must give it the web
    // address, and the undo must bring back the destination as well as the empty address.
    inside->setDestination(PdfDestination(w.document->page(1), {72, 720}));
    first->addAnnotation(inside);

    w.select(QStringLiteral("harbour"));
    w.ui.alertAnswers = {answer(0, QStringLiteral("new.example.com"), true)};
    addOrEditLink(*w.state);
    const AlertRequest &dialog = w.ui.alerts[0];
    EXPECT_EQ(dialog.messageText, QStringLiteral("Edit Link"));
    EXPECT_EQ(dialog.buttons, QStringList({QStringLiteral("Change Link"), QStringLiteral("Cancel"), QStringLiteral("Remove Link")}));
    // With several links under the selection the field starts with the first web address; the
    // second link has none to show.
    EXPECT_EQ(dialog.accessories[0].text, QStringLiteral("https://old.example.com"));
    EXPECT_FALSE(dialog.accessories[1].checked);
    EXPECT_EQ(ofType(w, 0, QStringLiteral("Link")).size(), 2u) << "the third line gets no link of its own";
    EXPECT_TRUE(ofType(w, 0, QStringLiteral("Underline")).empty()) << "the check box is not consulted";
    EXPECT_EQ(web->url(), QUrl(QStringLiteral("https://new.example.com")));
    EXPECT_EQ(inside->url(), QUrl(QStringLiteral("https://new.example.com")));
    EXPECT_EQ(w.tab->history().undoActionName(), QStringLiteral("Edit Link"));
    ASSERT_TRUE(w.tab->history().undo());
    EXPECT_EQ(web->url(), QUrl(QStringLiteral("https://old.example.com")));
    EXPECT_TRUE(inside->url().isEmpty());
    ASSERT_TRUE(inside->destination()) << "the link into the document leads there again";
    EXPECT_EQ(inside->destination()->page.lock(), w.document->page(1));

    w.select(QStringLiteral("harbour"));
    // Button 2 removes the links, so the empty address is not refused here.
    w.ui.alertAnswers = {answer(2, {}, false)};
    addOrEditLink(*w.state);
    EXPECT_TRUE(ofType(w, 0, QStringLiteral("Link")).empty());
    EXPECT_EQ(w.tab->history().undoActionName(), QStringLiteral("Remove Link"));
    ASSERT_TRUE(w.tab->history().undo());
    const auto back = ofType(w, 0, QStringLiteral("Link"));
    ASSERT_EQ(back.size(), 2u);
    // Removed links have to return in their old order, the web link first.
    EXPECT_EQ(back[0]->url(), QUrl(QStringLiteral("https://old.example.com")));
}

TEST(Links, NothingChangesWithoutTextACancelOrABadAddress)
{
    CanvasWorkspace w(threeLines());
    ASSERT_TRUE(w.document);
    // Nothing is selected yet, so a notice appears in place of the dialog.
    addOrEditLink(*w.state);
    ASSERT_EQ(w.ui.alerts.size(), 1u);
    EXPECT_EQ(w.ui.alerts[0].messageText, QStringLiteral("Select Some Text First"));
    EXPECT_EQ(w.ui.alerts[0].informativeText,
              QStringLiteral("Select the words that should become a link (hold Alt or Ctrl+Alt while dragging with the "
                             "Select tool), then choose Add or Edit Link again."));

    // The count starts again, so the 2 below is the dialog and the complaint about the address.
    w.ui.alerts.clear();
    w.select(QStringLiteral("harbour"));
    w.ui.alertAnswers = {answer(0, QStringLiteral("ftp://example.com"), true)};
    addOrEditLink(*w.state);
    ASSERT_EQ(w.ui.alerts.size(), 2u);
    EXPECT_EQ(w.ui.alerts[1].messageText, QStringLiteral("That Address Doesn't Look Right"));
    EXPECT_EQ(w.ui.alerts[1].informativeText,
              QStringLiteral("Type a web address such as %1, or an email address.").arg(kExampleLinkAddress));

    // The address is valid this time, so Cancel is what has to prevent the link.
    w.ui.alertAnswers = {answer(1, QStringLiteral("example.com"), true)};
    addOrEditLink(*w.state);
    EXPECT_TRUE(ofType(w, 0, QStringLiteral("Link")).empty());
    // An unchanged tab and an empty history cover all three attempts: none may leave even an undo
    // step behind.
    EXPECT_FALSE(w.tab->isDirty());
    EXPECT_FALSE(w.tab->history().canUndo());
}
