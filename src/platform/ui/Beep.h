#pragma once
// The system alert sound, for refused input and refused actions.

namespace qmd {

void beep();

// While alive, beeps are counted here instead of sounding, so tests can check them.
class BeepRecorder {
public:
    BeepRecorder();
    ~BeepRecorder();
    BeepRecorder(const BeepRecorder &) = delete;
    BeepRecorder &operator=(const BeepRecorder &) = delete;

    int count() const { return count_; }

private:
    friend void beep();
    int count_ = 0;
    BeepRecorder *previous_ = nullptr;
};

} // namespace qmd
