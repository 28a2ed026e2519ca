#pragma once
// File sizes as file managers show them: decimal units, whole kilobytes, one decimal for
// megabytes and two beyond, trailing zeros dropped ("12 KB", "1.2 MB", "3.5 GB").

#include <QString>

namespace qmd {

QString fileSizeText(qint64 bytes);

} // namespace qmd
