#pragma once
// For tests: a Ui seam that records every message box, answers from a script, and turns
// "end the program" into a ProgramEnded exception (which Guarded turns into a real end at the
// edge of the event loop, so a test of that end runs as a death test).

#include <deque>
#include <functional>
#include <vector>

#include "common/ui.h"

namespace tally {

class UiRecorder : public Ui {
  public:
    UiRecorder() = default;
    UiRecorder(const UiRecorder&) = delete;
    UiRecorder& operator=(const UiRecorder&) = delete;

    BoxAnswer ShowMessage(const MessageBoxRequest& box) override {
        boxes.push_back(box);
        if (onShow)
            onShow(box);
        if (!answers.empty()) {
            BoxAnswer answer = answers.front();
            answers.pop_front();
            return answer;
        }
        return box.buttons == BoxButtons::YesNo ? BoxAnswer::No : BoxAnswer::Ok;
    }
    void EndProgram(int exitCode) override {
        ended = true;
        endCode = exitCode;
        if (onEnd)
            onEnd(exitCode);
        throw ProgramEnded{exitCode};
    }

    std::vector<MessageBoxRequest> boxes;
    std::deque<BoxAnswer> answers;  // answered in order; then Ok, or No for Yes/No boxes
    std::function<void(const MessageBoxRequest&)> onShow;  // runs while the "box" is open
    // Runs as the program ends: where the end is real (a death test), the last word of the test.
    std::function<void(int exitCode)> onEnd;
    bool ended = false;
    int endCode = 0;
};

}  // namespace tally
