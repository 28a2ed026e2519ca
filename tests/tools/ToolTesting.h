#pragma once
// Shared by the document tool tests: a window's workspace with one document open and a person
// answering its alerts (with or without its canvas), and written files as pdftotext and qpdf
// read them.

#include "workspace/documents/ScriptedWorkspace.h"
#include "support/OutsideReaders.h"

#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfView.h"
#include "workspace/AppState.h"
#include "workspace/PDFTabDocument.h"

#include <QCoreApplication>
#include <QFile>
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

// The same with the window's canvas showing the document, for tools that work on its
// selection.
struct CanvasWorkspace : ToolWorkspace {
    explicit CanvasWorkspace(const QByteArray &pdf) : ToolWorkspace(pdf)
    {
        view.setDocument(document);
        state->setActivePDFView(&view);
    }
    // Every match of `text` (exact case) as the canvas's selection.
    void select(const QString &text)
    {
        PdfSelection all;
        for (const PdfSelection &match : document->findString(text, PdfFindOption::Literal))
            all.add(match);
        view.setCurrentSelection(all);
    }
    PdfView view;
};

// Every byte of the file, decompressed, for byte searches (everyByteDecoded); empty, with a
// failure, when qpdf cannot read it.
inline QByteArray decompressedPdf(const WorkspaceFiles &, const QString &path)
{
    return everyByteDecoded(path);
}

// qpdf's JSON reading of the file.
inline QByteArray qpdfJson(const QString &path)
{
    const ToolResult result = runTool(QStringLiteral("qpdf"), {QStringLiteral("--json"), path});
    EXPECT_TRUE(result.available) << "qpdf is needed to read written files";
    EXPECT_EQ(result.exitCode, 0) << result.output.toStdString();
    return result.output;
}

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
