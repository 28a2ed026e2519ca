#pragma once
// A document in which everything points at pages, and a check of a saved copy of it by
// outside tools: what an edit of one page must leave standing for the rest of the file.

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

namespace qmd::test {

// `pageCount` pages (at least 3), page k (from 1) 600 + k points wide and saying "Hello
// page k alpha". Every page draws one picture object (`pictureSide` pixels square, noise, so
// it keeps its size in any file) and has a bookmark "Page k" and a link to the next page
// (the last to the first), named "to n" by its /NM. Page 2 also links to the named
// destination "chapter3" (page 3). The form: a text field "Name" (Ann) and a checkbox
// "Agree" (on) on page 1, a text field "City" (Oslo) and a push button "Submit" on page 2.
// The document opens on page 1.
QByteArray linkedFormPdf(int pageCount = 4, int pictureSide = 200);
// The width of page k of that document.
int linkedPageWidth(int k);

// What qpdf reads from a saved file.
struct LinkedFileCheck {
    bool ran = false;            // qpdf was there and read the file
    QStringList problems;        // every warning and broken reference, in words
    QList<int> pageWidths;       // page widths in order, rounded
    QMap<QString, QString> fields; // full field name -> value as qpdf shows it
    qint64 size = 0;
    int sharedPictures = 0;          // copies of the picture all pages show
    qint64 otherPictureBytes = 0;    // stored size of every other picture
};
// Runs `qpdf --check` (any warning is a problem) and reads `qpdf --json`: every bookmark
// "Page k", every link "to k", the named destination and the opening action must lead to a
// page in the file that is 600 + k wide (page widths are the pages' identity here; where no
// page of that width is left, the reference may lead nowhere); every widget on a page must be
// a field /AcroForm reaches, with its name, and no widget or field may be listed twice.
// Pictures are counted: the shared one by its /Name, the others by their stored size.
LinkedFileCheck checkLinkedFile(const QString &path);

} // namespace qmd::test
