// The privacy clean-up and the removal of document information in a window's workspace: what
// the scan finds (and the pattern edge cases: word boundaries, digit classes, checksums),
// the choice dialog and its counts, the report, the undo steps, and the promise that the
// saved file holds none of the removed details, neither in its text, nor in its decompressed
// bytes, nor in its information entries and XML metadata.

#include "tools/privacy/privacy_fixtures.h"
#include "tools/ToolTesting.h"

#include "tools/DocumentInfoRemoval.h"
#include "tools/PersonalDetails.h"
#include "tools/PrivacyCleanup.h"

#include <gtest/gtest.h>

using namespace qmd;
using namespace qmd::test;

namespace {

PersonalDetails scanned(const QString &text)
{
    PersonalDetails details;
    for (const PrivacyCategory category : kPrivacyCategories)
        details[category] = Found{};
    scanPageText(text, QStringLiteral("US"), details);
    return details;
}

} // namespace

TEST(PersonalDetails, PatternsFindWhatTheyShouldAndNothingElse)
{
    using C = PrivacyCategory;
    const struct {
        const char *text;
        C category;
        int count;
    } cases[] = {
        {"Mail a.b+c@example.co.uk now", C::email, 1},
        {"MAIL JANE@EXAMPLE.ORG", C::email, 1},                          // without regard to case
        {"jane.doe@exam\nple.com", C::email, 0},                          // broken over two lines
        {"Card 4111 1111 1111 1111", C::card, 1},                         // passes the checksum
        {"Card 4111-1111-1111-1111", C::card, 1},
        {"Card 4111 1111 1111 1112", C::card, 0},                         // fails it
        {"Card \u0664\u0661\u0661\u0661\u0661\u0661\u0661\u0661\u0661\u0661\u0661\u0661\u0661\u0661\u0661\u0661", C::card, 1}, // other scripts' digits
        {"Ref x4111111111111111", C::card, 0},                            // no word boundary before it
        {"SSN 123-45-6789", C::idNumber, 1},
        {"SSN 123-45-6789", C::phone, 0},                                 // an ID is not also a phone
        {"Ref x123-45-6789", C::idNumber, 0},                             // no word boundary
        {"Aadhaar 1234 5678 9012", C::idNumber, 1},
        {"Aadhaar 1234 5678 9012 3", C::idNumber, 0},                     // a digit follows
        {"PAN ABCDE1234F", C::idNumber, 1},
        {"PAN abcde1234f", C::idNumber, 0},                               // capitals only
        {"Call 201-555-0123 or (201) 555-0123", C::phone, 2},
        {"Card 4111 1111 1111 1111", C::phone, 0},                        // a card is not also a phone
        {"Room 12", C::phone, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(scanned(QString::fromUtf8(c.text)).at(c.category).count, c.count);
    }
}

TEST(PersonalDetails, RepeatsCountEveryTimeAndChecksumsNeedThirteenToNineteenDigits)
{
    const PersonalDetails details = scanned(QStringLiteral("a@example.com a@example.com\na@example.com"));
    EXPECT_EQ(details.at(PrivacyCategory::email).count, 3);
    EXPECT_EQ(details.at(PrivacyCategory::email).strings, QSet<QString>({QStringLiteral("a@example.com")}));
    const struct {
        const char *digits;
        bool valid;
    } cases[] = {{"4111111111111111", true},   {"4111111111111112", false}, {"4222222222222", true},
                 {"79927398713", false} /* valid Luhn, too short */, {"", false}, {"12345678901234567890", false}};
    for (const auto &c : cases)
        EXPECT_EQ(passesCardChecksum(QString::fromLatin1(c.digits)), c.valid) << c.digits;
}

TEST(PrivacyCleanup, CleansTheFixtureSoNoDetailIsLeftInTheSavedFile)
{
    UsLocale us;
    CanvasWorkspace w(personalDetailsPdf());
    ASSERT_TRUE(w.document);
    w.ui.alertAnswers = {pressButton(0)};
    privacyCleanup(*w.state);
    ASSERT_EQ(w.ui.alerts.size(), 2u);
    QStringList titles;
    for (const AlertAccessory &accessory : w.ui.alerts[0].accessories)
        titles << accessory.text;
    EXPECT_EQ(titles, QStringList({
                          QStringLiteral("Hidden details"),
                          QStringLiteral("Document info (title, author, subject, keywords, creator)"),
                          QStringLiteral("Sticky notes and comments \u2014 1 found"),
                          QStringLiteral("Highlights, underlines and strikethroughs \u2014 1 found"),
                          QStringLiteral("Personal details in the text (blacked out)"),
                          QStringLiteral("Email addresses \u2014 2 found"),
                          QStringLiteral("Phone numbers \u2014 1 found"),
                          QStringLiteral("Payment card numbers \u2014 1 found"),
                          QStringLiteral("ID numbers (SSN, Aadhaar, PAN) \u2014 1 found"),
                      }));
    EXPECT_FALSE(w.ui.alerts[0].accessories[3].checked) << "markup stays unless ticked";
    EXPECT_EQ(w.ui.alerts[1].messageText, QStringLiteral("Privacy Cleanup Done"));
    EXPECT_EQ(w.ui.alerts[1].informativeText,
              QStringLiteral("\u2022 document info cleared\n\u2022 1 note/markup item removed\n\u2022 5 personal details "
                             "blacked out\n\nPlease look through the pages before sharing: automatic detection can "
                             "miss details written in unusual ways."));
    EXPECT_TRUE(w.tab->isDirty());
    EXPECT_EQ(w.document->documentAttributes().author, QString());

    const QString path = w.save(QStringLiteral("cleaned.pdf"));
    const QString text = pdfTextPages(path).join(QLatin1Char('\n'));
    const QByteArray bytes = decompressedPdf(w.files, path);
    const QByteArray json = qpdfJson(path);
    ASSERT_FALSE(bytes.isEmpty());
    for (const char *secret : kPersonalFixtureSecrets) {
        EXPECT_FALSE(text.contains(QString::fromUtf8(secret))) << secret << " in the text";
        EXPECT_FALSE(bytes.contains(secret)) << secret << " in the decompressed bytes";
        EXPECT_FALSE(json.contains(secret)) << secret << " in qpdf's reading";
    }
    EXPECT_TRUE(bytes.contains("Fixture Press")) << "the producer is not a detail the clean-up removes";
    EXPECT_FALSE(bytes.contains("Private remark"));

    // Three steps, undone newest first: the redaction, the notes, the document information.
    for (const char *step : {"Redact", "Remove Notes and Markup", "Remove Document Info"}) {
        EXPECT_EQ(w.tab->history().undoActionName(), QString::fromUtf8(step));
        ASSERT_TRUE(w.tab->history().undo());
    }
    EXPECT_EQ(w.document->documentAttributes().author, QStringLiteral("Margot Vellacourt"));
    EXPECT_EQ(w.document->metadataXML(), kFixtureMetadata);
    EXPECT_TRUE(w.document->page(0)->string().contains(QStringLiteral("jane.doe@example.com")));
    EXPECT_EQ(countAnnotations(*w.document, kNoteAnnotationTypes), 1);
}

TEST(PrivacyCleanup, ARefusedRedactionIsReportedAsNothingBlackedOut)
{
    UsLocale us;
    CanvasWorkspace w(personalDetailsPdf({0, 90}));
    ASSERT_TRUE(w.document);
    w.ui.alertAnswers = {pressButton(0)};
    privacyCleanup(*w.state);
    ASSERT_EQ(w.ui.alerts.size(), 3u);
    EXPECT_EQ(w.ui.alerts[1].messageText, QStringLiteral("Page Is Rotated"));
    EXPECT_EQ(w.ui.alerts[2].messageText, QStringLiteral("Privacy Cleanup Done"));
    EXPECT_EQ(w.ui.alerts[2].informativeText,
              QStringLiteral("\u2022 document info cleared\n\u2022 1 note/markup item removed\n\u2022 no personal "
                             "details blacked out: Page 2 is rotated, which redaction doesn't support yet. Nothing "
                             "was changed."));
    EXPECT_TRUE(w.document->page(0)->string().contains(QStringLiteral("jane.doe@example.com")));
    EXPECT_EQ(w.tab->history().undoActionName(), QStringLiteral("Remove Notes and Markup"));
}

// A clean-up that stops before anything is blacked out: Cancel in the choice dialog, or only
// the personal details ticked and the redaction refused on a turned page. The document and
// its written file keep every detail, no step is recorded, the user's own selection is back
// on the canvas, and the document is not marked edited: nothing in it changed.
TEST(PrivacyCleanup, AStoppedCleanUpChangesNothing)
{
    AlertResponse detailsOnly = pressButton(0);
    for (int i = 0; i < 9; ++i) {
        AlertAccessory accessory;
        accessory.kind = AlertAccessory::Kind::checkBox;
        accessory.checked = i >= 5;
        detailsOnly.accessories.push_back(accessory);
    }
    const struct {
        const char *name;
        QList<int> rotations;
        AlertResponse answer;
        QStringList alerts;
        bool edited;
    } cases[] = {
        {"cancelled", {0, 0}, pressButton(1), {QStringLiteral("Privacy Cleanup")}, false},
        {"redaction refused",
         {0, 90},
         detailsOnly,
         {QStringLiteral("Privacy Cleanup"), QStringLiteral("Page Is Rotated"), QStringLiteral("Privacy Cleanup Done")},
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        UsLocale us;
        CanvasWorkspace w(personalDetailsPdf(c.rotations));
        ASSERT_TRUE(w.document);
        const QByteArray before = w.bytes();
        w.select(QStringLiteral("today"));
        const QString ownSelection = w.view.currentSelection().string();
        ASSERT_EQ(ownSelection, QStringLiteral("today"));
        w.ui.alertAnswers = {c.answer};
        privacyCleanup(*w.state);

        QStringList titles;
        for (const AlertRequest &alert : w.ui.alerts)
            titles << alert.messageText;
        EXPECT_EQ(titles, c.alerts);
        if (titles.size() == 3)
            EXPECT_EQ(w.ui.alerts[2].informativeText,
                      QStringLiteral("\u2022 no personal details blacked out: Page 2 is rotated, which redaction "
                                     "doesn't support yet. Nothing was changed."));
        EXPECT_EQ(w.tab->isDirty(), c.edited);
        EXPECT_FALSE(w.tab->history().canUndo());
        EXPECT_EQ(w.view.currentSelection().string(), ownSelection);
        EXPECT_EQ(w.bytes(), before) << "the document is as it was";
        EXPECT_EQ(w.document->documentAttributes().author, QStringLiteral("Margot Vellacourt"));
        EXPECT_EQ(countAnnotations(*w.document, kNoteAnnotationTypes), 1);

        const QString path = w.save(QStringLiteral("stopped.pdf"));
        ASSERT_FALSE(path.isEmpty());
        const QString text = pdfTextPages(path).join(QLatin1Char('\n'));
        for (const char *secret : {"jane.doe@example.com", "201-555-0123", "123-45-6789"})
            EXPECT_TRUE(text.contains(QString::fromUtf8(secret))) << secret << " is still in the file";
        EXPECT_TRUE(qpdfJson(path).contains("Margot Vellacourt"));
    }
}

// "Clean Up" that removes nothing reports "Nothing to Clean" and leaves the document as it was
// and not edited, so closing it asks nothing: every box unticked, or the boxes as they come
// on a document that holds no information, notes or details. The saved file still reads the
// same to qpdf and pdftotext.
TEST(PrivacyCleanup, ACleanUpThatRemovesNothingLeavesTheDocumentUnedited)
{
    AlertResponse none = pressButton(0);
    for (AlertAccessory accessory : std::vector<AlertAccessory>(9)) {
        accessory.kind = AlertAccessory::Kind::checkBox;
        accessory.checked = false;
        none.accessories.push_back(accessory);
    }
    // The boxes as the dialog offers them: document info and notes on, markup off, and
    // "none found" boxes off.
    AlertResponse asOffered = pressButton(0);
    for (bool on : {false, true, true, false, false, false, false, false, false}) {
        AlertAccessory accessory;
        accessory.kind = AlertAccessory::Kind::checkBox;
        accessory.checked = on;
        asOffered.accessories.push_back(accessory);
    }
    const struct {
        const char *name;
        QByteArray pdf;
        AlertResponse answer;
    } cases[] = {
        {"every box unticked", personalDetailsPdf(), none},
        {"nothing to find", textPdf({PageSpec{}}), asOffered},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        UsLocale us;
        CanvasWorkspace w(c.pdf);
        ASSERT_TRUE(w.document);
        const QByteArray before = w.bytes();
        w.ui.alertAnswers = {c.answer};
        privacyCleanup(*w.state);
        ASSERT_EQ(w.ui.alerts.size(), 2u);
        EXPECT_EQ(w.ui.alerts[1].messageText, QStringLiteral("Nothing to Clean"));
        EXPECT_EQ(w.ui.alerts[1].informativeText,
                  QStringLiteral("Nothing was selected, or nothing was found to remove."));
        EXPECT_FALSE(w.tab->isDirty());
        EXPECT_FALSE(w.tab->history().canUndo());
        EXPECT_EQ(w.bytes(), before);
        const QString path = w.save(QStringLiteral("nothing-cleaned.pdf"));
        ASSERT_FALSE(path.isEmpty());
        EXPECT_EQ(pdfTextPages(path), pdfTextPages(w.files.write(QStringLiteral("original.pdf"), before)));
        EXPECT_FALSE(qpdfJson(path).isEmpty());
    }

    // Information there to clear is a change, on its own.
    UsLocale us;
    CanvasWorkspace info(personalDetailsPdf());
    AlertResponse infoOnly = none;
    infoOnly.accessories[1].checked = true;
    info.ui.alertAnswers = {infoOnly};
    privacyCleanup(*info.state);
    EXPECT_TRUE(info.tab->isDirty());
    EXPECT_EQ(info.tab->history().undoActionName(), QStringLiteral("Remove Document Info"));

    // A document without details: the counted boxes read "none found" and cannot be ticked.
    CanvasWorkspace plain(textPdf({PageSpec{}}));
    plain.ui.alertAnswers = {pressButton(1)};
    privacyCleanup(*plain.state);
    ASSERT_EQ(plain.ui.alerts.size(), 1u);
    const AlertAccessory &email = plain.ui.alerts[0].accessories[5];
    EXPECT_EQ(email.text, QStringLiteral("Email addresses \u2014 none found"));
    EXPECT_FALSE(email.checked);
    EXPECT_FALSE(email.enabled);
    EXPECT_FALSE(plain.tab->isDirty()) << "Cancel changes nothing";
}

TEST(DocumentInfoRemoval, ClearsTheEntriesAndTheMetadataAndUndoRestoresThem)
{
    CanvasWorkspace w(personalDetailsPdf());
    ASSERT_TRUE(w.document);
    const PdfDocumentAttributes before = w.document->documentAttributes();

    w.ui.alertAnswers = {pressButton(1)};
    removeDocumentInfo(*w.state);
    EXPECT_EQ(w.document->documentAttributes(), before);
    EXPECT_FALSE(w.tab->isDirty());

    w.ui.alertAnswers = {pressButton(0)};
    removeDocumentInfo(*w.state);
    ASSERT_EQ(w.ui.alerts.back().messageText, QStringLiteral("Remove document info?"));
    const PdfDocumentAttributes after = w.document->documentAttributes();
    EXPECT_EQ(after.title, QString()) << "present, and empty";
    EXPECT_EQ(after.author, QString());
    EXPECT_EQ(after.creator, QString());
    EXPECT_EQ(after.producer, before.producer);
    EXPECT_TRUE(w.tab->isDirty());

    const QString path = w.save(QStringLiteral("no-info.pdf"));
    const QByteArray bytes = decompressedPdf(w.files, path);
    const QByteArray json = qpdfJson(path);
    for (const char *gone : {"Margot Vellacourt", "Quarterly Lanterns", "Ledger Writer", "lanterns, ledgers"}) {
        EXPECT_FALSE(bytes.contains(gone)) << gone;
        EXPECT_FALSE(json.contains(gone)) << gone;
    }
    EXPECT_TRUE(bytes.contains("Fixture Press"));
    EXPECT_TRUE(bytes.contains("<dc:format>application/pdf</dc:format>")) << "other metadata stays";

    ASSERT_TRUE(w.tab->history().undo());
    EXPECT_EQ(w.document->documentAttributes(), before);
    EXPECT_EQ(w.document->metadataXML(), kFixtureMetadata);
}

TEST(DocumentInfoRemoval, MetadataLosesTheFactsInBothWrittenForms)
{
    const std::optional<QByteArray> cleaned = metadataWithoutDocumentInfo(kFixtureMetadata);
    ASSERT_TRUE(cleaned);
    for (const char *gone : {"Margot", "Quarterly", "Ledger Writer", "lanterns", "dc:title", "dc:creator"})
        EXPECT_FALSE(cleaned->contains(gone)) << gone;
    for (const char *kept : {"pdf:Producer=\"Fixture Press\"", "<dc:format>application/pdf</dc:format>",
                             "<?xpacket end=\"w\"?>", "xmlns:dc=\"http://purl.org/dc/elements/1.1/\""})
        EXPECT_TRUE(cleaned->contains(kept)) << kept;
    EXPECT_FALSE(metadataWithoutDocumentInfo("<x:xmpmeta><unclosed>")) << "unreadable metadata is not kept as it is";
}
