/*
 * Edits a copy of the view's palette, so its other roles are kept, and ignores a null view.
 */
#include "theme/Compat.h"

#include <QAbstractScrollArea>
#include <QPalette>

namespace qmd {

void hiddenScrollBackground(QAbstractScrollArea *view)
{
    if (!view)
        return;
    QPalette palette = view->palette();
    palette.setBrush(QPalette::Base, Qt::transparent);
    view->setPalette(palette);
    view->setAutoFillBackground(false);
    view->viewport()->setAutoFillBackground(false);
}

} // namespace qmd
