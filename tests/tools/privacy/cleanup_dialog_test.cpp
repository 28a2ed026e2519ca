// The clean-up's choice dialog and its report as a person meets them: the real dialogs, shown
// in light and dark and saved as pictures, a box ticked and "Clean Up" pressed with the mouse,
// and the saved file read back by pdftotext.

#include "tools/privacy/privacy_fixtures.h"
#include "tools/ToolTesting.h"

#include "support/WidgetTesting.h"
#include "tools/PrivacyCleanup.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace qmd;
using namespace qmd::test;

namespace {

// Drives the privacy clean-up through its on-screen dialogs, once in each appearance. Because the
// clean-up call blocks while a modal dialog is open, a repeating timer started beforehand does the
// user's part from inside the dialog's event loop: it finds the active dialog, saves a picture,
// then clicks or presses Return. Widgets are found by the start of their label, since labels may
// end in a count. When the call returns, the document and its saved copy are checked for what
// should be gone.
template <typename T>
T *titled(QWidget *root, const QString &prefix)
{
    for (T *widget : root->findChildren<T *>()) {
        if (widget->text().startsWith(prefix))
            return widget;
    }
    return nullptr;
}

} // namespace

TEST(CleanupDialog, APersonTicksMarkupAndCleansUpWithTheMouse)
{
    UsLocale us;
    const QString pictures = QDir::temp().filePath(QStringLiteral("qmd-privacy"));
    QDir().mkpath(pictures);
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const QPalette previous = QApplication::palette();
        QApplication::setPalette(appearancePalette(dark));
        CanvasWorkspace w(personalDetailsPdf());
        ASSERT_TRUE(w.document);
        Alert::setResponderForTesting({}); // the real dialogs this time

        QStringList seen;
        QTimer driver;
        driver.setInterval(20);
        QObject::connect(&driver, &QTimer::timeout, [&] {
            QWidget *dialog = QApplication::activeModalWidget();
            if (!dialog || !dialog->isVisible())
                return;
            // The first dialog met is taken for the choices and the next for the report, and after
            // two entries the timer does nothing more. The picture is taken before any click, so
            // it shows the dialog as it was offered.
            const QString kind = seen.isEmpty() ? QStringLiteral("choices") : QStringLiteral("report");
            if (seen.size() > 1 || seen.contains(kind + QString::number(quintptr(dialog))))
                return;
            seen << kind + QString::number(quintptr(dialog));
            dialog->grab().toImage().save(QStringLiteral("%1/%2-%3.png")
                                              .arg(pictures, kind, dark ? QStringLiteral("dark") : QStringLiteral("light")));
            if (kind == QLatin1String("choices")) {
                QCheckBox *markup = titled<QCheckBox>(dialog, QStringLiteral("Highlights"));
                ASSERT_TRUE(markup);
                // The click goes 8 pixels from the left edge, onto the box itself. A check box
                // reacts only over its indicator and label, so a click at the centre of a widget
                // stretched wider than its text could miss.
                QTest::mouseClick(markup, Qt::LeftButton, {}, QPoint(8, markup->height() / 2));
                EXPECT_TRUE(markup->isChecked());
                QAbstractButton *cleanUp = titled<QPushButton>(dialog, QStringLiteral("Clean Up"));
                ASSERT_TRUE(cleanUp);
                QTest::mouseClick(cleanUp, Qt::LeftButton);
            } else {
                QTest::keyClick(dialog, Qt::Key_Return);
            }
        });
        driver.start();
        privacyCleanup(*w.state);
        driver.stop();
        ASSERT_EQ(seen.size(), 2);
        // The palette belongs to the whole application, so it is put back before the next round
        // and for the tests that follow.
        QApplication::setPalette(previous);

        EXPECT_EQ(countAnnotations(*w.document, kMarkupAnnotationTypes), 0);
        const QStringList text = pdfTextPages(w.save(QStringLiteral("cleaned.pdf")));
        ASSERT_EQ(text.size(), 2);
        EXPECT_FALSE(text.join(QString()).contains(QStringLiteral("jane.doe")));
    }
}
