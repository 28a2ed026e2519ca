// Where words break at a line's end: the US English patterns through libhyphen, around the
// punctuation, case, accents and apostrophes of words as they stand on a page.
#include "support/SystemFiles.h"

#include "engine/Hyphenation.h"

#include <gtest/gtest.h>

namespace qmd {
namespace {

// Checks where single words may be broken, first making sure that the patterns are installed,
// since the expected breaks depend on them. A word goes in as it stands on the page, and the
// places where it may break come back as character counts from its start, or as an empty list if
// it has to stay whole.
TEST(Hyphenation, ThePatternsAreOnTheMachine)
{
    EXPECT_TRUE(Hyphenation::available()) << test::missingSystemFiles({QStringLiteral("hyphen-en-us")}).toStdString();
}

TEST(Hyphenation, BreaksWordsWhereThePatternsAllow)
{
    struct Case {
        const char *why;
        QString word;
        QList<qsizetype> breaks;
    };
    // A break is the number of characters before it, with leading punctuation counted: "reservoir"
    // breaks after 5 as reser-voir, and "(reservoir," after 6. Counting is by the string's
    // characters and not by UTF-8 bytes, so Æ adds one. Digits, hyphens and slashes inside a word
    // leave it whole.
    const Case cases[] = {
        {"one break", QStringLiteral("reservoir"), {5}},
        {"several breaks", QStringLiteral("maintenance"), {4, 6}},
        {"two letters are enough before a break", QStringLiteral("embankments"), {2, 6}},
        {"capitals break as lower case does", QStringLiteral("UNDERSTANDING"), {2, 5, 10}},
        {"punctuation around the word is counted but not hyphenated", QStringLiteral("(reservoir,"), {6}},
        {"an apostrophe belongs to the word", QStringLiteral("Shakespeare\u2019s"), {5}},
        {"a letter of two UTF-8 bytes counts once", QStringLiteral("\u00C6STHETICALLY"), {2, 6, 7}},
        {"a break after an accented letter", QStringLiteral("r\u00E9sum\u00E9s"), {2}},
        {"five letters: the shortest word that breaks", QStringLiteral("table"), {2}},
        {"four letters never break", QStringLiteral("tank"), {}},
        {"a digit keeps the word whole", QStringLiteral("reservoir2"), {}},
        {"a word with its own hyphen", QStringLiteral("reservoir-like"), {}},
        {"a soft hyphen is a hyphen too", QStringLiteral("reser\u00ADvoir"), {}},
        {"not one word", QStringLiteral("reservoir/tank"), {}},
        {"no letters", QStringLiteral("\u2014"), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // The whole list is compared, so an extra break fails as much as a missing one.
        EXPECT_EQ(Hyphenation::breakPoints(c.word), c.breaks) << c.word.toStdString();
    }
}

} // namespace
} // namespace qmd
