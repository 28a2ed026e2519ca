// A pdfTeX form with links (fixtures/forms-and-links.tex) used in the window as a person uses
// it: links are followed with the select tool (a place in the document through the window's
// navigation, web and mail addresses through the desktop, nothing else at all), and every kind
// of field is filled with mouse and keys, with scripts of the file never run. The saved file is
// read by qpdf, pdftotext and pdftoppm.
#include "journeys/JourneyWindow.h"

#include "editing/ComponentEditingController.h"
#include "platform/pdf/PdfFormFields.h"
#include "support/OutsideJudge.h"
#include "support/OutsideReaders.h"
#include "support/TestPaths.h"
#include "workspace/PDFHistoryController.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QStyleHints>

using namespace qmd;
using namespace qmd::test;

namespace {

// Every address the desktop was asked to open.
class OpenedAddresses : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl &url) { urls.append(url); }
};

// Schemes a file's links may name; the view must hand the desktop only the first three.
const QStringList kSchemes = {QStringLiteral("http"),       QStringLiteral("https"), QStringLiteral("mailto"),
                              QStringLiteral("javascript"), QStringLiteral("file"),  QStringLiteral("run")};

QByteArray formFixture()
{
    QFile file(QStringLiteral(QMD_SOURCE_TREE "/tests/journeys/fixtures/forms-and-links.pdf"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

// Field values of the file as qpdf reads them (full name -> value, "u:" text or "/Name";
// radio buttons written as separate fields listed once each, in order).
QMultiMap<QString, QString> fieldValues(const QString &path)
{
    const ToolResult run = runTool(QStringLiteral("qpdf"), {QStringLiteral("--json=2"), QStringLiteral("--json-key=acroform"),
                                                             QStringLiteral("--no-warn"), path});
    EXPECT_TRUE(run.available) << "qpdf is needed to read written files";
    // 3: warnings only (the fixture's second radio button is a widget /AcroForm doesn't list).
    EXPECT_TRUE(run.exitCode == 0 || run.exitCode == 3) << run.output.toStdString();
    const qsizetype from = run.output.indexOf('{');
    const qsizetype to = run.output.lastIndexOf('}');
    const QJsonArray fields = QJsonDocument::fromJson(run.output.mid(from, to - from + 1))
                                  .object()
                                  .value(QStringLiteral("acroform"))
                                  .toObject()
                                  .value(QStringLiteral("fields"))
                                  .toArray();
    QMultiMap<QString, QString> values;
    for (const QJsonValue &field : fields) {
        const QJsonObject object = field.toObject();
        values.insert(object.value(QStringLiteral("fullname")).toString(), object.value(QStringLiteral("value")).toString());
    }
    return values;
}

class FormsAndLinksJourney : public JourneyTest {
protected:
    void SetUp() override
    {
        JourneyTest::SetUp();
        for (const QString &scheme : kSchemes)
            QDesktopServices::setUrlHandler(scheme, &opened, "open");
        window = menuWindow();
        path = files.write(QStringLiteral("Form.pdf"), formFixture());
        openFromStartScreen(path);
        ASSERT_TRUE(state().activeTab());
        ASSERT_TRUE(QTest::qWaitFor([this] { return canvas().didInitialFit(); }));
        drainMainQueue();
    }
    void TearDown() override
    {
        for (const QString &scheme : kSchemes)
            QDesktopServices::unsetUrlHandler(scheme);
        JourneyTest::TearDown();
    }

    std::shared_ptr<PdfPage> firstPage() const { return document().page(0); }
    int currentPage() const { return state().activeTab()->currentPageIndex(); }
    QWidget *viewport() const { return canvas().viewport(); }

    // The page's widget of the field, the `nth` of that name.
    PdfFormWidget widget(const QString &name, int nth = 0) const
    {
        for (const PdfFormWidget &each : pdfFormWidgets(*firstPage()))
            if (each.name == name && nth-- == 0)
                return each;
        ADD_FAILURE() << "no field " << name.toStdString();
        return {};
    }
    QPoint centreOf(const Rect &bounds) const
    {
        return canvas().convertPointFromPage(bounds.center(), *firstPage()).toPoint();
    }
    void click(QPoint at, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::mouseClick(viewport(), Qt::LeftButton, modifiers, at);
        drainMainQueue();
    }
    void clickField(const QString &name, int nth = 0) { click(centreOf(widget(name, nth).bounds)); }
    QPoint wordsAt(const QString &words) const { return wordsOnCanvas(words).center().toPoint(); }
    // Longer than a double-click may take: a link clicked before is followed by now.
    static void waitOutDoubleClick()
    {
        QTest::qWait(QApplication::styleHints()->mouseDoubleClickInterval() + 150);
        drainMainQueue();
    }
    QWidget *editor() const { return canvas().formFieldEditor(); }
    void type(const QString &text)
    {
        ASSERT_TRUE(QApplication::focusWidget());
        QTest::keyClicks(QApplication::focusWidget(), text);
        drainMainQueue();
    }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = {})
    {
        ASSERT_TRUE(QApplication::focusWidget());
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
        drainMainQueue();
    }
    QString undoTitle() const
    {
        const QAction *undo = menuItem(*window->menuBar(), {QStringLiteral("Edit"), QStringLiteral("Undo")});
        return undo ? shownMenuText(*undo) : QString();
    }

    OpenedAddresses opened;
    QString path;
};

} // namespace

// The links of the page: hand and address over a web link; a click on each kind does what it
// may and nothing else; the place in the document comes through the window's navigation; the
// Alt selection, other tools and a double-click on the link's words keep their own behaviour.
TEST_F(FormsAndLinksJourney, LinksOpenOnlyWebAndMailAddressesAndPlacesInTheDocument)
{
    QTest::mouseMove(viewport(), wordsAt(QStringLiteral("Web link")));
    drainMainQueue();
    EXPECT_EQ(viewport()->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(viewport()->toolTip(), QStringLiteral("https://example.org/forms"));
    QTest::mouseMove(viewport(), wordsAt(QStringLiteral("Script link")));
    drainMainQueue();
    EXPECT_NE(viewport()->cursor().shape(), Qt::PointingHandCursor) << "a script link leads nowhere";
    EXPECT_TRUE(viewport()->toolTip().isEmpty());

    // A script, a file address, a link to another file and a program to launch: nothing.
    for (const QString words : {QStringLiteral("Script link"), QStringLiteral("File address"),
                                QStringLiteral("File link"), QStringLiteral("Launch link")}) {
        click(wordsAt(words));
        waitOutDoubleClick();
        EXPECT_TRUE(opened.urls.isEmpty()) << words.toStdString() << " opened " << opened.urls.value(0).toString().toStdString();
        EXPECT_EQ(currentPage(), 0) << words.toStdString();
    }

    for (const auto &[words, address] : {std::pair{QStringLiteral("Web link"), QStringLiteral("https://example.org/forms")},
                                         std::pair{QStringLiteral("Mail link"), QStringLiteral("mailto:someone@example.org")}}) {
        opened.urls.clear();
        click(wordsAt(words));
        ASSERT_TRUE(QTest::qWaitFor([this] { return !opened.urls.isEmpty(); })) << words.toStdString();
        EXPECT_EQ(opened.urls, QList<QUrl>{QUrl(address)});
    }
    opened.urls.clear();

    const QPoint link = wordsAt(QStringLiteral("Go to the second page"));
    // Alt drags and clicks select text; the hand tool doesn't follow links.
    click(link, Qt::AltModifier);
    state().setSelectedTool(AnnotationTool::hand);
    drainMainQueue();
    click(link);
    waitOutDoubleClick();
    EXPECT_EQ(currentPage(), 0);
    state().setSelectedTool(AnnotationTool::select);
    drainMainQueue();

    // A double-click on the link's words edits them and goes nowhere.
    QTest::mouseClick(viewport(), Qt::LeftButton, {}, link);
    QMouseEvent second(QEvent::MouseButtonDblClick, link, viewport()->mapToGlobal(link), Qt::LeftButton,
                       Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport(), &second);
    QTest::mouseRelease(viewport(), Qt::LeftButton, {}, link);
    drainMainQueue();
    waitOutDoubleClick();
    auto &editing = *dynamic_cast<ComponentEditingController *>(canvas().componentEditing());
    EXPECT_TRUE(editing.isEditing()) << "the words under the link are open for editing";
    EXPECT_EQ(currentPage(), 0);
    editing.endEditing(false);
    drainMainQueue();

    click(link);
    ASSERT_TRUE(QTest::qWaitFor([this] { return currentPage() == 1; })) << "the link leads to page 2";
    ASSERT_TRUE(QTest::qWaitFor([this] { return canvas().currentPage() && canvas().currentPage()->index() == 1; }));
    EXPECT_TRUE(opened.urls.isEmpty());
}

// Every kind of field filled with mouse and keys, Tab between them, the steps named in the Edit
// menu, and Save with the last field still typed in: the file holds the values and shows them,
// and the file's scripts (a keystroke filter refusing every key, a calculation, a button's
// action) never ran.
TEST_F(FormsAndLinksJourney, FieldsAreFilledWithMouseAndKeysAndSaved)
{
    // A text field takes the keys, not the view: its keystroke script would refuse them all.
    clickField(QStringLiteral("name"));
    ASSERT_TRUE(qobject_cast<QLineEdit *>(editor()));
    type(QStringLiteral("Ada Lovelace"));
    EXPECT_EQ(currentPage(), 0) << "letters are not view keys in a field";
    key(Qt::Key_Tab);
    ASSERT_TRUE(qobject_cast<QPlainTextEdit *>(editor())) << "Tab goes to the multi-line field";
    type(QStringLiteral("first line"));
    key(Qt::Key_Return);
    type(QStringLiteral("second line"));
    key(Qt::Key_Tab);
    ASSERT_TRUE(canvas().focusedFormField());
    EXPECT_EQ(canvas().focusedFormField()->name, QStringLiteral("code"));
    type(QStringLiteral("123456"));
    key(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(canvas().focusedFormField()->name, QStringLiteral("notes")) << "Shift+Tab goes back";
    key(Qt::Key_Escape);
    EXPECT_FALSE(canvas().hasFormFieldFocus()) << "Esc leaves the field";
    EXPECT_EQ(undoTitle(), QStringLiteral("Undo Fill In Form Field"));
    EXPECT_TRUE(state().activeTab()->isDirty());

    // Read-only text and a push button do nothing.
    clickField(QStringLiteral("fixed"));
    EXPECT_FALSE(canvas().hasFormFieldFocus());
    clickField(QStringLiteral("submit"));
    EXPECT_FALSE(canvas().hasFormFieldFocus());

    // A check box, and one radio button of two at a time.
    clickField(QStringLiteral("agree"));
    EXPECT_TRUE(widget(QStringLiteral("agree")).on);
    clickField(QStringLiteral("size"), 1);
    clickField(QStringLiteral("size"), 0);
    EXPECT_TRUE(widget(QStringLiteral("size"), 0).on);
    EXPECT_FALSE(widget(QStringLiteral("size"), 1).on) << "the other radio button turned off";
    key(Qt::Key_Space);
    EXPECT_TRUE(widget(QStringLiteral("size"), 0).on) << "Space on a radio button that is on keeps it on";

    // The combo box's list, and a list box's row.
    clickField(QStringLiteral("colour"));
    auto *combo = qobject_cast<QComboBox *>(editor());
    ASSERT_TRUE(combo);
    ASSERT_TRUE(QTest::qWaitFor([combo] { return combo->view()->isVisible(); })) << "the click opens the list";
    QAbstractItemView *choices = combo->view();
    QTest::mouseClick(choices->viewport(), Qt::LeftButton, {}, choices->visualRect(choices->model()->index(1, 0)).center());
    drainMainQueue();
    EXPECT_EQ(widget(QStringLiteral("colour")).value, QStringList{QStringLiteral("Green")});
    clickField(QStringLiteral("fruit"));
    auto *list = qobject_cast<QListWidget *>(editor());
    ASSERT_TRUE(list);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(2)).center());
    key(Qt::Key_Return);
    EXPECT_EQ(widget(QStringLiteral("fruit")).value, QStringList{QStringLiteral("Plum")});

    // Undo takes back the last field's change, redo brings it again.
    pressKeys(QKeySequence(QStringLiteral("Ctrl+Z")));
    EXPECT_TRUE(widget(QStringLiteral("fruit")).value.isEmpty());
    pressKeys(QKeySequence(QStringLiteral("Ctrl+Shift+Z")));
    EXPECT_EQ(widget(QStringLiteral("fruit")).value, QStringList{QStringLiteral("Plum")});

    // Save while the field still has the keys.
    clickField(QStringLiteral("name"));
    key(Qt::Key_End);
    type(QStringLiteral(" Byron"));
    ASSERT_TRUE(editor() && editor()->hasFocus());
    saveDocument();
    EXPECT_FALSE(state().activeTab()->isDirty());

    const QMultiMap<QString, QString> values = fieldValues(path);
    EXPECT_EQ(values.value(QStringLiteral("name")), QStringLiteral("u:Ada Lovelace Byron"));
    EXPECT_EQ(values.value(QStringLiteral("notes")), QStringLiteral("u:first line\nsecond line"));
    EXPECT_EQ(values.value(QStringLiteral("code")), QStringLiteral("u:1234")) << "at most four characters";
    EXPECT_EQ(values.value(QStringLiteral("fixed")), QStringLiteral("u:Fixed"));
    EXPECT_EQ(values.value(QStringLiteral("echo")), QStringLiteral("u:")) << "no calculation and no button script ran";
    EXPECT_EQ(values.value(QStringLiteral("agree")), QStringLiteral("/Yes"));
    EXPECT_EQ(values.value(QStringLiteral("colour")), QStringLiteral("u:Green"));
    EXPECT_EQ(values.value(QStringLiteral("fruit")), QStringLiteral("u:Plum"));
    const QList<QString> sizes = values.values(QStringLiteral("size"));
    ASSERT_EQ(sizes.size(), 2);
    EXPECT_EQ(sizes.front(), sizes.back()) << "both buttons of the field hold its one value";
    EXPECT_NE(sizes.front(), QStringLiteral("/Off"));

    // Every reader shows what was typed: the field's own appearance says it.
    const QString text = pdfTextPages(path).value(0);
    for (const QString words : {QStringLiteral("Ada Lovelace Byron"), QStringLiteral("first line"),
                                QStringLiteral("second line"), QStringLiteral("1234")})
        EXPECT_TRUE(text.contains(words)) << words.toStdString() << " in " << text.toStdString();
    // The combo box's own appearance draws its choice (poppler, asked by the file to make
    // appearances itself, draws none for this one).
    EXPECT_TRUE(everyByteDecoded(path).contains("(Green) Tj"));
    EXPECT_FALSE(text.contains(QStringLiteral("ran")));
    const OutsidePage shown = readOutside(path, 0);
    ASSERT_TRUE(shown.read);
    const Rect crop = firstPage()->bounds(PdfDisplayBox::Crop);
    EXPECT_EQ(wordsInside(shown, {shownRect(widget(QStringLiteral("name")).bounds, crop)}),
              QStringLiteral("Ada Lovelace Byron"));
    const QRect box = shownRect(widget(QStringLiteral("agree")).bounds, crop).toAlignedRect().adjusted(3, 3, -3, -3);
    int dark = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            dark += qGray(shown.picture.pixel(x, y)) < 128;
    EXPECT_GT(dark, 4) << "the check box shows its check";
}

#include "forms_and_links_journey_test.moc"
