/*
 * Sounds the application beep, or counts it in the current recorder; recorders nest, so destroy
 * them in reverse order.
 */
#include "platform/ui/Beep.h"

#include <QApplication>

namespace qmd {

namespace {
BeepRecorder *activeRecorder = nullptr;
}

void beep()
{
    if (activeRecorder)
        ++activeRecorder->count_;
    else
        QApplication::beep();
}

BeepRecorder::BeepRecorder() : previous_(activeRecorder)
{
    activeRecorder = this;
}

BeepRecorder::~BeepRecorder()
{
    activeRecorder = previous_;
}

} // namespace qmd
