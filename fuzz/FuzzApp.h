#pragma once
// The Qt application every fuzz target runs in: offscreen, made once on the first input, so
// picture readers, fonts and the main-thread checks of the PDF layer behave as in the program.
// Qt's warnings about damaged input are dropped: at thousands of inputs a second they would
// bury the fuzzer's own report.

#include <QGuiApplication>

namespace qmd::fuzz {

inline void startApp()
{
    if (QCoreApplication::instance())
        return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    static int argc = 1;
    static char name[] = "qmd_fuzz";
    static char *argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
}

} // namespace qmd::fuzz
