// The summary alert of the active document.

#include "platform/pdf/PdfDocument.h"
#include "workspace/AppState.h"
#include "workspace/FileSizeText.h"
#include "workspace/ShowAlert.h"

#include <QFileInfo>

#include <array>
#include <cmath>

namespace qmd {

// Uses decimal units, taking the first whose rounded value stays below 1000. For 1,234,567 bytes,
// KB gives 1235, so the loop moves on and returns "1.2 MB".
QString fileSizeText(qint64 bytes)
{
    if (bytes == 0)
        return QStringLiteral("Zero KB");
    if (bytes == 1)
        return QStringLiteral("1 byte");
    if (bytes < 1000)
        return QStringLiteral("%1 bytes").arg(bytes);
    struct Unit {
        const char *name;
        int decimals;
    };
    // Ordered by size, because each pass multiplies the scale by 1000 along with the index.
    static constexpr std::array<Unit, 5> units{
        {{"KB", 0}, {"MB", 1}, {"GB", 2}, {"TB", 2}, {"PB", 2}}};
    double scale = 1000;
    for (size_t i = 0; i < units.size(); ++i, scale *= 1000) {
        // Shifts the wanted decimals in front of the point for rounding: with 2 decimals, 1.239
        // becomes 123.9, then 124, then 1.24.
        const double factor = std::pow(10.0, units[i].decimals);
        const double value = std::round(double(bytes) / scale * factor) / factor;
        // 999,999 bytes would round to "1000 KB": that is "1 MB".
        if (value < 1000 || i + 1 == units.size()) {
            QString number = QString::number(value, 'f', units[i].decimals);
            // Only digits after a point may go: "1.50" becomes "1.5" and "2.0" becomes "2", but
            // "120" KB must keep its zero.
            if (number.contains(QLatin1Char('.'))) {
                while (number.endsWith(QLatin1Char('0')))
                    number.chop(1);
                if (number.endsWith(QLatin1Char('.')))
                    number.chop(1);
            }
            return number + QLatin1Char(' ') + QLatin1String(units[i].name);
        }
    }
    return QStringLiteral("\u2014");
}

namespace {

// Gives a dash when there is no path, or when the path no longer leads to a regular file.
QString sizeText(const std::optional<QString> &fileURL)
{
    if (!fileURL)
        return QStringLiteral("\u2014");
    const QFileInfo info(*fileURL);
    if (!info.exists() || !info.isFile())
        return QStringLiteral("\u2014");
    return fileSizeText(info.size());
}

} // namespace

void AppState::showDocumentInfo()
{
    const auto tab = activeTab();
    if (!tab || !tab->pdfDocument())
        return;
    // The page count comes from the open document but the size from the file on disk, so with
    // unsaved edits the two can describe different states.
    const QStringList lines{
        QStringLiteral("Pages: %1").arg(tab->pdfDocument()->pageCount()),
        QStringLiteral("File size: ") + sizeText(tab->fileURL()),
        QStringLiteral("Status: ") + (tab->isDirty() ? QStringLiteral("Edited (unsaved)") : QStringLiteral("Saved")),
        QStringLiteral("Location: ") + tab->fileURL().value_or(QStringLiteral("Not yet saved")),
    };
    showAlert(tab->title(), lines.join(QLatin1Char('\n')), AlertStyle::informational);
}

} // namespace qmd
