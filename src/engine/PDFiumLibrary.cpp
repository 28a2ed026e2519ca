/*
 * Finds the PDFium shared library, loads it and resolves its exported functions into a table that
 * the engine code calls through. Construction does the whole job: it checks the path, opens the
 * library, binds the names, initialises the engine and then publishes the table, while a failure
 * at any stage leaves a status message instead. Required names make binding fail when one is
 * missing, whereas the optional groups are left empty so that callers can test for them. The
 * shared instance is built on first use, so a test path has to be set before that.
 */
#include "engine/PDFiumLibrary.h"

#include "platform/loader/DynamicLibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace qmd {

namespace {

const QString kLibraryFileName = QStringLiteral("libpdfium.so");

// A static inside a function is initialised on first use, so the path does not depend on the
// initialisation order of other globals. Empty means that the installed library is used.
QString &libraryPathForTesting()
{
    static QString path;
    return path;
}

// <prefix>/bin/quillmarkdesk loads <prefix>/lib/quillmarkdesk/libpdfium.so.
QString installedLibraryPath()
{
    // applicationDirPath needs an existing QCoreApplication. cleanPath then removes the "..": with
    // the program in /opt/app/bin the result is /opt/app/lib/quillmarkdesk/libpdfium.so.
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../lib/quillmarkdesk/")
                           + kLibraryFileName);
}

// All or nothing: the && chain stops at the first missing name and the half-filled table is
// discarded, so a caller that has the table can use each entry without a null test.
std::optional<PDFiumLibrary::PathFunctions> bindPathFunctions(const DynamicLibrary &library)
{
    PDFiumLibrary::PathFunctions p{};
    const bool bound = bindSymbol(library, p.countSegments, "FPDFPath_CountSegments")
        && bindSymbol(library, p.getSegment, "FPDFPath_GetPathSegment")
        && bindSymbol(library, p.segmentPoint, "FPDFPathSegment_GetPoint")
        && bindSymbol(library, p.segmentType, "FPDFPathSegment_GetType")
        && bindSymbol(library, p.segmentClose, "FPDFPathSegment_GetClose")
        && bindSymbol(library, p.newPath, "FPDFPageObj_CreateNewPath")
        && bindSymbol(library, p.moveTo, "FPDFPath_MoveTo")
        && bindSymbol(library, p.lineTo, "FPDFPath_LineTo")
        && bindSymbol(library, p.bezierTo, "FPDFPath_BezierTo")
        && bindSymbol(library, p.close, "FPDFPath_Close");
    if (!bound)
        return std::nullopt;
    return p;
}

std::optional<PDFiumLibrary::ShapeFunctions> bindShapeFunctions(const DynamicLibrary &library)
{
    PDFiumLibrary::ShapeFunctions s{};
    const bool bound = bindSymbol(library, s.getStrokeColor, "FPDFPageObj_GetStrokeColor")
        && bindSymbol(library, s.setStrokeColor, "FPDFPageObj_SetStrokeColor")
        && bindSymbol(library, s.getStrokeWidth, "FPDFPageObj_GetStrokeWidth")
        && bindSymbol(library, s.setStrokeWidth, "FPDFPageObj_SetStrokeWidth")
        && bindSymbol(library, s.getDrawMode, "FPDFPath_GetDrawMode")
        && bindSymbol(library, s.setDrawMode, "FPDFPath_SetDrawMode");
    if (!bound)
        return std::nullopt;
    // The path functions may be absent while the stroke functions are present, so having this
    // table does not imply having them. clipShapes tests for both.
    s.path = bindPathFunctions(library);
    return s;
}

std::optional<PDFiumLibrary::CharFunctions> bindCharFunctions(const DynamicLibrary &library)
{
    PDFiumLibrary::CharFunctions c{};
    const bool bound = bindSymbol(library, c.countChars, "FPDFText_CountChars")
        && bindSymbol(library, c.unicode, "FPDFText_GetUnicode")
        && bindSymbol(library, c.textObject, "FPDFText_GetTextObject")
        && bindSymbol(library, c.looseBox, "FPDFText_GetLooseCharBox")
        && bindSymbol(library, c.isHyphen, "FPDFText_IsHyphen");
    if (!bound)
        return std::nullopt;
    // This name is optional within the group. Without it the group stays usable and the pointer is
    // null, so it must be tested before a call.
    if (!bindSymbol(library, c.glyphBox, "FPDFText_GetCharBox"))
        c.glyphBox = nullptr;
    return c;
}

// Both names or nothing, as one entry is of no use to a caller that expects the pair.
std::optional<PDFiumLibrary::FontProgramFunctions> bindFontProgramFunctions(const DynamicLibrary &library)
{
    PDFiumLibrary::FontProgramFunctions p{};
    if (!bindSymbol(library, p.isEmbedded, "FPDFFont_GetIsEmbedded") || !bindSymbol(library, p.data, "FPDFFont_GetFontData"))
        return std::nullopt;
    return p;
}

} // namespace

PDFiumLibrary::BindResult PDFiumLibrary::bindFunctions(const DynamicLibrary &library)
{
    Functions f{};
    const char *missing = nullptr;
    // Looks names up in table order and stops at the first one that is missing.
    auto require = [&](auto &field, const char *name) {
        // Once a name is missing, the later calls skip their lookup, so the error names the first
        // gap in the order below and not the last.
        if (!missing && !bindSymbol(library, field, name))
            missing = name;
    };
    require(f.initLibrary, "FPDF_InitLibrary");
    require(f.loadMemDocument64, "FPDF_LoadMemDocument64");
    require(f.closeDocument, "FPDF_CloseDocument");
    require(f.getPageCount, "FPDF_GetPageCount");
    require(f.loadPage, "FPDF_LoadPage");
    require(f.closePage, "FPDF_ClosePage");
    require(f.countObjects, "FPDFPage_CountObjects");
    require(f.getObject, "FPDFPage_GetObject");
    require(f.objGetType, "FPDFPageObj_GetType");
    require(f.objGetBounds, "FPDFPageObj_GetBounds");
    require(f.objGetMatrix, "FPDFPageObj_GetMatrix");
    require(f.objTransform, "FPDFPageObj_Transform");
    require(f.objGetFillColor, "FPDFPageObj_GetFillColor");
    require(f.objSetFillColor, "FPDFPageObj_SetFillColor");
    require(f.objDestroy, "FPDFPageObj_Destroy");
    require(f.removeObject, "FPDFPage_RemoveObject");
    require(f.insertObject, "FPDFPage_InsertObject");
    require(f.generateContent, "FPDFPage_GenerateContent");
    require(f.newTextObj, "FPDFPageObj_NewTextObj");
    require(f.createTextObj, "FPDFPageObj_CreateTextObj");
    require(f.textSetText, "FPDFText_SetText");
    require(f.loadFont, "FPDFText_LoadFont");
    require(f.fontClose, "FPDFFont_Close");
    require(f.textLoadPage, "FPDFText_LoadPage");
    require(f.textClosePage, "FPDFText_ClosePage");
    require(f.textObjGetText, "FPDFTextObj_GetText");
    require(f.textObjGetFontSize, "FPDFTextObj_GetFontSize");
    require(f.textObjGetFont, "FPDFTextObj_GetFont");
    require(f.textObjGetRenderMode, "FPDFTextObj_GetTextRenderMode");
    require(f.fontGetBaseName, "FPDFFont_GetBaseFontName");
    require(f.fontGetFlags, "FPDFFont_GetFlags");
    require(f.fontGetWeight, "FPDFFont_GetWeight");
    require(f.saveAsCopy, "FPDF_SaveAsCopy");
    // With saveAsCopy absent, for example, the message reads "libpdfium.so is missing
    // FPDF_SaveAsCopy".
    if (missing)
        return {std::nullopt, LoadError{kLibraryFileName + QStringLiteral(" is missing ") + QLatin1String(missing)}};

    // Reached once the required names are bound. A missing optional group does not make the
    // binding fail; it leaves that field empty.
    f.shape = bindShapeFunctions(library);
    f.chars = bindCharFunctions(library);
    f.fontProgram = bindFontProgramFunctions(library);
    if (!bindSymbol(library, f.insertObjectAtIndex, "FPDFPage_InsertObjectAtIndex"))
        f.insertObjectAtIndex = nullptr;
    return {f, std::nullopt};
}

// Each early return sets statusMessage_ and leaves functions_ unassigned, so users of the engine
// test functions_ and the message tells why it is empty.
PDFiumLibrary::PDFiumLibrary(const QString &libraryPath)
{
    const QFileInfo file(libraryPath);
    // The folder is tested before the file because exists() is false in both cases, and the two
    // need different messages.
    if (!QFileInfo(file.absolutePath()).isDir()) {
        statusMessage_ = QStringLiteral("PDFium is not in the application's install folder.");
        return;
    }
    if (!file.exists()) {
        statusMessage_ = kLibraryFileName
            + QStringLiteral(" is missing from the application's lib folder. Run scripts/bootstrap to install it.");
        return;
    }
    const QString prefix = QStringLiteral("Could not load PDFium: ");
    // The library stays loaded for the life of the process, also after a failed binding.
    DynamicLibrary::OpenResult opened = DynamicLibrary::open(libraryPath, DynamicLibrary::UnloadPolicy::never);
    if (!opened.library) {
        statusMessage_ = prefix + opened.error;
        return;
    }
    BindResult bound = bindFunctions(*opened.library);
    if (!bound.functions) {
        statusMessage_ = prefix + (bound.error ? bound.error->message : QString());
        return;
    }
    // PDFium must be initialised before any other call into it, so this comes before the table is
    // published in functions_.
    bound.functions->initLibrary();
    // The pointers are used long after the local `opened` is gone; they stay valid because the
    // library was opened with the policy never to unload it.
    functions_ = bound.functions;
    statusMessage_ = QStringLiteral("PDFium loaded.");
}

// The outcome of the first call is final: a failed load is kept as well and is not tried again, so
// installing the library later takes effect after a restart.
PDFiumLibrary &PDFiumLibrary::shared()
{
    // Created once, also under concurrent first accesses, and never released.
    static PDFiumLibrary *instance = new PDFiumLibrary(
        libraryPathForTesting().isEmpty() ? installedLibraryPath() : libraryPathForTesting());
    return *instance;
}

// Has an effect only before the first call of shared(), which reads the path once while it creates
// its instance.
void PDFiumLibrary::setLibraryPathForTesting(const QString &path)
{
    libraryPathForTesting() = path;
}

// Runs the full load on a separate instance and leaves the shared one and the stored test path
// untouched.
std::unique_ptr<PDFiumLibrary> PDFiumLibrary::loadForTesting(const QString &path)
{
    return std::unique_ptr<PDFiumLibrary>(new PDFiumLibrary(path));
}

} // namespace qmd
