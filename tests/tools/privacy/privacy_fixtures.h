#pragma once
// A document with personal details on two pages, a sticky note, a highlight, and an author and
// title both in its information entries and in its XML metadata.

#include "platform/pdf/PdfAnnotation.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfPage.h"
#include "support/FixturePdfs.h"

#include <QLocale>

namespace qmd::test {

inline const QByteArray kFixtureMetadata = R"(<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?>
<x:xmpmeta xmlns:x="adobe:ns:meta/">
 <rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
  <rdf:Description rdf:about="" xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:pdf="http://ns.adobe.com/pdf/1.3/" xmlns:xmp="http://ns.adobe.com/xap/1.0/" pdf:Producer="Fixture Press" pdf:Keywords="lanterns, ledgers" xmp:CreatorTool="Ledger Writer">
   <dc:title><rdf:Alt><rdf:li xml:lang="x-default">Quarterly Lanterns</rdf:li></rdf:Alt></dc:title>
   <dc:creator><rdf:Seq><rdf:li>Margot Vellacourt</rdf:li></rdf:Seq></dc:creator>
   <dc:format>application/pdf</dc:format>
  </rdf:Description>
 </rdf:RDF>
</x:xmpmeta>
<?xpacket end="w"?>)";

// What must not be anywhere in the cleaned file.
inline const char *const kPersonalFixtureSecrets[] = {
    "jane.doe@example.com", "201-555-0123", "4111 1111 1111 1111", "123-45-6789",
    "Margot Vellacourt",    "Quarterly Lanterns", "Ledger Writer",
};

inline QByteArray personalDetailsPdf(QList<int> rotations = {0, 0})
{
    PageSpec first;
    first.rotation = rotations.value(0);
    first.lines = {QStringLiteral("Write to jane.doe@example.com today"), QStringLiteral("Phone 201-555-0123"),
                   QStringLiteral("Card 4111 1111 1111 1111")};
    PageSpec second;
    second.rotation = rotations.value(1);
    second.lines = {QStringLiteral("SSN 123-45-6789"), QStringLiteral("Copy to jane.doe@example.com")};
    const std::shared_ptr<PdfDocument> document = PdfDocument::fromData(textPdf({first, second})).document;
    if (!document)
        return {};
    PdfDocumentAttributes attributes;
    attributes.title = QStringLiteral("Quarterly Lanterns");
    attributes.author = QStringLiteral("Margot Vellacourt");
    attributes.creator = QStringLiteral("Ledger Writer");
    attributes.producer = QStringLiteral("Fixture Press");
    document->setDocumentAttributes(attributes);
    document->setMetadataXML(kFixtureMetadata);
    auto note = std::make_shared<PdfAnnotation>(PdfAnnotationKind::text, Rect(400, 600, 18, 18));
    note->setContents(QStringLiteral("Private remark"));
    document->page(0)->addAnnotation(note);
    auto highlight = std::make_shared<PdfAnnotation>(PdfAnnotationKind::highlight, Rect(70, 500, 100, 14));
    document->page(1)->addAnnotation(highlight);
    return document->dataRepresentation().value_or(QByteArray());
}

// Phone numbers without a country code are read as the locale's; the tests read them as US
// numbers whatever the machine's locale.
struct UsLocale {
    UsLocale() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    ~UsLocale() { QLocale::setDefault(previous); }
    QLocale previous;
};

} // namespace qmd::test
