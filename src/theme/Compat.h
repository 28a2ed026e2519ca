#pragma once
// The few view helpers that the desktop build chooses by operating-system version. On
// Linux there is no version to choose by, so each keeps the one behaviour the callers
// rely on: a change reaction that fires only on a real change, a transparent scroll
// background, and main-thread work run at once.

#include <QCoreApplication>
#include <QObject>
#include <QThread>

#include <memory>
#include <type_traits>
#include <utility>

class QAbstractScrollArea;

namespace qmd {

// Reacts to a changed value: whenever `sender` emits `signal`, `read` is asked for the
// watched value, and `action` runs with it only when it differs (operator==) from the
// last value seen. The value at the time of this call is the first one seen, so the
// action never runs for it; setting the value it already has runs nothing. The reaction
// ends with `context` (or the sender).
template <typename Sender, typename Signal, typename Read, typename Action>
QMetaObject::Connection onChangeCompat(const Sender *sender, Signal signal, const QObject *context, Read read,
                                       Action action)
{
    using Value = std::decay_t<std::invoke_result_t<Read &>>;
    auto last = std::make_shared<Value>(read());
    return QObject::connect(sender, signal, context,
                            [last, read = std::move(read), action = std::move(action)]() mutable {
                                Value now = read();
                                if (now == *last)
                                    return;
                                *last = now;
                                action(now);
                            });
}

// Lets the colour behind a text editor or list show through: neither the view nor its
// viewport paints a background of its own (the frame, if any, is still drawn).
void hiddenScrollBackground(QAbstractScrollArea *view);

// Runs work that must run on the main thread, at once; callers call it only from
// callbacks delivered on the main thread.
template <typename Work>
void assumeMainThread(Work &&work)
{
    Q_ASSERT(!QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread());
    std::forward<Work>(work)();
}

} // namespace qmd
