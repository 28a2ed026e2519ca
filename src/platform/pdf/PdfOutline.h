#pragma once
// An outline item: a label, an optional destination and children. The root item of a
// document has no label; its children are the top-level entries. Editing any item of a
// document's tree marks the outline to be written with the document. Main thread only.

#include "platform/pdf/PdfDestination.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace qmd {

class PdfDocument;

class PdfOutline : public std::enable_shared_from_this<PdfOutline> {
public:
    static std::shared_ptr<PdfOutline> create(const QString &label = {});

    QString label() const { return label_; }
    void setLabel(const QString &label);
    std::optional<PdfDestination> destination() const { return destination_; }
    void setDestination(const std::optional<PdfDestination> &destination);
    bool isOpen() const { return open_; }
    void setOpen(bool open);

    int numberOfChildren() const { return int(children_.size()); }
    std::shared_ptr<PdfOutline> child(int index) const;
    // Inserts at 0...numberOfChildren, taking the child out of its former parent first.
    bool insertChild(const std::shared_ptr<PdfOutline> &child, int index);
    void removeFromParent();
    std::shared_ptr<PdfOutline> parent() const { return parent_.lock(); }
    // Index within the parent, -1 for a root.
    int index() const;

    // Set by the document whose root this is; an item reaches it through its root.
    void setOwner(const std::weak_ptr<PdfDocument> &owner) { owner_ = owner; }
    std::shared_ptr<PdfDocument> owner() const;

    // This item and those under it that lead to `from` lead to `to`: the page dictionary they
    // name now stands for another page object. The file's outline is not changed by it.
    void followPage(const PdfPage *from, const std::shared_ptr<PdfPage> &to);

private:
    void noteEdited();

    QString label_;
    std::optional<PdfDestination> destination_;
    bool open_ = false;
    std::vector<std::shared_ptr<PdfOutline>> children_;
    std::weak_ptr<PdfOutline> parent_;
    std::weak_ptr<PdfDocument> owner_;
};

} // namespace qmd
