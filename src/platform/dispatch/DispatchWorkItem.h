#pragma once
// A unit of work that can be cancelled before it runs. Copies share one state, so the
// code that queued an item keeps a handle to cancel it later.

#include <atomic>
#include <functional>
#include <memory>

namespace qmd {

class DispatchWorkItem {
public:
    explicit DispatchWorkItem(std::function<void()> work)
        : state_(std::make_shared<State>(std::move(work)))
    {
    }

    // Runs the work unless the item was cancelled. An item may run more than once.
    void perform() const
    {
        if (!state_->cancelled.load() && state_->work)
            state_->work();
    }

    // Keeps the work from starting; a run already under way finishes.
    void cancel() const { state_->cancelled.store(true); }
    bool isCancelled() const { return state_->cancelled.load(); }

private:
    struct State {
        explicit State(std::function<void()> w) : work(std::move(w)) {}
        std::function<void()> work;
        std::atomic<bool> cancelled{false};
    };
    std::shared_ptr<State> state_;
};

} // namespace qmd
