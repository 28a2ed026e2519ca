#pragma once
// The signatures kept for later: PNG files in the user defaults under
// "quillmarkdesk.savedSignatures", newest first, at most six. The bytes are stored alone; an
// entry's id is made afresh each time a list is read. Main thread only.

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QUuid>

#include <vector>

namespace qmd {

inline const QString kSavedSignaturesKey = QStringLiteral("quillmarkdesk.savedSignatures");
inline constexpr int kMaxSavedSignatures = 6;

struct SavedSignature {
    QUuid id;
    QByteArray data; // a PNG file, not checked when read
};

// The stored list; empty when nothing is stored or any element is not data.
std::vector<SavedSignature> loadSavedSignatures();
// Writes the entries' data in list order (an empty list stays stored as an empty list).
void storeSavedSignatures(const std::vector<SavedSignature> &signatures);
// Puts the PNG bytes first in the stored list, dropping the oldest beyond six.
void addSavedSignature(const QByteArray &png);
// The kept picture through the image layer's limits; null when it does not decode.
QImage savedSignatureImage(const SavedSignature &signature);

} // namespace qmd
