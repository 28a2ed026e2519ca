#pragma once
// Many edits of single pages of one document, each made on bytes, at a cost that grows with
// the pages edited instead of with the whole document once per edit: the document is opened
// once; a page is copied out as a document of its own (its annotations left behind) and
// edited there; what the edits changed or added is taken back into the document's own
// objects (a changed shared object changes for every page that uses it, as an edit of the
// whole document would); the document is written once at the end. Main thread only.

#include <QByteArray>

#include <memory>
#include <optional>

namespace qmd {

class PdfPageEdits final {
public:
    // Nothing when the bytes don't open or need a password.
    static std::unique_ptr<PdfPageEdits> open(const QByteArray &pdf);
    ~PdfPageEdits();
    PdfPageEdits(const PdfPageEdits &) = delete;
    PdfPageEdits &operator=(const PdfPageEdits &) = delete;

    int pageCount() const;
    // Page `index` alone, as page 0 of a document of its own; nothing when it can't be copied.
    std::optional<QByteArray> copyOut(int index);
    // Takes back into page `index` what `edited` changed: `edited` is the last copyOut's
    // bytes changed only by edits of its page. False on failure; the document may then be
    // partly changed and is to be given up.
    bool takeBack(int index, const QByteArray &edited);
    // The whole document, collected and compressed without renumbering, as the page editors
    // write it.
    std::optional<QByteArray> write() const;

private:
    struct Data;
    explicit PdfPageEdits(std::unique_ptr<Data> data);
    std::unique_ptr<Data> d_;
};

} // namespace qmd
