// Every test executable runs inside a QApplication so widgets, timers and queued calls
// behave as in the program; the platform is offscreen (set by CTest).
#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("quillmarkdesk-tests"));
    QApplication::setApplicationName(QStringLiteral("quillmarkdesk-tests"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
