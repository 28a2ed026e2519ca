#include "workspace/DocumentPasswords.h"

#include "platform/pdf/PdfDocument.h"

#include <QHash>

namespace qmd {

namespace {

QHash<const PdfDocument *, QString> &passwords()
{
    static QHash<const PdfDocument *, QString> instance;
    return instance;
}

} // namespace

void rememberUnlockPassword(const PdfDocument &document, const QString &password)
{
    const PdfDocument *key = &document;
    if (!passwords().contains(key)) {
        // A later document may be created at the same address; its entry must not be this one.
        QObject::connect(&document, &QObject::destroyed, [key] { passwords().remove(key); });
    }
    passwords().insert(key, password);
}

std::optional<QString> unlockPassword(const PdfDocument &document)
{
    const auto found = passwords().constFind(&document);
    if (found == passwords().constEnd())
        return std::nullopt;
    return *found;
}

} // namespace qmd
