#pragma once
// Finding personal details in the text of a document's pages: e-mail addresses, phone
// numbers, payment-card numbers (checked by their checksum) and identity numbers. Used by the
// privacy clean-up to count and black them out. Everything runs on the open document; nothing
// is sent anywhere.

#include <QSet>
#include <QString>

#include <map>

namespace qmd {

class PdfDocument;

// In the order the clean-up dialog lists them.
enum class PrivacyCategory { email, phone, card, idNumber };
inline constexpr PrivacyCategory kPrivacyCategories[] = {PrivacyCategory::email, PrivacyCategory::phone,
                                                         PrivacyCategory::card, PrivacyCategory::idNumber};

// What was found of one kind: every distinct matched text, and the number of matches.
struct Found {
    QSet<QString> strings;
    int count = 0;
};

// Every category is present, found or not.
using PersonalDetails = std::map<PrivacyCategory, Found>;

PersonalDetails scanPersonalDetails(const PdfDocument &document);

// Adds what one page's text holds to `details` (which must hold every category); card and
// identity numbers already recorded keep their digits from being taken for phone numbers.
// `region` is the two-letter region phone numbers without a country code are read for.
void scanPageText(const QString &text, const QString &region, PersonalDetails &details);

// Digits (13 to 19 of them) whose Luhn sum is a multiple of 10.
bool passesCardChecksum(const QString &digits);

// The region of the user's locale, "ZZ" (none: international numbers only) when it has none.
QString phoneRegion();

} // namespace qmd
