#pragma once
// A word of a page's block retyped in the in-place editor as a user does it.
#include "support/EditingWindow.h"

#include <QTest>
#include <QTextDocument>
#include <QTextEdit>

namespace qmd::test {

// The editor opened on `block` of page `pageIndex`, the first `word` in it selected (found with
// `flags`), `typed` over it and Return pressed; false when the editor didn't open on the block
// or the word isn't in it.
inline bool retypeInEditor(EditingWindow &w, int pageIndex, const EditableComponent &block, const QString &word,
                           const QString &typed, QTextDocument::FindFlags flags = {})
{
    w.editor().beginEditing(block, w.page(pageIndex));
    drainMainQueue();
    ComponentTextEditor *editor = w.editor().textEditor();
    if (!editor)
        return false;
    QTextEdit *field = editor->textView();
    const QTextCursor cursor = field->document()->find(word, 0, flags);
    if (cursor.isNull())
        return false;
    field->setTextCursor(cursor);
    QTest::keyClicks(field, typed);
    QTest::keyClick(field, Qt::Key_Return);
    drainMainQueue();
    return true;
}

} // namespace qmd::test
