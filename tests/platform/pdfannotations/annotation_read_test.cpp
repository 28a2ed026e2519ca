// Reading a file's annotations into annotation objects.

#include "AnnotationTestSupport.h"

#include "support/FixturePdfs.h"
#include "support/SharedFixtures.h"

#include <QFile>
#include <QTimeZone>

#include <cmath>

#include <gtest/gtest.h>

using namespace qmd;
using namespace qmd::test;

namespace {

// Quads, ink points and line ends are given relative to the lower left corner of the annotation's
// bounds. With bounds starting at (50,300), the relative point (10,20) is (60,320) on the page.
Point absolute(const std::shared_ptr<PdfAnnotation> &a, Point relative)
{
    return {a->bounds().minX() + relative.x, a->bounds().minY() + relative.y};
}

// Half a point of tolerance leaves room for rounding in the fixture. Both coordinates are checked
// even if the first is off, and the label tells which point failed.
void expectNear(Point p, double x, double y, const char *what)
{
    EXPECT_NEAR(p.x, x, 0.5) << what;
    EXPECT_NEAR(p.y, y, 0.5) << what;
}

QByteArray pageWithAnnotations(const QList<QByteArray> &annotationBodies)
{
    // Objects 1 to 3. The page is left empty at index 2 for now, since its /Annots can be written
    // only when the annotations have their numbers.
    QList<QByteArray> objects = {"<< /Type /Catalog /Pages 2 0 R >>",
                                 "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", QByteArray()};
    QByteArray refs;
    for (int i = 0; i < annotationBodies.size(); ++i) {
        objects.append(annotationBodies[i]);
        // The first three numbers are taken, so the annotation at index 0 becomes "4 0 R", the
        // next "5 0 R", and the list order is the order given.
        refs += QByteArray::number(4 + i) + " 0 R ";
    }
    objects[2] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [" + refs + "] >>";
    return assemblePdf(objects);
}

} // namespace

TEST(PdfAnnotationRead, MapsEveryAnnotationOfTheFixtureWithItsProperties)
{
    auto doc = openBytes(annotatedPdf());
    ASSERT_TRUE(doc);
    const auto list = doc->page(0)->annotations();
    ASSERT_EQ(list.size(), 7u);
    // In the order of the fixture's /Annots; the index into this table and into the page's list is
    // the same throughout the test.
    const PdfAnnotationKind kinds[] = {PdfAnnotationKind::highlight, PdfAnnotationKind::text,
                                       PdfAnnotationKind::freeText,  PdfAnnotationKind::ink,
                                       PdfAnnotationKind::square,    PdfAnnotationKind::line,
                                       PdfAnnotationKind::link};
    for (size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i]->kind(), kinds[i]) << i;
        // Compares pointers: the document has to hand out the same page object for repeated calls,
        // and it has to be the one the annotations refer to.
        EXPECT_EQ(list[i]->page(), doc->page(0)) << i;
    }

    const auto &highlight = list[0];
    EXPECT_EQ(highlight->type(), QStringLiteral("Highlight"));
    EXPECT_TRUE(near(highlight->color(), QColor::fromRgbF(1, 0.9f, 0), 3));
    const auto quads = highlight->quadrilateralPoints();
    // Four points make one quad, in the order upper left, upper right, lower left, lower right, so
    // 0 and 3 are opposite corners.
    ASSERT_EQ(quads.size(), 4u);
    expectNear(absolute(highlight, quads[0]), 70, 702, "quad upper left");
    expectNear(absolute(highlight, quads[3]), 240, 686, "quad lower right");

    const auto &note = list[1];
    EXPECT_EQ(note->contents(), QStringLiteral("Sticky note text"));
    EXPECT_EQ(note->iconName(), QStringLiteral("Note"));
    // The fixture's generator fits the icon inside the 20-point square it was given.
    EXPECT_NEAR(note->bounds().minX(), 400, 1.5);
    EXPECT_NEAR(note->bounds().minY(), 680, 1.5);

    const auto &freeText = list[2];
    EXPECT_EQ(freeText->contents(), QStringLiteral("Free text words"));
    EXPECT_EQ(freeText->fontName(), QStringLiteral("Helvetica"));
    EXPECT_DOUBLE_EQ(freeText->fontSize(), 12);
    EXPECT_NEAR(freeText->bounds().width(), 228, 0.5);

    const auto &ink = list[3];
    const auto paths = ink->inkPaths();
    ASSERT_EQ(paths.size(), 1u);
    ASSERT_EQ(paths[0].size(), 4u);
    expectNear(absolute(ink, paths[0][0]), 100, 400, "first ink point");
    expectNear(absolute(ink, paths[0][3]), 250, 450, "last ink point");

    const auto &square = list[4];
    EXPECT_NEAR(square->bounds().minX(), 350, 0.5);
    EXPECT_NEAR(square->bounds().maxY(), 500, 0.5);
    EXPECT_TRUE(near(square->color(), QColor::fromRgbF(0.9f, 0.1f, 0.1f), 3));

    const auto &line = list[5];
    // The ends of the line are relative to the bounds like other points, and are turned into page
    // space before they are compared with the fixture's coordinates.
    expectNear(absolute(line, line->startPoint()), 72, 300, "line start");
    expectNear(absolute(line, line->endPoint()), 300, 350, "line end");

    const auto &link = list[6];
    EXPECT_EQ(link->url(), QUrl(QStringLiteral("https://example.com/")));
    EXPECT_NEAR(link->bounds().minY(), 200, 0.5);
}

TEST(PdfAnnotationRead, WidgetsAndUnknownKindsAreListedAsTheyAre)
{
    QFile file(validFixture(QStringLiteral("annotations-rotated-90.pdf")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    auto doc = openBytes(file.readAll());
    ASSERT_TRUE(doc);
    const auto list = doc->page(0)->annotations();
    // Form fields and kinds without a class of their own count too. Leaving them out would shift
    // the indexes of the others.
    ASSERT_EQ(list.size(), 11u);
    EXPECT_EQ(list[0]->kind(), PdfAnnotationKind::link);
    EXPECT_EQ(list[1]->kind(), PdfAnnotationKind::widget);
    EXPECT_EQ(list[1]->fieldName(), QStringLiteral("Text Box 1"));
    // A kind we don't model is listed as unknown, while type() still gives the subtype from the
    // file, so callers can tell such annotations apart.
    EXPECT_EQ(list[2]->kind(), PdfAnnotationKind::unknown);
    EXPECT_EQ(list[2]->type(), QStringLiteral("FileAttachment"));
    EXPECT_EQ(list[4]->kind(), PdfAnnotationKind::freeText);
    EXPECT_EQ(list[8]->fieldName(), QStringLiteral("r1"));

    // Widgets are read only.
    const Rect before = list[1]->bounds();
    // The setters can be called on a widget, but must leave it as it was: the bounds stay equal
    // and the colour stays unset.
    list[1]->setBounds(before.offsetBy(10, 10));
    list[1]->setColor(Qt::red);
    EXPECT_EQ(list[1]->bounds(), before);
    EXPECT_FALSE(list[1]->color().isValid());
}

TEST(PdfAnnotationRead, NoteAndItsPopupKnowEachOther)
{
    QFile file(validFixture(QStringLiteral("appearances-1.pdf")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    auto doc = openBytes(file.readAll());
    ASSERT_TRUE(doc);
    const auto list = doc->page(0)->annotations();
    ASSERT_GE(list.size(), 2u);
    // The note and its pop-up are the last two entries of the page, which is why the size is
    // checked before counting back from the end.
    const auto &note = list[list.size() - 2];
    const auto &popup = list[list.size() - 1];
    ASSERT_EQ(note->kind(), PdfAnnotationKind::text);
    ASSERT_EQ(popup->kind(), PdfAnnotationKind::popup);
    // The pairing is checked from both sides, and by pointer, so each has to lead to the object
    // listed on the page.
    EXPECT_EQ(note->popup(), popup);
    EXPECT_EQ(popup->parent(), note);
    EXPECT_EQ(note->iconName(), QStringLiteral("Comment"));
    EXPECT_FALSE(note->userName().isEmpty());
    EXPECT_EQ(note->modificationDate(), QDateTime(QDate(2018, 12, 31), QTime(23, 54, 55), QTimeZone::utc()));
}

// The expected times are in UTC, so an offset is taken away from the written time: 03:04:05 at
// +02'00' is 01:04:05, and at -05'30 it is 08:34:05. Missing parts count as the first month or day
// and as midnight, the "D:" may be left out, and text or a month 13 gives an invalid date.
TEST(PdfAnnotationRead, ModificationDatesInTheirFileForms)
{
    struct Case {
        QByteArray text;
        QDateTime expected;
    };
    const Case cases[] = {
        {"D:20240102030405Z", QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), QTimeZone::utc())},
        {"D:20240102030405+02'00'", QDateTime(QDate(2024, 1, 2), QTime(1, 4, 5), QTimeZone::utc())},
        {"D:20240102030405-05'30", QDateTime(QDate(2024, 1, 2), QTime(8, 34, 5), QTimeZone::utc())},
        {"D:2024", QDateTime(QDate(2024, 1, 1), QTime(0, 0), QTimeZone::utc())},
        {"20240102", QDateTime(QDate(2024, 1, 2), QTime(0, 0), QTimeZone::utc())},
        {"yesterday", QDateTime()},
        {"D:20241340", QDateTime()},
    };
    QList<QByteArray> bodies;
    for (const Case &c : cases)
        bodies.append("<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] /M (" + c.text + ") >>");
    auto doc = openBytes(pageWithAnnotations(bodies));
    ASSERT_TRUE(doc);
    const auto list = doc->page(0)->annotations();
    // An unreadable date must not cost the annotation its place in the list, otherwise the indexes
    // would no longer match the cases.
    ASSERT_EQ(list.size(), std::size(cases));
    for (size_t i = 0; i < list.size(); ++i) {
        const QDateTime got = list[i]->modificationDate();
        // An invalid expected date means the text can't be read; the annotation then has to report
        // an invalid date and not some guessed time.
        if (!cases[i].expected.isValid())
            EXPECT_FALSE(got.isValid()) << cases[i].text.constData();
        else
            EXPECT_EQ(got.toUTC(), cases[i].expected) << cases[i].text.constData();
    }
}

TEST(PdfAnnotationRead, WhatAFileMakesUsAllocateIsBounded)
{
    // Far more than the limits checked below: 300,000 ink points against 200,000, and 20,000
    // quads, which are 80,000 points, against 16,384.
    QByteArray hugeInk = "[";
    for (int i = 0; i < 300000; ++i)
        hugeInk += QByteArray::number(i % 200) + " 5 ";
    hugeInk += "]";
    QByteArray quads = "[";
    for (int i = 0; i < 20000; ++i)
        quads += "0 10 10 10 0 0 10 0 ";
    quads += "]";
    // Used with both signs as the edges of a rectangle, so its width is far beyond what the bounds
    // may report.
    const QByteArray farAway = "100000000000000000000000000000";
    auto doc = openBytes(pageWithAnnotations({
        "<< /Type /Annot /Subtype /Ink /Rect [-" + farAway + " 0 " + farAway + " 5] /InkList [" + hugeInk + "] >>",
        "<< /Type /Annot /Subtype /Highlight /Rect [0 0 10 10] /QuadPoints " + quads + " >>",
        "<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] /C [1 0 0 1 0 0 1] /CA 7 "
        "/BS << /W 1 /S /D /D [1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20] >> >>",
    }));
    ASSERT_TRUE(doc);
    const auto list = doc->page(0)->annotations();
    // Oversized values are cut down or dropped one by one; the annotations that carry them are
    // still listed.
    ASSERT_EQ(list.size(), 3u);

    const Rect bounds = list[0]->bounds();
    EXPECT_TRUE(std::isfinite(bounds.width()));
    EXPECT_LE(bounds.width(), 2.1e7);
    size_t inkPoints = 0;
    for (const auto &path : list[0]->inkPaths())
        inkPoints += path.size();
    // More than zero as well as below the limit: a list that is too long is to be cut, not thrown
    // away.
    EXPECT_GT(inkPoints, 0u);
    EXPECT_LE(inkPoints, 200000u);

    EXPECT_GT(list[1]->quadrilateralPoints().size(), 0u);
    EXPECT_LE(list[1]->quadrilateralPoints().size(), 16384u);

    // Seven numbers are no colour in PDF, where the array has none, one, three or four, so the
    // annotation has no valid colour.
    EXPECT_FALSE(list[2]->color().isValid());
    // Has to hold before the border is looked into. Its twenty dash lengths are then cut to at
    // most sixteen.
    ASSERT_TRUE(list[2]->border());
    EXPECT_LE(list[2]->border()->dashPattern.size(), 16u);
    // A page may list at most 20,000 annotations; the rest stay in the file, unlisted.
    QByteArray listed;
    // The page names the same annotation 60,000 times, so a tiny file asks for a very long list.
    // Repeated references count towards the limit one by one.
    for (int i = 0; i < 60000; ++i)
        listed += "4 0 R ";
    auto crowded = openBytes(assemblePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [" + listed + "] >>",
                                          "<< /Type /Annot /Subtype /Square /Rect [10 10 20 20] >>"}));
    ASSERT_TRUE(crowded);
    EXPECT_EQ(crowded->page(0)->annotations().size(), 20000u);
}

// Opening may fail or succeed; what counts is that neither crashes, that a refusal gives a reason,
// and that bounds read from a damaged file are still usable numbers.
TEST(PdfAnnotationRead, HostileFilesListTheirAnnotationsWithoutHarm)
{
    const QStringList paths = hostileFixtures();
    // Without files the loop would run zero times and check nothing, so a missing fixture folder
    // fails the test.
    ASSERT_FALSE(paths.isEmpty()) << "no damaged or malicious files in " << sharedFixturesDir().toStdString();
    int opened = 0;
    int annotations = 0;
    for (const QString &path : paths) {
        SCOPED_TRACE(path.toStdString());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // Opened directly and not through openBytes(), which hands back only the document, because
        // the reason for a refusal is checked too.
        const PdfOpenResult result = PdfDocument::fromData(file.readAll());
        if (!result) {
            EXPECT_FALSE(result.failureReason.isEmpty()) << "a refusal says why";
            continue;
        }
        ++opened;
        // At most twenty pages per file, so that one claiming a huge page count can't hold up the
        // test.
        const int pages = std::min(result.document->pageCount(), 20);
        for (int i = 0; i < pages; ++i) {
            const auto page = result.document->page(i);
            // The page count of a damaged file may promise pages that can't be loaded; these are
            // passed over.
            if (!page)
                continue;
            for (const auto &a : page->annotations()) {
                ++annotations;
                const Rect bounds = a->bounds();
                EXPECT_TRUE(std::isfinite(bounds.minX()) && std::isfinite(bounds.minY()) && std::isfinite(bounds.width())
                            && std::isfinite(bounds.height()));
                // A rectangle may be written with its corners in any order, yet the size reported
                // must not be negative.
                EXPECT_GE(bounds.width(), 0);
                EXPECT_GE(bounds.height(), 0);
            }
        }
    }
    // The listing itself was reached: files opened and annotations were read from them.
    EXPECT_GT(opened, 0);
    EXPECT_GT(annotations, 0);
}
