// Compiled into every test executable whose code reaches the engine. The engine loads from
// where the program finds it: lib/quillmarkdesk/ beside the test executables' folder, as beside
// the installed program (the build puts it there). In the run without engine
// (QMD_TEST_ENGINE=absent) it is looked for where it is not. A run that should have the
// engine and doesn't load it fails before its first test, so no suite silently tests only
// the path without the engine.
#include "engine/PDFiumLibrary.h"
#include "support/EngineTestBasics.h"

#include <gtest/gtest.h>

#include <iostream>

namespace {

class EngineEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (qmd::test::engineIsAbsentInThisRun()) {
            qmd::PDFiumLibrary::setLibraryPathForTesting(qmd::test::missingEngineLibrary());
            std::cerr << "engine: deliberately missing in this run\n";
            return;
        }
        const qmd::PDFiumLibrary &engine = qmd::PDFiumLibrary::shared();
        ASSERT_TRUE(engine.functions()) << "the engine did not load: " << engine.statusMessage().toStdString()
                                        << " (make test puts it in build/lib/quillmarkdesk/)";
    }
};

[[maybe_unused]] const ::testing::Environment *const environment =
    ::testing::AddGlobalTestEnvironment(new EngineEnvironment);

} // namespace
