#pragma once
// Shared by the document tool tests: a window's workspace with one document open and a person
// answering its alerts, and the text of written files as pdftotext reads it, page by page.

#include "workspace/documents/ScriptedWorkspace.h"

#include "platform/pdf/PdfDocument.h"
#include "workspace/AppState.h"
#include "workspace/PDFTabDocument.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <memory>

namespace qmd::test {

struct ToolWorkspace {
    explicit ToolWorkspace(const QByteArray &pdf, const QString &name = QStringLiteral("Document.pdf"))
    {
        state->open(files.write(name, pdf));
        tab = state->activeTab();
        document = tab ? tab->pdfDocument() : nullptr;
    }

    QByteArray bytes() const { return document->dataRepresentation().value_or(QByteArray()); }
    QString save(const QString &name) const
    {
        const QString path = files.path(name);
        return document->write(path) ? path : QString();
    }
    // Each action of a person takes its own turn of the event loop.
    static void endTurn() { QCoreApplication::processEvents(); }

    WorkspaceFiles files;
    ScriptedUi ui;
    std::shared_ptr<AppState> state = AppState::create();
    std::shared_ptr<PDFTabDocument> tab;
    std::shared_ptr<PdfDocument> document;
};

// pdftotext's text of each page of the file in content order, so turned text reads as
// words (an empty list, with a failure, when it cannot read it).
inline QStringList pdfTextPages(const QString &path)
{
    const ToolResult result = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), path, QStringLiteral("-")});
    EXPECT_TRUE(result.available) << "pdftotext is needed to read written files";
    EXPECT_EQ(result.exitCode, 0) << result.output.toStdString();
    if (result.exitCode != 0)
        return {};
    QStringList pages = QString::fromUtf8(result.output).split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.back().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// The text with its white space taken out: turned text comes out a letter a line.
inline QString withoutSpace(QString text)
{
    return text.remove(QRegularExpression(QStringLiteral("\\s")));
}

} // namespace qmd::test
