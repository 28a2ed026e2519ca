/*
 * Keeps the signature list as an array of byte strings in the user defaults; adding one reads the
 * whole array, changes it in memory and writes it all back.
 */
#include "sheets/SavedSignatures.h"

#include "platform/defaults/UserDefaults.h"
#include "platform/images/ImageDecoding.h"

namespace qmd {

std::vector<SavedSignature> loadSavedSignatures()
{
    std::vector<SavedSignature> list;
    const std::optional<QList<QByteArray>> stored = UserDefaults::standard().dataArrayForKey(kSavedSignaturesKey);
    if (!stored)
        return list;
    // An id from one load matches nothing in the next, so entries cannot be tracked by id across
    // loads.
    for (const QByteArray &data : *stored)
        list.push_back({QUuid::createUuid(), data});
    return list;
}

void storeSavedSignatures(const std::vector<SavedSignature> &signatures)
{
    QList<QByteArray> values;
    // The length is not capped here; only adding trims the list.
    for (const SavedSignature &signature : signatures)
        values.append(signature.data);
    UserDefaults::standard().setDataArray(kSavedSignaturesKey, values);
}

void addSavedSignature(const QByteArray &png)
{
    std::vector<SavedSignature> list = loadSavedSignatures();
    list.insert(list.begin(), {QUuid::createUuid(), png});
    // With six stored, the insert makes seven and the cut drops the last, which is the oldest.
    if (list.size() > size_t(kMaxSavedSignatures))
        list.resize(size_t(kMaxSavedSignatures));
    storeSavedSignatures(list);
}

QImage savedSignatureImage(const SavedSignature &signature)
{
    // Kept pictures are small; the limits keep a damaged or planted entry from costing memory.
    return decodeImage(signature.data).image;
}

} // namespace qmd
