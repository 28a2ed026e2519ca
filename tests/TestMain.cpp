// Every test executable runs inside a QApplication so widgets, timers and queued calls
// behave as in the program; the platform is offscreen (set by CTest).
//
// A run that passed without one test passing to its end — its tests skipped, or the whole
// suite skipped by its environment — exits with QMD_SKIPPED_EXIT_CODE, which CTest counts as a
// skip (SKIP_RETURN_CODE, cmake/QmdFolders.cmake). Nothing the tests print decides that, so a
// failure stays a failure whatever its output says.
#include "support/TestPaths.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Tests never read or write the user's real settings.
    qputenv("QMD_TEST_SETTINGS", "1");
    // Nor see fonts of the machine that scripts/system-files does not list: the test build's
    // fontconfig setup offers only those, here and in every program a test starts.
    qputenv("FONTCONFIG_FILE", QMD_TEST_FONTCONFIG);
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        const QByteArray runtime = QDir::tempPath().toUtf8() + "/qmd-test-runtime";
        QDir().mkpath(QString::fromUtf8(runtime));
        QFile::setPermissions(QString::fromUtf8(runtime), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtime);
    }
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("quillmarkdesk-tests"));
    QApplication::setApplicationName(QStringLiteral("quillmarkdesk-tests"));
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    const ::testing::UnitTest &unit = *::testing::UnitTest::GetInstance();
    // A run of no test is a test that vanished (a fixture file gone from a folder the cases
    // are read from, while CTest still holds its name): that is a failure, not a pass.
    if (!GTEST_FLAG_GET(list_tests) && unit.test_to_run_count() == 0) {
        std::fprintf(stderr, "No test ran: none matches the filter given.\n");
        return 1;
    }
    const bool skipped = unit.skipped_test_count() > 0 || unit.ad_hoc_test_result().Skipped();
    return result == 0 && skipped && unit.successful_test_count() == 0 ? QMD_SKIPPED_EXIT_CODE : result;
}
