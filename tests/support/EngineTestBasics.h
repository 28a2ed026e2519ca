#pragma once
// What every engine test executable shares: the run without engine, stand-in TrueType fonts
// (a free font whose naming table is rewritten to another family) and whether the machine has
// a font family. Each executable's test environment picks its own stand-in fonts. Where the
// engine loads from is set for every executable above the engine by tests/EngineEnvironment.cpp.

#include "engine/PDFiumLibrary.h"
#include "support/SystemFiles.h"

#include <QString>

#include <gtest/gtest.h>

#include <map>
#include <span>

namespace qmd::test {

struct StandInFont {
    const char *source; // key of a font in scripts/system-files
    const char *family;
    const char *style;
    const char *postScriptName;
    const char *fileName;
};

// Writes each font, renamed, into `folder` and adds it to this process's fonts (Qt hands it
// to fontconfig too, so the engine's font lookup sees it). Returns each path by file name;
// a font that cannot be installed fails the calling test.
std::map<QString, QString> installStandInFonts(std::span<const StandInFont> fonts, const QString &folder);

// Which source fonts are missing from the machine (empty when none), as missingSystemFiles says.
QString missingStandInSources(std::span<const StandInFont> fonts);

// In a test environment's SetUp: installs the stand-in fonts into `paths`, or skips the whole
// suite naming the missing source fonts (the system files test then fails once for the run).
#define QMD_INSTALL_STAND_IN_FONTS(fonts, folder, paths)                                           \
    do {                                                                                           \
        QMD_SKIP_SUITE_WHEN_MISSING(::qmd::test::missingStandInSources(fonts));                   \
        paths = ::qmd::test::installStandInFonts(fonts, folder);                                   \
    } while (false)

// True in the run without the engine (QMD_TEST_ENGINE=absent).
bool engineIsAbsentInThisRun();

// Where the engine is looked for in the run without engine: a file that does not exist.
QString missingEngineLibrary();

// Runs this executable's suite (all but the EngineAbsent tests), or the tests `filter`
// selects (a --gtest_filter pattern), with QMD_TEST_ENGINE=absent and fails the calling test
// when the child does not pass.
void runSuiteWithoutEngine(const QString &filter = QStringLiteral("-EngineAbsent.*"));

// Adds the test EngineAbsent.Name, which runs the executable's whole suite once more in a
// child process with the engine missing, where every engine operation must return its empty
// result.
#define QMD_ENGINE_ABSENT_PASS(name)                                                               \
    TEST(EngineAbsent, name) { ::qmd::test::runSuiteWithoutEngine(); }

// The real engine's table (only in the run with engine). Inline: the support library itself
// does not link the engine.
inline const PDFiumLibrary::Functions &engineFunctions()
{
    return *PDFiumLibrary::shared().functions();
}

// Tests that cannot begin without an engine document skip in the run without engine.
#define QMD_REQUIRE_ENGINE()                                                                       \
    do {                                                                                           \
        if (::qmd::test::engineIsAbsentInThisRun())                                                \
            GTEST_SKIP() << "the engine is deliberately missing in this run";                      \
    } while (false)

// True when the machine itself has a font of this family (fontconfig, outside this process);
// tests that rely on its absence skip then.
bool machineHasFontFamily(const QString &family);

} // namespace qmd::test
