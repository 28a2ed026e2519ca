// The version wrappers' one Linux behaviour each: change reactions fire only on a real
// change, scroll views let the colour behind them show, main-thread work runs at once.
#include "theme/Compat.h"

#include <QApplication>
#include <QColor>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

// A watched model: its `changed` signal also fires when nothing changed, as a workspace's
// general change notice does.
class Model : public QObject {
    Q_OBJECT
public:
    // Starts at 1, and the watcher has to remember that value when it is set up: the first
    // emission below, with number still 1, must report nothing.
    int number = 1;
    QColor colour = Qt::red;
    std::optional<double> edit;

signals:
    void changed();
};

TEST(Compat, OnChangeRunsOnlyForARealChangeAndNotForTheFirstValue)
{
    Model model;
    QObject context;
    std::vector<int> seen;
    qmd::onChangeCompat(&model, &Model::changed, &context, [&] { return model.number; },
                        [&](int value) { seen.push_back(value); });

    emit model.changed(); // nothing changed
    EXPECT_TRUE(seen.empty());
    model.number = 2;
    emit model.changed();
    model.number = 2; // set to the value it already has
    emit model.changed();
    model.number = 5;
    emit model.changed();
    // The comparison is with the value last seen, not with the one from the start. After 5, going
    // to 1 counts, so the list ends as 2, 5, 1.
    model.number = 1; // back to the first value is a change too
    emit model.changed();
    EXPECT_EQ(seen, (std::vector<int>{2, 5, 1}));
}

TEST(Compat, OnChangeWatchesAnyComparableValue)
{
    Model model;
    QObject context;
    std::vector<QColor> colours;
    std::vector<std::optional<double>> edits;
    qmd::onChangeCompat(&model, &Model::changed, &context, [&] { return model.colour; },
                        [&](const QColor &value) { colours.push_back(value); });
    qmd::onChangeCompat(&model, &Model::changed, &context, [&] { return model.edit; },
                        [&](std::optional<double> value) { edits.push_back(value); });

    // Only edit changes before this emission, yet both watchers hear the signal. The colour
    // watcher must stay quiet here, which is why one blue is expected at the end.
    model.edit = 0.5;
    emit model.changed();
    model.colour = Qt::blue;
    // An empty optional is a value of its own, so going from 0.5 to empty is reported as
    // std::nullopt.
    model.edit.reset();
    emit model.changed();
    EXPECT_EQ(colours, std::vector<QColor>{QColor(Qt::blue)});
    EXPECT_EQ(edits, (std::vector<std::optional<double>>{0.5, std::nullopt}));
}

TEST(Compat, OnChangeEndsWithItsContext)
{
    Model model;
    auto *context = new QObject;
    int runs = 0;
    qmd::onChangeCompat(&model, &Model::changed, context, [&] { return model.number; }, [&](int) { ++runs; });
    // The model outlives the context, so the later emission is real. It reaches no reaction
    // because the connection went with the context.
    delete context;
    model.number = 3;
    emit model.changed();
    EXPECT_EQ(runs, 0);
}

TEST(Compat, HiddenScrollBackgroundLetsTheColourBehindShow)
{
    struct Case {
        const char *what;
        // A factory instead of a ready widget, since each pass needs a fresh view: the layout
        // hands the view to `behind`, which deletes it at the end of the pass.
        std::function<QAbstractScrollArea *()> make;
    };
    const Case cases[] = {
        {"plain text editor", [] { return new QPlainTextEdit; }},
        {"rich text editor", [] { return new QTextEdit; }},
        {"list", [] { return new QListWidget; }},
    };
    for (const Case &c : cases) {
        // The pass with false is the control. It shows that the view covers the colour by default,
        // so a match in the other pass is due to hiddenScrollBackground.
        for (bool hidden : {false, true}) {
            QWidget behind;
            behind.setAutoFillBackground(true);
            QPalette palette = behind.palette();
            palette.setColor(QPalette::Window, QColor(0x23, 0x34, 0x5C));
            behind.setPalette(palette);
            auto *layout = new QVBoxLayout(&behind);
            // Without margins or a frame the view fills the whole window, so the pixel at (100,
            // 60), the middle of 200 by 120, belongs to the view and not to a bare edge.
            layout->setContentsMargins(0, 0, 0, 0);
            QAbstractScrollArea *view = c.make();
            view->setFrameShape(QFrame::NoFrame);
            layout->addWidget(view);
            if (hidden)
                qmd::hiddenScrollBackground(view);
            behind.resize(200, 120);
            behind.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&behind));
            const QImage image = behind.grab().toImage();
            const QColor centre = image.pixelColor(100, 60);
            EXPECT_EQ(centre == QColor(0x23, 0x34, 0x5C), hidden) << c.what << (hidden ? " hidden" : " default");
        }
    }
}

TEST(Compat, MainThreadWorkRunsAtOnce)
{
    int runs = 0;
    // No event loop turn comes between this call and the check, so work that was merely queued
    // would leave runs at 0.
    qmd::assumeMainThread([&] { ++runs; });
    EXPECT_EQ(runs, 1);
}

} // namespace

#include "compat_test.moc"
