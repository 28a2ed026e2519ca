/*
 * Searches the text of a document's pages for email addresses, card numbers, identity numbers and
 * phone numbers and collects them by category. scanPersonalDetails determines the phone region
 * once, then runs scanPageText on each page that has text, adding to one shared result. Within a
 * page, cards and identity numbers are recorded before phones, because a phone match that overlaps
 * one of them is dropped. Pages are searched separately, so a detail split across two pages is not
 * found as a whole.
 */
#include "tools/PersonalDetails.h"

#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfPage.h"

#include <QLocale>
#include <QRegularExpression>

#include <phonenumbers/phonenumbermatch.h>
#include <phonenumbers/phonenumbermatcher.h>
#include <phonenumbers/phonenumberutil.h>

#include <algorithm>

namespace qmd {

namespace {

// Digits and word boundaries are Unicode-aware, so numbers written in other scripts'
// digits are found as well.
QRegularExpression pattern(const char *source, bool caseInsensitive = false)
{
    QRegularExpression::PatternOptions options = QRegularExpression::UseUnicodePropertiesOption;
    if (caseInsensitive)
        options |= QRegularExpression::CaseInsensitiveOption;
    return QRegularExpression(QString::fromLatin1(source), options);
}

QStringList matches(const QRegularExpression &expression, const QString &text)
{
    QStringList found;
    // An invalid pattern finds nothing and raises no error, so a mistake made while editing a
    // pattern shows only as missing matches.
    if (!expression.isValid())
        return found;
    for (auto it = expression.globalMatch(text); it.hasNext();)
        found << it.next().captured();
    return found;
}

QString digitsOf(const QString &text)
{
    QString digits;
    for (const QChar c : text) {
        if (c.isDigit())
            digits += c;
    }
    return digits;
}

// A match that runs over a line break is not one detail.
void record(Found &found, const QString &text)
{
    // The patterns in scanPageText cannot match a line break themselves, so this test can matter
    // only for phone matches.
    if (text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')))
        return;
    // The set keeps each distinct text once while the count takes every occurrence: one address
    // found three times gives one string and adds 3.
    found.strings.insert(text);
    ++found.count;
}

QStringList phoneNumbers(const QString &text, const QString &region)
{
    using i18n::phonenumbers::PhoneNumberMatch;
    using i18n::phonenumbers::PhoneNumberMatcher;
    using i18n::phonenumbers::PhoneNumberUtil;
    QStringList found;
    PhoneNumberMatcher matcher(*PhoneNumberUtil::GetInstance(), text.toStdString(), region.toStdString(),
                               PhoneNumberMatcher::VALID, std::numeric_limits<int>::max());
    PhoneNumberMatch match;
    // raw_string() is the number as written in the text, with its spaces and punctuation, which
    // the overlap test in scanPageText relies on.
    while (matcher.HasNext() && matcher.Next(&match))
        found << QString::fromStdString(match.raw_string());
    return found;
}

} // namespace

// Luhn check, working from the last digit and doubling every second one; a doubled value above 9
// loses 9, so 7 becomes 14 and then 5. For 4111111111111111 the undoubled digits add up to 8 and
// the doubled ones to 14 + 8, giving 30, which passes. Any character that is not a digit fails, so
// separators must be removed first.
bool passesCardChecksum(const QString &digits)
{
    if (digits.size() < 13 || digits.size() > 19)
        return false;
    int sum = 0;
    bool doubled = false;
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        int value = digits[i].digitValue();
        if (value < 0)
            return false;
        if (doubled) {
            value *= 2;
            if (value > 9)
                value -= 9;
        }
        sum += value;
        doubled = !doubled;
    }
    return sum % 10 == 0;
}

QString phoneRegion()
{
    const QLocale locale;
    // "ZZ" is the phone library's code for an unknown region; with it, only numbers written with
    // their country code are found.
    if (locale.territory() == QLocale::AnyTerritory)
        return QStringLiteral("ZZ");
    const QString code = QLocale::territoryToCode(locale.territory());
    // The library expects two-letter regions, so a code of another length, such as "001" for the
    // world, also becomes "ZZ".
    return code.size() == 2 ? code : QStringLiteral("ZZ");
}

void scanPageText(const QString &text, const QString &region, PersonalDetails &details)
{
    static const QRegularExpression email = pattern("[A-Z0-9._%+-]+@[A-Z0-9.-]+\\.[A-Z]{2,}", true);
    // Takes 13 to 19 digits with at most one space or hyphen between neighbours, the same range of
    // lengths passesCardChecksum accepts.
    static const QRegularExpression card = pattern("\\b(?:\\d[ -]?){12,18}\\d\\b");
    // The first pattern must not pick 12 digits out of a longer run. In "1234 5678 9012 3456" the
    // lookahead refuses a match from 1234 and the lookbehind one from 5678. The second pattern
    // matches capital letters only, as case is not ignored here.
    static const QRegularExpression identity[] = {
        pattern("(?<!\\d)(?<!\\d )\\d{4} \\d{4} \\d{4}(?! ?\\d)"),
        pattern("\\b[A-Z]{5}\\d{4}[A-Z]\\b"),
        pattern("\\b\\d{3}-\\d{2}-\\d{4}\\b"),
    };
    for (const QString &match : matches(email, text))
        record(details[PrivacyCategory::email], match);
    for (const QString &match : matches(card, text)) {
        if (passesCardChecksum(digitsOf(match)))
            record(details[PrivacyCategory::card], match);
    }
    QStringList identityMatches;
    for (const QRegularExpression &expression : identity)
        identityMatches << matches(expression, text);
    for (const QString &match : identityMatches)
        record(details[PrivacyCategory::idNumber], match);

    // Tests both directions, since a phone match can be part of a longer card number or enclose a
    // shorter identity number. The strings compared include those collected from earlier pages.
    const auto overlapsRecorded = [&](const QString &phone) {
        for (const PrivacyCategory category : {PrivacyCategory::card, PrivacyCategory::idNumber}) {
            const QSet<QString> &strings = details[category].strings;
            if (std::any_of(strings.begin(), strings.end(),
                            [&](const QString &s) { return s.contains(phone) || phone.contains(s); }))
                return true;
        }
        return false;
    };
    for (const QString &match : phoneNumbers(text, region)) {
        const qsizetype digits = digitsOf(match).size();
        if (digits < 7 || digits > 15 || overlapsRecorded(match))
            continue;
        record(details[PrivacyCategory::phone], match);
    }
}

PersonalDetails scanPersonalDetails(const PdfDocument &document)
{
    PersonalDetails details;
    // Gives every category an entry, so one without matches is present with nothing found instead
    // of missing.
    for (const PrivacyCategory category : kPrivacyCategories)
        details[category] = Found{};
    const QString region = phoneRegion();
    for (int index = 0; index < document.pageCount(); ++index) {
        const std::shared_ptr<PdfPage> page = document.page(index);
        const QString text = page ? page->string() : QString();
        if (!text.isEmpty())
            scanPageText(text, region, details);
    }
    return details;
}

} // namespace qmd
