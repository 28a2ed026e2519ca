#pragma once
// What outside readers make of a file we wrote: the structure checks of every saved copy,
// and every byte a search for content that must be gone has to see.

#include <QByteArray>
#include <QString>

namespace qmd::test {

// qpdf --check passes on the file (unlocked with `password`) and pdfinfo counts `pages`
// pages in it. Either tool missing or failing fails the calling test.
void expectOutsideReadersAccept(const QString &path, int pages, const QString &password = {});

// For a copy of damaged input whose broken stream data is carried over as it was: qpdf reads
// a sound structure without repairing it and counts `pages` pages, and so does pdfinfo.
void expectOutsideReadersReadStructure(const QString &path, int pages);

// The copy of `source` passes qpdf's check when the source does, and otherwise holds its
// damage (carried over as it was) in a sound structure; pdfinfo counts `pages` pages in it.
void expectOutsideReadersAcceptCopy(const QString &source, const QString &copy, int pages);

// Everything in the file a search for left-over content must see: qpdf's form of it with
// every stream decoded and every object kept, those nothing refers to included, followed by
// the file's own bytes with each compressed stream inflated where it stands (which finds
// what lies outside every object too). Empty, with a failure, when qpdf cannot read it.
QByteArray everyByteDecoded(const QString &path, const QString &password = {});

} // namespace qmd::test
