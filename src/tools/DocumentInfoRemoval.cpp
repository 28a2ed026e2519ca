/*
 * Clears the descriptive facts in both places a PDF keeps them, the information entries and the
 * XML metadata. One test, isDocumentInfoProperty, decides what counts as such a fact in the XML
 * for both the check and the clearing, so the two agree. The clearing takes a snapshot of both
 * places, derives the cleared state from it, and uses the same restore step to apply, undo and
 * redo.
 */
#include "tools/DocumentInfoRemoval.h"

#include "platform/pdf/PdfDocument.h"
#include "platform/ui/Alert.h"
#include "workspace/AppState.h"
#include "workspace/PDFTabDocument.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace qmd {

namespace {

// The metadata properties that repeat the five information entries.
bool isDocumentInfoProperty(QStringView namespaceUri, QStringView name)
{
    // Matched by namespace URI, not prefix, so a packet that binds its own prefixes is still
    // recognised. In this vocabulary the creator is the author, the description is the PDF subject
    // and the subject holds the keywords.
    if (namespaceUri == u"http://purl.org/dc/elements/1.1/")
        return name == u"title" || name == u"creator" || name == u"description" || name == u"subject";
    if (namespaceUri == u"http://ns.adobe.com/pdf/1.3/")
        return name == u"Keywords";
    if (namespaceUri == u"http://ns.adobe.com/xap/1.0/")
        return name == u"CreatorTool";
    return false;
}

// Both places taken together, so undo can't bring back one without the other. An absent `metadata`
// means the document has no stream.
struct InfoState {
    PdfDocumentAttributes attributes;
    std::optional<QByteArray> metadata;
};

void restore(PdfDocument &document, const InfoState &state)
{
    document.setDocumentAttributes(state.attributes);
    document.setMetadataXML(state.metadata);
}

} // namespace

std::optional<QByteArray> metadataWithoutDocumentInfo(const QByteArray &xml)
{
    QXmlStreamReader reader(xml);
    QByteArray result;
    QXmlStreamWriter writer(&result);
    // The depth inside a dropped element, 0 outside one. A title holding a list with one item
    // counts 1, 2, 3 on the way in and 2, 1, 0 on the way out; its text and its own end element
    // are dropped along the way.
    int skipping = 0;
    while (!reader.atEnd()) {
        reader.readNext();
        if (skipping > 0) {
            if (reader.isStartElement())
                ++skipping;
            else if (reader.isEndElement())
                --skipping;
            continue;
        }
        if (reader.isStartElement()) {
            if (isDocumentInfoProperty(reader.namespaceUri(), reader.name())) {
                skipping = 1;
                continue;
            }
            // Written by qualified name so the packet keeps its own prefixes.
            writer.writeStartElement(reader.qualifiedName().toString());
            // The writer was given a plain qualified name and knows nothing of its namespace, so
            // the declarations are copied as ordinary attributes. Without them the prefixes in the
            // result would be undeclared.
            for (const QXmlStreamNamespaceDeclaration &declaration : reader.namespaceDeclarations()) {
                const QString prefix = declaration.prefix().toString();
                writer.writeAttribute(prefix.isEmpty() ? QStringLiteral("xmlns") : QStringLiteral("xmlns:") + prefix,
                                      declaration.namespaceUri().toString());
            }
            // Facts written as attributes are dropped one by one; the element that carried them
            // stays, even if it is left with none.
            for (const QXmlStreamAttribute &attribute : reader.attributes()) {
                if (!isDocumentInfoProperty(attribute.namespaceUri(), attribute.name()))
                    writer.writeAttribute(attribute.qualifiedName().toString(), attribute.value().toString());
            }
        } else if (reader.tokenType() != QXmlStreamReader::StartDocument &&
                   reader.tokenType() != QXmlStreamReader::EndDocument) {
            // Copies text, comments, processing instructions and end elements. An end element
            // closes whatever the writer opened last, so a dropped element must lose its start and
            // its end alike. The result carries no XML declaration.
            writer.writeCurrentToken(reader);
        }
    }
    // A read error also ends the loop, so `result` may hold half a packet here; it is thrown away.
    if (reader.hasError())
        return std::nullopt;
    return result;
}

bool holdsDocumentInfo(const PdfDocument &document)
{
    // An absent entry and an empty one count the same, so a document that has been cleared no
    // longer reports its entries.
    const PdfDocumentAttributes attributes = document.documentAttributes();
    for (std::optional<QString> PdfDocumentAttributes::*field :
         {&PdfDocumentAttributes::title, &PdfDocumentAttributes::author, &PdfDocumentAttributes::subject,
          &PdfDocumentAttributes::keywords, &PdfDocumentAttributes::creator})
        if (!(attributes.*field).value_or(QString()).isEmpty())
            return true;
    const std::optional<QByteArray> metadata = document.metadataXML();
    if (!metadata)
        return false;
    QXmlStreamReader reader(*metadata);
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement())
            continue;
        if (isDocumentInfoProperty(reader.namespaceUri(), reader.name()))
            return true;
        for (const QXmlStreamAttribute &attribute : reader.attributes())
            if (isDocumentInfoProperty(attribute.namespaceUri(), attribute.name()))
                return true;
    }
    // A stream that cannot be read is dropped by the clearing, which is a change.
    return reader.hasError();
}

void clearDocumentInfo(PDFTabDocument &tab)
{
    const std::shared_ptr<PdfDocument> document = tab.pdfDocument();
    if (!document)
        return;
    // Taken before anything is written, since undo depends on it.
    const InfoState before{document->documentAttributes(), document->metadataXML()};
    InfoState after = before;
    for (std::optional<QString> PdfDocumentAttributes::*field :
         {&PdfDocumentAttributes::title, &PdfDocumentAttributes::author, &PdfDocumentAttributes::subject,
          &PdfDocumentAttributes::keywords, &PdfDocumentAttributes::creator})
        after.attributes.*field = QString();
    // Cleaning that fails yields no value, which removes the whole stream. A document that had no
    // stream isn't given one.
    if (before.metadata)
        after.metadata = metadataWithoutDocumentInfo(*before.metadata);
    restore(*document, after);
    // The change is already applied here. The first function undoes it and the second redoes it;
    // both hold the document and their snapshot themselves, so they don't depend on this call's
    // locals.
    tab.history().registerChange(
        QStringLiteral("Remove Document Info"), [document, before] { restore(*document, before); },
        [document, after] { restore(*document, after); });
}

void removeDocumentInfo(AppState &state)
{
    const std::shared_ptr<PDFTabDocument> tab = state.activeTab();
    if (!tab || !tab->pdfDocument())
        return;
    AlertRequest request;
    request.messageText = QStringLiteral("Remove document info?");
    request.informativeText = QStringLiteral(
        "This clears the title, author, subject, keywords and creator stored inside the file, so they aren't "
        "shared when you send it. You can undo this until you save.");
    request.style = AlertStyle::warning;
    request.buttons = {QStringLiteral("Remove"), QStringLiteral("Cancel")};
    // Buttons are numbered in the order listed above, so 0 is "Remove"; any other answer leaves
    // the document alone.
    if (Alert::run(request).button != 0)
        return;
    clearDocumentInfo(*tab);
    tab->setIsDirty(true);
    emit tab->changed();
}

} // namespace qmd
